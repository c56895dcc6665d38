// Self-play through getmove for as long as it takes: games from the three-move openings with
// random time budgets, the all-scores flag and history resets thrown in, every move checked
// against the reference generator and every reply against its 1024 bytes. Built in the
// sanitizer build, where a fault anywhere in the engine stops the run with its report.
//
//   soak_getmove GAMES FIRST_GAME OPENINGS_FILE
//
// Game g plays opening g modulo the deck's size with random choices seeded by g, so a failing
// game is replayed by running that one game again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "board/reference.h"
#include "openings.h"
#include "quor.h"

namespace {

constexpr int REPLY_BYTES = QUOR_REPLY_SIZE;
constexpr int GUARD_BYTES = 4096;
constexpr int MAX_PLIES = 160;
constexpr int BUDGET_MIN_MS = 1;
constexpr int BUDGET_MAX_MS = 50;
// One move in this many gets each of the optional flags.
constexpr unsigned ALL_SCORES_ODDS = 8;
constexpr unsigned RESET_ODDS = 12;
constexpr unsigned EXACT_ODDS = 10;

bool samepieces(const quor::Position &a, const quor::Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

void toboard(const quor::Position &p, int board[8][8]) {
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            board[x][y] = 0;
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        int &square = board[2 * (b % 4) + (b / 4) % 2][b / 4];
        square = p.bm & bit ? QUOR_BLACK_MAN : p.bk & bit ? QUOR_BLACK_KING : p.wm & bit ? QUOR_WHITE_MAN
                                                          : p.wk & bit ? QUOR_WHITE_KING : QUOR_EMPTY;
    }
}

bool fromboard(int board[8][8], quor::Position &p) {
    p.bm = p.bk = p.wm = p.wk = 0;
    for (int b = 0; b < 32; b++) {
        const int code = board[2 * (b % 4) + (b / 4) % 2][b / 4];
        const uint32_t bit = 1u << b;
        if (code == QUOR_BLACK_MAN)
            p.bm |= bit;
        else if (code == QUOR_BLACK_KING)
            p.bk |= bit;
        else if (code == QUOR_WHITE_MAN)
            p.wm |= bit;
        else if (code == QUOR_WHITE_KING)
            p.wk |= bit;
        else if (code != QUOR_EMPTY)
            return false;
    }
    return true;
}

std::vector<quor::Move> legal(const quor::Position &p) {
    std::vector<quor::Move> moves;
    for (const auto &entry : quor::reference::captures(p))
        moves.push_back(entry.move);
    return moves.empty() ? quor::reference::steps(p) : moves;
}

[[noreturn]] void fail(int game, int ply, const char *what) {
    fprintf(stderr, "soak: game %d, ply %d: %s\n", game, ply, what);
    exit(1);
}

// Plays one game; returns its number of plies.
int playgame(int game, const quor::tools::Opening &opening, char *reply) {
    std::mt19937 random(static_cast<uint32_t>(game) * 2654435761u + 12345u);
    std::uniform_int_distribution<int> budget_ms(BUDGET_MIN_MS, BUDGET_MAX_MS);
    quor::Position position = opening.position;
    int board[8][8];
    int ply = 0;
    for (; ply < MAX_PLIES; ply++) {
        toboard(position, board);
        int flags = 0;
        if (random() % ALL_SCORES_ODDS == 0)
            flags |= QUOR_ALL_SCORES;
        if (random() % RESET_ODDS == 0)
            flags |= QUOR_RESET_HISTORY;
        if (random() % EXACT_ODDS == 0)
            flags |= QUOR_EXACT_LIMIT;
        int stop = 0;
        memset(reply, 'x', REPLY_BYTES);
        const int result = getmove(board, position.side, budget_ms(random) / 1000.0, reply, &stop, flags);
        if (result < QUOR_RESULT_DRAW || result > QUOR_RESULT_NONE)
            fail(game, ply, "result code out of range");
        if (memchr(reply, 0, REPLY_BYTES) == nullptr)
            fail(game, ply, "reply not terminated within its 1024 bytes");

        quor::Position after = position;
        if (!fromboard(board, after))
            fail(game, ply, "a square code that is no piece");
        const std::vector<quor::Move> moves = legal(position);
        if (moves.empty()) {
            if (!samepieces(after, position))
                fail(game, ply, "a move played where there is none");
            break;
        }
        bool found = false;
        for (const quor::Move &m : moves) {
            quor::Position next = position;
            quor::makemove(next, m);
            found = found || samepieces(next, after);
        }
        if (!found) {
            fprintf(stderr, "reply: %s\n", reply);
            fail(game, ply, "the board handed back is not after a legal move");
        }
        after.side = position.side ^ quor::SIDE_FLIP;
        position = after;
    }
    return ply;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s GAMES FIRST_GAME OPENINGS_FILE\n", argv[0]);
        return 2;
    }
    const int games = atoi(argv[1]);
    const int first = atoi(argv[2]);
    std::vector<quor::tools::Opening> openings;
    std::string error;
    if (!quor::tools::loadopenings(argv[3], "XM", openings, error)) {
        fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }
    char command_reply[REPLY_BYTES];
    enginecommand("set hashsize 16", command_reply);
    enginecommand("set book 0", command_reply);

    // The reply buffer with a poisoned region behind it.
    char *block = static_cast<char *>(malloc(REPLY_BYTES + GUARD_BYTES));
    ASAN_POISON_MEMORY_REGION(block + REPLY_BYTES, GUARD_BYTES);
    long plies = 0;
    for (int g = first; g < first + games; g++)
        plies += playgame(g, openings[static_cast<size_t>(g) % openings.size()], block);
    ASAN_UNPOISON_MEMORY_REGION(block + REPLY_BYTES, GUARD_BYTES);
    free(block);
    printf("soak: games %d to %d, %ld moves, every one legal\n", first, first + games - 1, plies);
    return 0;
}
