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
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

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
// Both steps at once: every square has one neighbour four bits on, whichever its row, and
// one three or five bits on; only the latter can leave the board at a side column.
constexpr uint32_t up(uint32_t s) {
    return (s << 4) | ((s & EVEN_ROWS & ~COLUMN_0) << 3) | ((s & ODD_ROWS & ~COLUMN_7) << 5);
}
constexpr uint32_t down(uint32_t s) {
    return (s >> 4) | ((s & EVEN_ROWS & ~COLUMN_0) >> 5) | ((s & ODD_ROWS & ~COLUMN_7) >> 3);
}
// Both forms are unions over the squares of the set, so agreeing on every single square they
// agree on every set.
static_assert([] {
    for (int bit = 0; bit < 32; bit++) {
        const uint32_t s = 1u << bit;
        if (up(s) != (upleft(s) | upright(s)) || down(s) != (downleft(s) | downright(s)))
            return false;
    }
    return true;
}());
constexpr uint32_t neighbours(uint32_t s) {
    return up(s) | down(s);
}

// Both sides' sets side by side in one word: Black's view in the low half, White's
// half-turned view in the high half, so that one shift steps the men of both sides. Before a
// shift, the row that would cross into the other half is cleared; the plain step drops those
// squares off the board anyway.
using SetPair = uint64_t;
constexpr SetPair pairof(uint32_t black, uint32_t white) {
    return black | (static_cast<uint64_t>(white) << 32);
}
constexpr SetPair both(uint32_t mask) {
    return pairof(mask, mask);
}
constexpr uint32_t blackhalf(SetPair s) {
    return static_cast<uint32_t>(s);
}
constexpr uint32_t whitehalf(SetPair s) {
    return static_cast<uint32_t>(s >> 32);
}
constexpr uint32_t ROW_0 = 0x0000000Fu;
constexpr uint32_t ROW_7 = 0xF0000000u;
constexpr SetPair upleft(SetPair s) {
    return ((s & both(EVEN_ROWS & ~COLUMN_0)) << 3) | ((s & both(ODD_ROWS & ~ROW_7)) << 4);
}
constexpr SetPair upright(SetPair s) {
    return ((s & both(EVEN_ROWS)) << 4) | ((s & both(ODD_ROWS & ~COLUMN_7 & ~ROW_7)) << 5);
}
constexpr SetPair downleft(SetPair s) {
    return ((s & both(EVEN_ROWS & ~COLUMN_0 & ~ROW_0)) >> 5) | ((s & both(ODD_ROWS)) >> 4);
}
constexpr SetPair downright(SetPair s) {
    return ((s & both(EVEN_ROWS & ~ROW_0)) >> 4) | ((s & both(ODD_ROWS & ~COLUMN_7)) >> 3);
}
constexpr SetPair up(SetPair s) {
    return ((s & both(~ROW_7)) << 4) | ((s & both(EVEN_ROWS & ~COLUMN_0)) << 3) |
           ((s & both(ODD_ROWS & ~COLUMN_7 & ~ROW_7)) << 5);
}
constexpr SetPair down(SetPair s) {
    return ((s & both(~ROW_0)) >> 4) | ((s & both(EVEN_ROWS & ~COLUMN_0 & ~ROW_0)) >> 5) |
           ((s & both(ODD_ROWS & ~COLUMN_7)) >> 3);
}
// Each step of a pair is the plain step of each half: checked square by square, in either half.
static_assert([] {
    constexpr auto same = [](SetPair stepped, uint32_t black, uint32_t white) {
        return stepped == pairof(black, white);
    };
    for (int bit = 0; bit < 32; bit++) {
        const uint32_t s = 1u << bit;
        for (const SetPair p : {pairof(s, 0), pairof(0, s)}) {
            const uint32_t b = blackhalf(p), w = whitehalf(p);
            if (!same(upleft(p), upleft(b), upleft(w)) || !same(upright(p), upright(b), upright(w)) ||
                !same(downleft(p), downleft(b), downleft(w)) || !same(downright(p), downright(b), downright(w)) ||
                !same(up(p), up(b), up(w)) || !same(down(p), down(b), down(w)))
                return false;
        }
    }
    return true;
}());

constexpr bool all(uint32_t set, uint32_t mask) {
    return (set & mask) == mask;
}
constexpr bool none(uint32_t set, uint32_t mask) {
    return (set & mask) == 0;
}
constexpr bool any(uint32_t set, uint32_t mask) {
    return (set & mask) != 0;
}

// A value from Black's point of view as the side to move sees it, negated for White without
// a branch: the side to move is as likely one as the other.
constexpr int forsidetomove(int value, const Position &p) {
    const int white = p.side == WHITE;
    return (value ^ -white) + white;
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

// Four sets, each half-turned (reverse32).
struct TurnedSets {
    uint32_t a, b, c, d;
};

#if defined(__SSE4_1__)
// All four at once: the bits of every byte reversed through a table of reversed nibbles, then
// the bytes of each set reversed, by byte shuffles.
inline TurnedSets turnedsets(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const __m128i sets =
        _mm_setr_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i reversed_nibbles = _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3,
                                                   0xB, 0x7, 0xF);
    const __m128i low = _mm_shuffle_epi8(reversed_nibbles, _mm_and_si128(sets, nibble));
    const __m128i high = _mm_shuffle_epi8(reversed_nibbles, _mm_and_si128(_mm_srli_epi16(sets, 4), nibble));
    // Each byte of low is at most 0x0F, so the 16-bit shift carries nothing into its neighbour.
    const __m128i bytes_reversed = _mm_or_si128(_mm_slli_epi16(low, 4), high);
    const __m128i byte_order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i turned = _mm_shuffle_epi8(bytes_reversed, byte_order);
    return {static_cast<uint32_t>(_mm_cvtsi128_si32(turned)), static_cast<uint32_t>(_mm_extract_epi32(turned, 1)),
            static_cast<uint32_t>(_mm_extract_epi32(turned, 2)), static_cast<uint32_t>(_mm_extract_epi32(turned, 3))};
}
#else
inline TurnedSets turnedsets(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return {reverse32(a), reverse32(b), reverse32(c), reverse32(d)};
}
#endif

// White's men, White's kings, Black's men and Black's kings, each half-turned.
struct TurnedBoards {
    uint32_t wm, wk, bm, bk;
};

inline TurnedBoards turnedboards(const Position &p) {
    const TurnedSets t = turnedsets(p.wm, p.wk, p.bm, p.bk);
    return {t.a, t.b, t.c, t.d};
}

inline SideView whiteview(const Position &p, const MaterialCount &c) {
    const TurnedBoards t = turnedboards(p);
    // The empty squares turn with the pieces.
    return {t.wm, t.wk, t.bm, t.bk, ~(t.wm | t.wk | t.bm | t.bk), c.wm, c.wk, c.bm, c.bk, p.side == WHITE};
}

// Free kings of one side, on the real board.
struct FreeSide {
    int32_t count;
    uint32_t kings;
};

// The half-turn of reverse32, as a constant expression for the constant masks of a view;
// inlined wherever it is used, so that it folds into the mask it turns.
[[gnu::always_inline]] constexpr uint32_t turnedmask(uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
}

// The opponent's free kings as a side's view tests and catches them: the view's masks are
// turned onto the real board when the view is White's (TURNED), so that the free sets never
// need turning; the masks are constants and turn at compile time.
template <bool TURNED>
struct ViewedFree {
    FreeSide &free;

    [[gnu::always_inline]] static constexpr uint32_t onboard(uint32_t mask) { return TURNED ? turnedmask(mask) : mask; }
    [[gnu::always_inline]] bool any(uint32_t mask) const { return (free.kings & onboard(mask)) != 0; }
    // Removes the kings on the given squares from the free set, counting each once.
    [[gnu::always_inline]] void catchkings(uint32_t mask) const {
        const uint32_t caught = free.kings & onboard(mask);
        free.count -= popcount(caught);
        free.kings &= ~caught;
    }
    // Removes the kings on the given squares, counting one whatever their number.
    [[gnu::always_inline]] void catchone(uint32_t mask) const {
        free.count--;
        free.kings &= ~onboard(mask);
    }
};

} // namespace quor::evalbits
