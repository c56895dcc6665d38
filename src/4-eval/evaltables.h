// The evaluation's tuned weights and lookup tables. The weights are set and the derived
// tables built once by initeval; afterwards everything here is read-only, so the
// evaluation indexes a table instead of recomputing material or back-rank values.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/weights.h"

namespace quor {

// Material is looked up by the four piece counts, each 0..MATERIAL_COUNT_MAX.
constexpr int MATERIAL_COUNT_MAX = 12;
constexpr int MATERIAL_SIDE = MATERIAL_COUNT_MAX + 1;
constexpr int MATERIAL_ENTRIES = MATERIAL_SIDE * MATERIAL_SIDE * MATERIAL_SIDE * MATERIAL_SIDE;

constexpr int LOOSE_MEN_ENTRIES = 13;
constexpr int MEN_COUNT_ENTRIES = 25;
constexpr int KING_MOBILITY_ENTRIES = 10;

// What the count of men on the board sets for the men's terms: each man's tempo value and
// what a runaway on rows 6, 5 and 4 is worth once the tempo it is counted for is taken off.
struct MenCountValues {
    int32_t men_value;
    int32_t runaway_row6;
    int32_t runaway_row5;
    int32_t runaway_row4;
};

struct EvalTables {
    int32_t eval_weights[WEIGHT_COUNT];
    // Black's point of view, indexed by ((bm * 13 + bk) * 13 + wm) * 13 + wk.
    int16_t material_table[MATERIAL_ENTRIES];
    // Indexed by a back-rank byte: bm & 0xFF for Black, wm >> 24 for White.
    int8_t back_rank_guard_black[256];
    int8_t back_rank_guard_white[256];
    int8_t back_rank_value_black[256];
    int8_t back_rank_value_white[256];
    MenCountValues men_count_values[MEN_COUNT_ENTRIES]; // by the men on the board, capped
    // Fixed data.
    int16_t back_rank_source[256];
    int32_t king_square_table[32]; // by the square of a black king; a white king on b reads 31 - b
    int32_t loose_men_table[LOOSE_MEN_ENTRIES];
    int32_t men_count_table[MEN_COUNT_ENTRIES];
    int32_t king_mobility_table[KING_MOBILITY_ENTRIES];
};

extern EvalTables eval_tables;

// The byte i with its bits in reverse order: maps a white back-rank byte onto Black's.
constexpr uint32_t rev8(uint32_t i) {
    i &= 0xFFu;
    i = ((i >> 1) & 0x55u) | ((i & 0x55u) << 1);
    i = ((i >> 2) & 0x33u) | ((i & 0x33u) << 2);
    return ((i >> 4) | (i << 4)) & 0xFFu;
}

// The material value from Black's point of view. Counts beyond the table (a host board
// can hold more than twelve pieces of a kind) are valued by the same rule the table was
// built from, so no count reads past it.
int materialvalue(const MaterialCount &counts);

} // namespace quor
