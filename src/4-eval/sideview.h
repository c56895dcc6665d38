// Square sets and diagonal steps for the evaluation, and the side view that lets one rule
// serve both colours.
//
// Every rule of the evaluation is written once, for Black: "own" pieces move up the board
// (towards row 7), the opponent's move down. White's half of a rule is the same code run on
// the half-turned board (bit b to bit 31 - b), where White's men move up. A term from Black's
// point of view is then blackhalf - whitehalf.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "board/position.h"

namespace quor::evalbits {

constexpr uint32_t square(int bit) {
    return 1u << bit;
}

constexpr uint32_t squares(std::initializer_list<int> bits) {
    uint32_t set = 0;
    for (int bit : bits)
        set |= 1u << bit;
    return set;
}

// Even rows hold columns 0, 2, 4, 6; odd rows 1, 3, 5, 7.
constexpr uint32_t EVEN_ROWS = 0x0F0F0F0Fu;
constexpr uint32_t ODD_ROWS = 0xF0F0F0F0u;
constexpr uint32_t COLUMN_0 = 0x01010101u;
constexpr uint32_t COLUMN_7 = 0x80808080u;
constexpr uint32_t SIDE_COLUMNS = COLUMN_0 | COLUMN_7;

// One diagonal step of every square of a set. Left and right are columns x - 1 and x + 1;
// steps off the board drop out.
constexpr uint32_t upleft(uint32_t s) {
    return ((s & EVEN_ROWS & ~COLUMN_0) << 3) | ((s & ODD_ROWS) << 4);
}
constexpr uint32_t upright(uint32_t s) {
    return ((s & EVEN_ROWS) << 4) | ((s & ODD_ROWS & ~COLUMN_7) << 5);
}
constexpr uint32_t downleft(uint32_t s) {
    return ((s & EVEN_ROWS & ~COLUMN_0) >> 5) | ((s & ODD_ROWS) >> 4);
}
constexpr uint32_t downright(uint32_t s) {
    return ((s & EVEN_ROWS) >> 4) | ((s & ODD_ROWS & ~COLUMN_7) >> 3);
}
constexpr uint32_t up(uint32_t s) {
    return upleft(s) | upright(s);
}
constexpr uint32_t down(uint32_t s) {
    return downleft(s) | downright(s);
}
constexpr uint32_t neighbours(uint32_t s) {
    return up(s) | down(s);
}

constexpr bool all(uint32_t set, uint32_t mask) {
    return (set & mask) == mask;
}
constexpr bool none(uint32_t set, uint32_t mask) {
    return (set & mask) == 0;
}
constexpr bool any(uint32_t set, uint32_t mask) {
    return (set & mask) != 0;
}

// One side's view of the position, turned so that this side's men move up the board.
struct SideView {
    uint32_t men;
    uint32_t kings;
    uint32_t opp_men;
    uint32_t opp_kings;
    uint32_t empty;
    int32_t men_count; // from the MaterialCount
    int32_t king_count;
    int32_t opp_men_count;
    int32_t opp_king_count;
    bool to_move;
};

inline SideView blackview(const Position &p, const MaterialCount &c) {
    return {p.bm, p.bk, p.wm, p.wk, ~occupied(p), c.bm, c.bk, c.wm, c.wk, p.side == BLACK};
}

inline SideView whiteview(const Position &p, const MaterialCount &c) {
    return {reverse32(p.wm),
            reverse32(p.wk),
            reverse32(p.bm),
            reverse32(p.bk),
            reverse32(~occupied(p)),
            c.wm,
            c.wk,
            c.bm,
            c.bk,
            p.side == WHITE};
}

// Free kings of one side, in the orientation of the view they are tested in.
struct FreeSide {
    int32_t count;
    uint32_t kings;
};

// Removes the kings on the given squares from the free set, counting each once.
inline void catchkings(FreeSide &free, uint32_t kings) {
    const uint32_t caught = free.kings & kings;
    free.count -= popcount(caught);
    free.kings &= ~caught;
}

} // namespace quor::evalbits
