// Position indexing of the endgame databases: a position with its side to move becomes a
// slice number and an index inside the slice, exactly as the database files were built.
// Colour-exchanged positions are stored once, in the orientation where the side with the
// advantage plays black.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"

namespace quor {

// Slices: the numbers of black men, black kings, white men and white kings (0..4 each), the
// rows of the most advanced black and white man (0..6, counted from each side's own back
// row) and the side to move (0 black, 1 white).
constexpr int DB_MAX_COUNT = 4;
constexpr int DB_RANKS = 7;
constexpr int SLICE_COUNT = 5 * 5 * 5 * 5 * DB_RANKS * DB_RANKS * 2;

struct SliceKey {
    int32_t bm;
    int32_t bk;
    int32_t wm;
    int32_t wk;
    int32_t rb;
    int32_t rw;
    int32_t side; // 0 black to move, 1 white
};

constexpr int slicenumber(const SliceKey &k) {
    return (((((k.bm * 5 + k.bk) * 5 + k.wm) * 5 + k.wk) * DB_RANKS + k.rb) * DB_RANKS + k.rw) * 2 + k.side;
}

constexpr SliceKey slicekey(int slice) {
    SliceKey k{};
    k.side = slice % 2;
    slice /= 2;
    k.rw = slice % DB_RANKS;
    slice /= DB_RANKS;
    k.rb = slice % DB_RANKS;
    slice /= DB_RANKS;
    k.wk = slice % 5;
    slice /= 5;
    k.wm = slice % 5;
    slice /= 5;
    k.bk = slice % 5;
    k.bm = slice / 5;
    return k;
}

// binom(n, k) for n, k = 0..32, 0 when k > n; built at compile time.
constexpr std::array<std::array<uint32_t, 33>, 33> makebinomial() {
    std::array<std::array<uint32_t, 33>, 33> table{};
    for (int n = 0; n <= 32; n++) {
        table[n][0] = 1;
        for (int k = 1; k <= n; k++)
            table[n][k] = table[n - 1][k - 1] + (k <= n - 1 ? table[n - 1][k] : 0);
    }
    return table;
}
inline constexpr std::array<std::array<uint32_t, 33>, 33> binomial = makebinomial();

// Entry i is the 16-bit value i with its bits in reverse order.
extern const std::array<uint16_t, 65536> bit_reversal;

// The half-turn of a bitboard through the reversal table.
inline uint32_t rev32(uint32_t x) {
    return (static_cast<uint32_t>(bit_reversal[x & 0xFFFFu]) << 16) | bit_reversal[x >> 16];
}

struct PositionIndex {
    int32_t slice;
    uint32_t index;
    int32_t exchanged; // 1 when the colours were exchanged to reach the stored orientation
};

// The slice and index of a position whose counts are its MaterialCount. Each side must have at
// most 4 pieces and no man may stand on its crowning row.
PositionIndex positionindex(const Position &position, const MaterialCount &counts);

// The slice of a position as it stands, and its index there, without the colour exchange: the
// generator works on whole materials in both orientations.
SliceKey positionslice(const Position &position, const MaterialCount &counts);
uint32_t sliceindex(const Position &position, const SliceKey &key);

// The slice key of a slice after bringing it into the stored orientation; exchanged tells
// whether the colours were swapped.
SliceKey canonicalslice(const SliceKey &key, int32_t &exchanged);
inline bool iscanonical(const SliceKey &key) {
    int32_t exchanged = 0;
    canonicalslice(key, exchanged);
    return exchanged == 0;
}

// Number of indices of a slice, including those whose men would share a square.
uint32_t slicesize(const SliceKey &key);

// The position with the given index in a slice, in the slice's own orientation; false when the
// index names no position (a black and a white man on one square).
bool dbposition(const SliceKey &key, uint32_t index, Position &position);

} // namespace quor
