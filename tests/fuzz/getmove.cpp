// getmove with any board a host can send: every square code, either side or none, every flag
// and tiny or broken time budgets. The board it hands back is the one it was given after one
// legal move (unchanged when there is none), its other squares untouched, and the reply stays
// inside its 1024 bytes.
#include <cmath>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzing.h"
#include "quor.h"

namespace {

// Squares off the playing ones hold this; the engine must never write them.
constexpr int OFF_SQUARE = 0x7a7a7a7a;
// Codes a host might put on a square: the five real ones and a few it must read as empty.
constexpr int CODES[] = {QUOR_EMPTY,     QUOR_WHITE_MAN, QUOR_BLACK_MAN, QUOR_WHITE_KING, QUOR_BLACK_KING,
                         QUOR_MAN,       QUOR_KING,      12,             -6,              0x106};
const double BUDGETS[] = {0.001, 0.002, 0.004, 0.0, -1.0, std::nan(""), HUGE_VAL};

quor::Position fromboard(int board[8][8]) {
    quor::Position p{0, 0, 0, 0, quor::BLACK};
    for (int b = 0; b < 32; b++) {
        const int code = board[2 * (b % 4) + (b / 4) % 2][b / 4];
        const uint32_t bit = 1u << b;
        if (code == QUOR_WHITE_MAN)
            p.wm |= bit;
        else if (code == QUOR_BLACK_MAN)
            p.bm |= bit;
        else if (code == QUOR_WHITE_KING)
            p.wk |= bit;
        else if (code == QUOR_BLACK_KING)
            p.bk |= bit;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::startengine({"set book 0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    int board[8][8];
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            board[x][y] = (x + y) % 2 == 0 ? QUOR_EMPTY : OFF_SQUARE;
    for (int b = 0; b < 32; b++)
        board[2 * (b % 4) + (b / 4) % 2][b / 4] = input.PickValueInArray(CODES);
    const int side = input.PickValueInArray({QUOR_BLACK, QUOR_WHITE, 0, 3, -1});
    const int flags = input.ConsumeIntegral<uint8_t>();
    const double budget = input.PickValueInArray(BUDGETS);

    quor::Position before = fromboard(board);
    before.side = side == QUOR_WHITE ? quor::WHITE : quor::BLACK;
    quorfuzz::Guarded<char> reply(quorfuzz::REPLY_BYTES);
    reply.data()[0] = 0;
    int stop = input.ConsumeBool() ? 1 : 0;
    const int result = getmove(board, side, budget, reply.data(), &stop, flags);

    FUZZ_CHECK(result >= QUOR_RESULT_DRAW && result <= QUOR_RESULT_NONE, "result %d", result);
    FUZZ_CHECK(quorfuzz::terminated(reply.data(), quorfuzz::REPLY_BYTES), "reply not terminated");
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++) {
            const int code = board[x][y];
            if ((x + y) % 2 != 0)
                FUZZ_CHECK(code == OFF_SQUARE, "square [%d][%d] written", x, y);
            else
                FUZZ_CHECK(code == QUOR_EMPTY || code == QUOR_WHITE_MAN || code == QUOR_BLACK_MAN ||
                               code == QUOR_WHITE_KING || code == QUOR_BLACK_KING,
                           "square [%d][%d] holds %d", x, y, code);
        }
    const quor::Position after = fromboard(board);
    FUZZ_CHECK(quorfuzz::legalsuccessor(before, after),
               "bm %08x bk %08x wm %08x wk %08x side %d -> %08x %08x %08x %08x", before.bm, before.bk,
               before.wm, before.wk, before.side, after.bm, after.bk, after.wm, after.wk);
    return 0;
}
