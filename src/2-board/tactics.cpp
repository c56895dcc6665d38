// Candidate moves for the tactical search: man steps that offer a man for a two-for-one shot
// (exchangemoves) and quiet steps that set up a capture the opponent cannot simply parry
// (threatmoves). They are pattern matches, not proofs; the search plays them out.
//
// Every pattern names squares relative to the moving piece: (a, b) is a columns towards the
// side it steps to and b rows forward (the direction of the mover's men). Each condition of a
// pattern is evaluated for all squares at once: rel<A, B>(X) is the set of squares whose
// square (a, b) is on the board and in X. A square off the board is in no set, so "empty" or
// "holds an opponent man" fail there, and "occupied or off the board" is written ~rel(empty).
#include <cstdint>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/movegen.h"

namespace quor {
namespace {

using namespace board;

constexpr uint32_t COLUMN_0 = 0x01010101u;
constexpr uint32_t COLUMN_7 = 0x80808080u;

// Squares whose square at (column + dx, row + dy) exists.
constexpr uint32_t validorigins(int dx, int dy, int parity) {
    uint32_t mask = 0;
    for (int b = 0; b < 32; b++) {
        const int x = columnof(b) + dx;
        const int y = rowof(b) + dy;
        if ((rowof(b) & 1) == parity && x >= 0 && x <= 7 && y >= 0 && y <= 7)
            mask |= 1u << b;
    }
    return mask;
}

// The bit offset from a square of the given row parity to its square at (dx, dy); dx + dy is
// even for every pattern square, so the target keeps to the playing squares.
constexpr int bitoffset(int dx, int dy, int parity) {
    const int columns = parity + dx;
    const int half = columns >= 0 ? columns / 2 : -((1 - columns) / 2);
    return 4 * dy + half;
}

constexpr uint32_t shiftby(uint32_t x, int offset) {
    return offset >= 0 ? x >> offset : x << -offset;
}

// Squares s such that the square at absolute offset (DX, DY) from s is on the board and in x.
template <int DX, int DY> constexpr uint32_t shifted(uint32_t x) {
    static_assert(((DX + DY) & 1) == 0, "pattern squares are playing squares");
    constexpr uint32_t even = validorigins(DX, DY, 0);
    constexpr uint32_t odd = validorigins(DX, DY, 1);
    return (shiftby(x, bitoffset(DX, DY, 0)) & even) | (shiftby(x, bitoffset(DX, DY, 1)) & odd);
}

// The boards of one position as the mover sees them.
struct Sides {
    uint32_t own_men;
    uint32_t own_kings;
    uint32_t opp_men;
    uint32_t opp;
    uint32_t own;
    uint32_t empty;
};

Sides sidesof(const Position &p) {
    const bool black = p.side == BLACK;
    Sides s{};
    s.own_men = black ? p.bm : p.wm;
    s.own_kings = black ? p.bk : p.wk;
    s.opp_men = black ? p.wm : p.bm;
    s.opp = black ? (p.wm | p.wk) : (p.bm | p.bk);
    s.own = s.own_men | s.own_kings;
    s.empty = ~(s.own | s.opp);
    return s;
}

// One orientation: SX is +1 for steps towards higher columns, -1 towards lower ones; SY is +1
// when forward is up (Black), -1 when it is down (White).
template <int SX, int SY> struct Frame {
    template <int A, int B> static constexpr uint32_t rel(uint32_t x) { return shifted<SX * A, SY * B>(x); }
};

// The men of the side to move whose step to (1, 1) offers a man for a shot.
template <int SX, int SY> uint32_t exchangeorigins(const Sides &s, bool allow_pattern1_from_back_row) {
    using F = Frame<SX, SY>;
    const uint32_t step_free = s.own_men & F::template rel<1, 1>(s.empty);

    // Pattern 1: the man on (2, 2) takes and lands on (0, 0); the piece on (4, 0) takes the man
    // on (3, 1) and goes on, over (3, 3) or over (1, 3).
    const uint32_t p1_base =
        F::template rel<2, 2>(s.opp_men) & F::template rel<3, 1>(s.opp_men) & F::template rel<4, 0>(s.own);
    const uint32_t p1_far = F::template rel<3, 3>(s.opp_men) & F::template rel<4, 4>(s.empty);
    const uint32_t p1_near =
        F::template rel<1, 3>(s.opp_men) & F::template rel<0, 4>(s.empty) & ~(COLUMN_0 | COLUMN_7);
    uint32_t p1 = p1_base & (p1_far | p1_near);
    if (!allow_pattern1_from_back_row)
        p1 &= ~row_mask(7);

    // Patterns 2 and 3: the taker lands on (0, 0) and cannot go on over (1, -1); the piece on
    // (1, -1) takes it from there, landing on (-1, 1), and goes on.
    const uint32_t recapture =
        F::template rel<1, -1>(s.own) & ~F::template rel<2, -2>(s.empty) & F::template rel<-1, 1>(s.empty);
    const uint32_t p2 = F::template rel<2, 2>(s.opp_men) & recapture & F::template rel<0, 2>(s.opp_men) &
                        F::template rel<1, 3>(s.empty);
    const uint32_t other_taker = F::template rel<2, 0>(s.empty) & F::template rel<0, 2>(s.opp);
    const uint32_t p3 = F::template rel<2, 2>(s.opp) & recapture & F::template rel<-2, 2>(s.opp) &
                        F::template rel<-3, 3>(s.empty) & ~other_taker;

    return step_free & (p1 | p2 | p3);
}

// The men whose step to (1, 1) attacks the opponent man on (0, 2) so that it can neither take
// the stepped man, step aside, nor be avenged. Where (-2, 0) is off the board no own piece
// stands there, so (-1, 1) must then be occupied.
template <int SX, int SY> uint32_t manthreatorigins(const Sides &s) {
    using F = Frame<SX, SY>;
    return s.own_men & F::template rel<1, 1>(s.empty) & F::template rel<0, 2>(s.opp_men) &
           F::template rel<-1, 3>(s.empty) & ~F::template rel<2, 0>(s.empty) & ~F::template rel<2, 2>(s.opp) &
           (F::template rel<-1, 1>(s.own | s.opp) | F::template rel<-2, 0>(s.own)) &
           ~F::template rel<-2, 4>(s.opp) & ~F::template rel<0, 4>(s.opp);
}

// The kings whose backward step to (1, -1) forks the opponent men on (0, -2) and (2, -2).
template <int SX, int SY> uint32_t kingforkorigins(const Sides &s) {
    using F = Frame<SX, SY>;
    return s.own_kings & F::template rel<1, -1>(s.empty) & F::template rel<0, -2>(s.opp_men) &
           F::template rel<2, -2>(s.opp_men) & F::template rel<-1, -3>(s.empty) &
           F::template rel<3, -3>(s.empty);
}

// Writes the step of every piece in origins to its square at (DX, DY), lowest origin first.
template <int32_t SIDE, bool KING, int DX, int DY> int emitorigins(uint32_t origins, MoveList &list, int n) {
    for (; origins != 0 && n < MOVELIST_BOUND; origins &= origins - 1) {
        const uint32_t from = origins & (0u - origins);
        // The destination is the one square whose (-DX, -DY) square is the origin.
        const uint32_t to = shifted<-DX, -DY>(from);
        list.moves[n++] = stepmove<SIDE, KING>(from, to);
    }
    return n;
}

template <int32_t SIDE> int exchangesof(const Position &p, MoveList &list) {
    constexpr int SY = SIDE == BLACK ? 1 : -1;
    const Sides s = sidesof(p);
    int n = 0;
    n = emitorigins<SIDE, false, 1, SY>(exchangeorigins<1, SY>(s, true), list, n);
    // White does not look for the first pattern from its back row towards lower columns.
    n = emitorigins<SIDE, false, -1, SY>(exchangeorigins<-1, SY>(s, SIDE == BLACK), list, n);
    return n;
}

template <int32_t SIDE> int threatsof(const Position &p, MoveList &list) {
    constexpr int SY = SIDE == BLACK ? 1 : -1;
    const Sides s = sidesof(p);
    int n = 0;
    n = emitorigins<SIDE, false, 1, SY>(manthreatorigins<1, SY>(s), list, n);
    n = emitorigins<SIDE, false, -1, SY>(manthreatorigins<-1, SY>(s), list, n);
    if (s.own_kings != 0) {
        n = emitorigins<SIDE, true, -1, -SY>(kingforkorigins<-1, SY>(s), list, n);
        n = emitorigins<SIDE, true, 1, -SY>(kingforkorigins<1, SY>(s), list, n);
    }
    return n;
}

} // namespace

int exchangemoves(const Position &position, MoveList &list) {
    return position.side == BLACK ? exchangesof<BLACK>(position, list) : exchangesof<WHITE>(position, list);
}

int threatmoves(const Position &position, MoveList &list) {
    return position.side == BLACK ? threatsof<BLACK>(position, list) : threatsof<WHITE>(position, list);
}

} // namespace quor
