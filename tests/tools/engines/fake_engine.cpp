// Small engine libraries for the match runner's tests, one source built several ways.
//
// Every variant plays the same deterministic game: a fixed-depth negamax over material and
// the men's advance, ties going to the first move in generator order, so two runs of a
// match between them give the same games move for move. The variants then misbehave on
// purpose, each in one way a host must survive:
//   FAKE_CRASH_AT n      the process dies on its n-th getmove call
//   FAKE_IGNORE_STOP     every getmove waits (long) without looking at the stop flag
//   FAKE_ILLEGAL_AT n    the n-th getmove call hands the board back unchanged
//   FAKE_SLOW_FACTOR f   every getmove takes f times its budget and SLOW_EXTRA_SECONDS more
//                        before it moves, unless the stop flag comes first
//   FAKE_SETUP_SECONDS s every getmove sets up for s seconds, then clears the stop flag as a
//                        search starting does, and waits its budget unless the flag comes
//   FAKE_MINIMAL         exports only getmove and enginecommand
// The settings a host sends with "set" are kept in memory and answered by "get".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "engine_library.h"
#include "quor.h"

#ifndef FAKE_NAME
#define FAKE_NAME "Fixed depth"
#endif

namespace {

using quor::Move;
using quor::MoveList;

constexpr int SEARCH_DEPTH = 4;
constexpr int MAN_VALUE = 100;
constexpr int KING_VALUE = 130;
constexpr int LOST = -100000;
[[maybe_unused]] constexpr double SLOW_EXTRA_SECONDS = 0.02;
constexpr double IGNORE_STOP_SECONDS = 60.0; // long past any test's patience, never for ever

int getmove_calls = 0;
char settings[8][2][64];
int setting_count = 0;

int advance(uint32_t men, bool black) {
    int total = 0;
    for (int b = 0; b < 32; b++)
        if (men & (1u << b))
            total += black ? b / 4 : 7 - b / 4;
    return total;
}

int evaluate(const quor::Position &p) {
    const int black = MAN_VALUE * std::popcount(p.bm) + KING_VALUE * std::popcount(p.bk) + advance(p.bm, true);
    const int white = MAN_VALUE * std::popcount(p.wm) + KING_VALUE * std::popcount(p.wk) + advance(p.wm, false);
    return p.side == quor::BLACK ? black - white : white - black;
}

int negamax(const quor::Position &p, int depth, int alpha, int beta, int *best) {
    MoveList list;
    const int count = quor::legalmoves(p, list);
    if (count == 0)
        return LOST;
    if (depth == 0)
        return evaluate(p);
    int value = LOST - 1;
    for (int i = 0; i < count; i++) {
        quor::Position child = p;
        quor::makemove(child, list.moves[i]);
        const int v = -negamax(child, depth - 1, -beta, -alpha, nullptr);
        if (v > value) {
            value = v;
            if (best != nullptr)
                *best = i;
        }
        if (value > alpha)
            alpha = value;
        if (alpha >= beta)
            break;
    }
    return value;
}

[[maybe_unused]] void waitfor(double seconds, const int *stop_flag) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        if (stop_flag != nullptr && std::atomic_ref<const int>(*stop_flag).load(std::memory_order_relaxed) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

extern "C" {

QUOR_API int QUOR_CALL getmove(int board[8][8], int side_to_move, double time_budget, char *reply, int *stop_flag, int) {
    getmove_calls++;
    (void)time_budget;
#ifdef FAKE_CRASH_AT
    if (getmove_calls == FAKE_CRASH_AT)
        std::abort();
#endif
#ifdef FAKE_IGNORE_STOP
    waitfor(IGNORE_STOP_SECONDS, nullptr);
#endif
#ifdef FAKE_SLOW_FACTOR
    waitfor(FAKE_SLOW_FACTOR * time_budget + SLOW_EXTRA_SECONDS, stop_flag);
#endif
#ifdef FAKE_SETUP_SECONDS
    waitfor(FAKE_SETUP_SECONDS, nullptr);
    std::atomic_ref<int>(*stop_flag).store(0, std::memory_order_relaxed);
    waitfor(time_budget, stop_flag);
#endif
    snprintf(reply, QUOR_REPLY_SIZE, "call %d", getmove_calls);
#ifdef FAKE_ILLEGAL_AT
    if (getmove_calls == FAKE_ILLEGAL_AT)
        return QUOR_RESULT_NONE;
#endif
    quor::Position position;
    if (!quor::tools::readboard(board, position))
        return QUOR_RESULT_NONE;
    position.side = side_to_move;
    int best = -1;
    const int value = negamax(position, SEARCH_DEPTH, LOST - 1, -LOST + 1, &best);
    if (best < 0)
        return QUOR_RESULT_LOSS;
    MoveList list;
    quor::legalmoves(position, list);
    quor::makemove(position, list.moves[best]);
    quor::tools::writeboard(position, board);
    snprintf(reply, QUOR_REPLY_SIZE, "call %d value %d", getmove_calls, value);
    (void)stop_flag;
    return QUOR_RESULT_NONE;
}

QUOR_API int QUOR_CALL enginecommand(const char *command, char *reply) {
    char first[64] = "";
    char name[64] = "";
    char value[64] = "";
    sscanf(command, "%63s %63s %63s", first, name, value);
    if (strcmp(first, "name") == 0) {
        snprintf(reply, QUOR_REPLY_SIZE, "%s", FAKE_NAME);
        return 1;
    }
    if (strcmp(first, "set") == 0 && name[0] != 0) {
        int i = 0;
        while (i < setting_count && strcmp(settings[i][0], name) != 0)
            i++;
        if (i == setting_count) {
            if (setting_count == 8)
                return 0;
            setting_count++;
        }
        snprintf(settings[i][0], sizeof settings[i][0], "%s", name);
        snprintf(settings[i][1], sizeof settings[i][1], "%s", value);
        snprintf(reply, QUOR_REPLY_SIZE, "%s set to %s", name, value);
        return 1;
    }
    if (strcmp(first, "get") == 0) {
        for (int i = 0; i < setting_count; i++)
            if (strcmp(settings[i][0], name) == 0) {
                snprintf(reply, QUOR_REPLY_SIZE, "%s", settings[i][1]);
                return 1;
            }
    }
    return 0;
}

#ifndef FAKE_MINIMAL
QUOR_API int QUOR_CALL analyze(Position, int, int, int, double, int *static_eval) {
    *static_eval = 0;
    return 0;
}

QUOR_API int QUOR_CALL bookgen(Position, int, int *move_count, int *, int, int, double) {
    *move_count = 0;
    return 0;
}
#endif
}
