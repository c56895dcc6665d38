// A stand-in engine library for the tool's tests. It exports the four functions a host
// calls and misbehaves on purpose: getmove hands the board back unchanged (no move, which a
// referee must refuse), and on an empty board it ignores its time budget and waits for the
// host's stop flag. It counts its getmove calls in its own engine-wide state, which "name"
// reports, so a test can tell whether two loads share that state.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "quor.h"

namespace {
int getmove_calls = 0;
constexpr double PATIENCE_SECONDS = 30.0; // never wait for ever, even on a broken host
} // namespace

extern "C" {

QUOR_API int QUOR_CALL getmove(int board[8][8], int, double, char *reply, int *stop_flag, int) {
    getmove_calls++;
    bool empty = true;
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            empty = empty && board[x][y] == QUOR_EMPTY;
    if (empty) {
        const auto start = std::chrono::steady_clock::now();
        while (std::atomic_ref<int>(*stop_flag).load(std::memory_order_relaxed) == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::duration<double>(PATIENCE_SECONDS))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    snprintf(reply, QUOR_REPLY_SIZE, "frozen call %d", getmove_calls);
    return QUOR_RESULT_NONE;
}

QUOR_API int QUOR_CALL enginecommand(const char *command, char *reply) {
    if (command[0] == 'n') {
        snprintf(reply, QUOR_REPLY_SIZE, "Frozen %d", getmove_calls);
        return 1;
    }
    return 0;
}

QUOR_API int QUOR_CALL analyze(Position, int, int, int, double, int *static_eval) {
    *static_eval = 0;
    return 0;
}

QUOR_API int QUOR_CALL bookgen(Position, int, int *move_count, int *, int, int, double) {
    *move_count = 0;
    return -2000;
}
}
