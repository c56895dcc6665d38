// Pieces of the generators that several files of this folder share: the unscored ordinary
// steps in generator order, the bare capture lists used by the counting perft, and the
// recommended-move bonus. Not for use outside src/2-board.
#pragma once

#include <cstdint>
#include <type_traits>

#include "board/bitboards.h"
#include "board/position.h"

namespace quor::board {

// Added to values[recommended] so that the recommended move sorts first.
constexpr uint32_t RECOMMENDED_BONUS = 0x40000000u;

// Index 27 is the search's "none", but any index that fits the values array may be given;
// one outside it is ignored rather than written. The addition wraps instead of overflowing
// when a caller hands in an array whose entry there is not a small number.
inline void addrecommendedbonus(int32_t *values, int recommended) {
    if (recommended < 0 || recommended >= MAXMOVES)
        return;
    values[recommended] =
        static_cast<int32_t>(static_cast<uint32_t>(values[recommended]) + RECOMMENDED_BONUS);
}

// Division of many numerators by one divisor, as multiplies: with m = ceil(2^64 / d), the
// quotient n / d is the 96-bit product m * n shifted down by 64, exactly, for every 32-bit n
// and every d >= 2. A 64-bit target forms the product in one 128-bit multiply; a 32-bit one
// from m's two halves in 64-bit arithmetic (the high half's product and the carry from the
// low half's fit), which gives the same bits. Worth it when the divisor is reused, as the
// history total is for every step of a list.
struct Reciprocal {
    uint64_t m;
};
constexpr Reciprocal reciprocal(uint32_t d) {
    return {UINT64_MAX / d + 1};
}
#if defined(__SIZEOF_INT128__)
__extension__ using Wide = unsigned __int128;
constexpr uint32_t divide(uint32_t n, Reciprocal r) {
    return static_cast<uint32_t>((static_cast<Wide>(r.m) * n) >> 64);
}
#else
constexpr uint32_t divide(uint32_t n, Reciprocal r) {
    const uint64_t high = (r.m >> 32) * n;
    const uint64_t low = (r.m & 0xFFFFFFFFu) * n;
    return static_cast<uint32_t>((high + (low >> 32)) >> 32);
}
#endif

// The captures of the side to move in generator order, without ordering values, and their
// number alone. Both stop at MOVELIST_BOUND, like generatecaptures.
int capturemoves(const Position &position, Move *moves);
int capturecount(const Position &position);

// A man's sequences only ever look ahead of it, and nothing ahead of it changes while it
// jumps: the pieces it takes and the squares it leaves all lie behind it. So the number of
// its sequences depends on the starting boards alone, and counting them needs no copies.
template <int32_t SIDE> constexpr uint32_t forwardleft(uint32_t x) {
    return SIDE == BLACK ? stepupleft(x) : stepdownleft(x);
}
template <int32_t SIDE> constexpr uint32_t forwardright(uint32_t x) {
    return SIDE == BLACK ? stepupright(x) : stepdownright(x);
}
template <int32_t SIDE> constexpr uint32_t backleft(uint32_t x) {
    return SIDE == BLACK ? stepdownright(x) : stepupright(x);
}
template <int32_t SIDE> constexpr uint32_t backright(uint32_t x) {
    return SIDE == BLACK ? stepdownleft(x) : stepupleft(x);
}

// Where the men on `men` land when they jump forward to the left, and to the right.
template <int32_t SIDE> constexpr uint32_t manjumpsleft(uint32_t men, uint32_t opp, uint32_t empty) {
    return forwardleft<SIDE>(forwardleft<SIDE>(men) & opp) & empty;
}
template <int32_t SIDE> constexpr uint32_t manjumpsright(uint32_t men, uint32_t opp, uint32_t empty) {
    return forwardright<SIDE>(forwardright<SIDE>(men) & opp) & empty;
}

// The squares from which a man could jump (an enemy piece ahead, an empty square beyond it):
// a man landing on one goes on with its sequence.
template <int32_t SIDE> constexpr uint32_t manjumpsfrom(uint32_t opp, uint32_t empty) {
    return backleft<SIDE>(backleft<SIDE>(empty) & opp) | backright<SIDE>(backright<SIDE>(empty) & opp);
}

template <int32_t SIDE> inline int mansequences(uint32_t square, uint32_t opp, uint32_t empty) {
    const uint32_t left = manjumpsleft<SIDE>(square, opp, empty);
    const uint32_t right = manjumpsright<SIDE>(square, opp, empty);
    if ((left | right) == 0)
        return 1;
    return (left != 0 ? mansequences<SIDE>(left, opp, empty) : 0) +
           (right != 0 ? mansequences<SIDE>(right, opp, empty) : 0);
}

// Destinations of the steps of the pieces p of one row parity in one direction.
constexpr uint32_t stepsupleft_even(uint32_t p, uint32_t empty) {
    return ((p & 0x0E0E0E0Eu) << 3) & empty;
}
constexpr uint32_t stepsupleft_odd(uint32_t p, uint32_t empty) {
    return ((p & 0x00F0F0F0u) << 4) & empty;
}
constexpr uint32_t stepsupright_even(uint32_t p, uint32_t empty) {
    return ((p & 0x0F0F0F0Fu) << 4) & empty;
}
constexpr uint32_t stepsupright_odd(uint32_t p, uint32_t empty) {
    return ((p & 0x00707070u) << 5) & empty;
}
constexpr uint32_t stepsdownleft_even(uint32_t p, uint32_t empty) {
    return (p >> 5) & empty & 0x00707070u;
}
constexpr uint32_t stepsdownleft_odd(uint32_t p, uint32_t empty) {
    return (p >> 4) & empty & 0x0F0F0F0Fu;
}
constexpr uint32_t stepsdownright_even(uint32_t p, uint32_t empty) {
    return (p >> 4) & empty & 0x00F0F0F0u;
}
constexpr uint32_t stepsdownright_odd(uint32_t p, uint32_t empty) {
    return (p >> 3) & empty & 0x0E0E0E0Eu;
}

template <int32_t SIDE> constexpr uint32_t crownrow() {
    return SIDE == BLACK ? BLACK_CROWN_ROW : WHITE_CROWN_ROW;
}

// A step from one bit to another: a king's in the kings mask, a man's in the men mask except
// for a crowning step, whose destination goes into the kings mask.
template <int32_t SIDE, bool KING> constexpr Move stepmove(uint32_t from, uint32_t to) {
    uint32_t men = 0;
    uint32_t kings = 0;
    if (KING) {
        kings = from | to;
    } else if (to & crownrow<SIDE>()) {
        men = from;
        kings = to;
    } else {
        men = from | to;
    }
    return SIDE == BLACK ? Move{men, kings, 0, 0} : Move{0, 0, men, kings};
}

// Calls visit(move, from, to, king, shift) for each step of the pieces p of one row parity in
// one direction, in ascending order of destination; from and to are the step's two bits, king a
// std::bool_constant that says whether a king steps, shift a std::integral_constant holding the
// step's bit offset SHIFT: destination = origin << SHIFT (or >> -SHIFT), so that a visitor
// that wants both squares' numbers finds the origin's from the destination's.
template <int32_t SIDE, bool KING, int SHIFT, typename Visit>
[[gnu::always_inline]] inline void visitsteps(uint32_t destinations, Visit &visit) {
    for (; destinations != 0; destinations &= destinations - 1) {
        const uint32_t to = destinations & (0u - destinations);
        const uint32_t from = SHIFT > 0 ? to >> SHIFT : to << -SHIFT;
        visit(stepmove<SIDE, KING>(from, to), from, to, std::bool_constant<KING>{},
              std::integral_constant<int, SHIFT>{});
    }
}

// Every ordinary step in generator order: the kings' eight groups (up-left, up-right,
// down-left, down-right, each even rows then odd rows), then the men's four.
template <int32_t SIDE, typename Visit>
[[gnu::always_inline]] inline void eachstep(uint32_t men, uint32_t kings, uint32_t empty, Visit &&visit) {
    if (kings != 0) {
        visitsteps<SIDE, true, 3>(stepsupleft_even(kings, empty), visit);
        visitsteps<SIDE, true, 4>(stepsupleft_odd(kings, empty), visit);
        visitsteps<SIDE, true, 4>(stepsupright_even(kings, empty), visit);
        visitsteps<SIDE, true, 5>(stepsupright_odd(kings, empty), visit);
        visitsteps<SIDE, true, -5>(stepsdownleft_even(kings, empty), visit);
        visitsteps<SIDE, true, -4>(stepsdownleft_odd(kings, empty), visit);
        visitsteps<SIDE, true, -4>(stepsdownright_even(kings, empty), visit);
        visitsteps<SIDE, true, -3>(stepsdownright_odd(kings, empty), visit);
    }
    if (SIDE == BLACK) {
        visitsteps<SIDE, false, 3>(stepsupleft_even(men, empty), visit);
        visitsteps<SIDE, false, 4>(stepsupleft_odd(men, empty), visit);
        visitsteps<SIDE, false, 4>(stepsupright_even(men, empty), visit);
        visitsteps<SIDE, false, 5>(stepsupright_odd(men, empty), visit);
    } else {
        visitsteps<SIDE, false, -4>(stepsdownleft_odd(men, empty), visit);
        visitsteps<SIDE, false, -5>(stepsdownleft_even(men, empty), visit);
        visitsteps<SIDE, false, -3>(stepsdownright_odd(men, empty), visit);
        visitsteps<SIDE, false, -4>(stepsdownright_even(men, empty), visit);
    }
}

// The ordinary steps written in generator order. A list can exceed 49 entries only when a
// host's bitboards put a man and a king on one square, and it stops at MOVELIST_BOUND.
template <int32_t SIDE> inline int stepsof(uint32_t men, uint32_t kings, uint32_t empty, Move *moves) {
    int n = 0;
    eachstep<SIDE>(men, kings, empty, [&](const Move &m, auto...) {
        if (n < MOVELIST_BOUND)
            moves[n++] = m;
    });
    return n;
}

} // namespace quor::board
