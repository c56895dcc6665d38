// Bitboard geometry shared by the generators of this folder: one-step shifts of whole
// bitboards and the jump formulas of one direction and row parity. Not for use outside
// src/2-board.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor::board {

// Row-parity masks: the even rows 0, 2, 4, 6 and the odd rows 1, 3, 5, 7.
constexpr uint32_t EVEN_ROWS = 0x0F0F0F0Fu;
constexpr uint32_t ODD_ROWS = 0xF0F0F0F0u;

// One diagonal step of every square of x at once. The offset depends on the row parity of
// the origin; origins without a neighbour in that direction are masked off first. Bits may
// also be a vector of bitboards, stepped lane by lane.
template <typename Bits = uint32_t> constexpr Bits stepupleft(Bits x) {
    return ((x & 0x0E0E0E0Eu) << 3) | ((x & 0x00F0F0F0u) << 4);
}
template <typename Bits = uint32_t> constexpr Bits stepupright(Bits x) {
    return ((x & 0x0F0F0F0Fu) << 4) | ((x & 0x00707070u) << 5);
}
template <typename Bits = uint32_t> constexpr Bits stepdownleft(Bits x) {
    return ((x & 0x0E0E0E00u) >> 5) | ((x & 0xF0F0F0F0u) >> 4);
}
template <typename Bits = uint32_t> constexpr Bits stepdownright(Bits x) {
    return ((x & 0x0F0F0F00u) >> 4) | ((x & 0x70707070u) >> 3);
}

// Landing squares of the jumps of the pieces p of one row parity in one direction, over a
// piece of opp onto an empty square. A jump keeps the row parity of its origin.
constexpr uint32_t jumpsupleft_even(uint32_t p, uint32_t opp, uint32_t empty) {
    return ((((p & 0x000E0E0Eu) << 3) & opp) << 4) & empty;
}
constexpr uint32_t jumpsupleft_odd(uint32_t p, uint32_t opp, uint32_t empty) {
    return ((((p & 0x00E0E0E0u) << 4) & opp) << 3) & empty;
}
constexpr uint32_t jumpsupright_even(uint32_t p, uint32_t opp, uint32_t empty) {
    return ((((p & 0x00070707u) << 4) & opp) << 5) & empty;
}
constexpr uint32_t jumpsupright_odd(uint32_t p, uint32_t opp, uint32_t empty) {
    return ((((p & 0x00707070u) << 5) & opp) << 4) & empty;
}
constexpr uint32_t jumpsdownleft_even(uint32_t p, uint32_t opp, uint32_t empty) {
    return (p >> 9) & (opp >> 4) & empty & 0x00070707u;
}
constexpr uint32_t jumpsdownleft_odd(uint32_t p, uint32_t opp, uint32_t empty) {
    return (p >> 9) & (opp >> 5) & empty & 0x00707070u;
}
constexpr uint32_t jumpsdownright_even(uint32_t p, uint32_t opp, uint32_t empty) {
    return (p >> 7) & (opp >> 3) & empty & 0x000E0E0Eu;
}
constexpr uint32_t jumpsdownright_odd(uint32_t p, uint32_t opp, uint32_t empty) {
    return (p >> 7) & (opp >> 4) & empty & 0x00E0E0E0u;
}

// A jump moves the jumping piece by a fixed number of bits whatever its row parity.
constexpr int JUMP_UP_LEFT = 7;
constexpr int JUMP_UP_RIGHT = 9;
constexpr int JUMP_DOWN_LEFT = -9;
constexpr int JUMP_DOWN_RIGHT = -7;

// Where a jump of every square of x in one direction would land, whatever stands on the way:
// origin + JUMP_UP_LEFT and so on, for the origins two squares from the board's edge that way.
template <typename Bits = uint32_t> constexpr Bits landupleft(Bits x) {
    return (x & 0x00EEEEEEu) << JUMP_UP_LEFT;
}
template <typename Bits = uint32_t> constexpr Bits landupright(Bits x) {
    return (x & 0x00777777u) << JUMP_UP_RIGHT;
}
template <typename Bits = uint32_t> constexpr Bits landdownleft(Bits x) {
    return (x & 0xEEEEEE00u) >> -JUMP_DOWN_LEFT;
}
template <typename Bits = uint32_t> constexpr Bits landdownright(Bits x) {
    return (x & 0x77777700u) >> -JUMP_DOWN_RIGHT;
}

// Whether the side to move has a capture: the landing squares of all its jumps at once. The
// jumped square is the one-step neighbour of the origin, which is also the only square whose
// one step in the same direction is the landing square, so "landing square in step(opp)" is
// the test for the jumped piece.
constexpr bool hascapture(uint32_t forward_up, uint32_t backward_down, uint32_t opp, uint32_t empty) {
    const uint32_t up =
        (landupleft(forward_up) & stepupleft(opp)) | (landupright(forward_up) & stepupright(opp));
    const uint32_t down = (landdownleft(backward_down) & stepdownleft(opp)) |
                          (landdownright(backward_down) & stepdownright(opp));
    return ((up | down) & empty) != 0;
}

// Whether no square holds two pieces, as on every board a game reaches; a host may hand in
// boards that put a man and a king, or both colours, on one square.
constexpr bool disjointboards(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
    return ((bm & bk) | ((bm | bk) & (wm | wk)) | (wm & wk)) == 0;
}

// cancapture on four bitboards; side is BLACK, anything else is taken as White.
constexpr bool sidecancapture(int32_t side, uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
    const uint32_t empty = ~(bm | bk | wm | wk);
    if (side == BLACK)
        return hascapture(bm | bk, bk, wm | wk, empty);
    return hascapture(wk, wm | wk, bm | bk, empty);
}

} // namespace quor::board
