// The evaluation's tuned weights and lookup tables. The weights are set and the derived
// tables built once by initeval; afterwards everything here is read-only, so the
// evaluation indexes a table instead of recomputing material or back-rank values.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor {

// Indices into eval_weights. The numbering is the tuner's and is kept as it is: three of
// the weights (UNUSED_23, UNUSED_64, UNUSED_65) are stored but read by nothing.
enum Weight : int {
    MAN_VALUE = 0,
    KING_VALUE = 1,
    FOUR_AGAINST_FIVE = 2,
    FIVE_AGAINST_SIX = 3,
    FIVE_EACH_KING_LEAD = 4,
    SIX_EACH_KING_LEAD = 5,
    EXCHANGE_FACTOR = 6,
    GUARD_THREE = 7,
    GUARD_FOUR = 8,
    GUARD_FIVE = 9,
    GUARD_BRIDGE = 10,
    CRAMP_15_OPEN = 11,
    CRAMP_16_OPEN = 12,
    MEN_CORNER_LOCK = 13,
    MEN_CORNER_LOCK_SUPPORT = 14,
    MEN_ANCHORED_CENTRE = 15,
    MEN_OPEN_RUN = 16,
    MEN_17_AGAINST_24 = 17,
    MEN_17_AGAINST_24_FREE = 18,
    RUNAWAY_ROW6 = 19,
    RUNAWAY_ROW5 = 20,
    RUNAWAY_ROW4 = 21,
    REAR_KING = 22,
    UNUSED_23 = 23,
    REAR_KING_EDGE = 24,
    CONSTANT_24_PIECES = 25,
    CONSTANT_8_PIECES = 26,
    KING_CENTRE = 27,
    CORNER_1 = 28,
    CORNER_2 = 29,
    CORNER_7 = 30,
    CORNER_8_9 = 31,
    CORNER_10_11 = 32,
    LOOSE_ADJACENT_KING = 33,
    LOOSE_NEAR_KING = 34,
    WATCH_ONE = 35,
    WATCH_TWO = 36,
    ONLY_FREE_KINGS = 37,
    ONLY_FREE_KINGS_OUT = 38,
    WING_BALANCE = 39,
    EDGE_FILES_24_PIECES = 40,
    EDGE_FILES_8_PIECES = 41,
    CRAMP_8_12 = 42,
    CRAMP_15_19_24_PIECES = 43,
    CRAMP_15_19_8_PIECES = 44,
    CRAMP_16_20 = 45,
    HOLD_EDGE_FILE = 46,
    MEN_DOG_HOLE = 47,
    HOLD_OTHER_EDGE = 48,
    HOLD_1 = 49,
    HOLD_1_KINGS = 50,
    HOLD_2 = 51,
    HOLD_3 = 52,
    HOLD_4 = 53,
    HOLD_5 = 54,
    HOLD_6 = 55,
    HOLD_7 = 56,
    HOLD_8 = 57,
    KING_MAN_HALF_PIECES = 58,
    LOOSE_PAIR = 59,
    LOOSE_PAIR_KINGS = 60,
    RUNAWAY_BLOCKED_27 = 61,
    CORNER_8_9_CAUGHT = 62,
    KING_REGION_OFF_CENTRE = 63,
    UNUSED_64 = 64,
    UNUSED_65 = 65,
    KING_MAN_FORMATION = 66,
    LONE_RUNAWAYS = 67,
    MAN_DOWN_RUNAWAY = 68,
    LOOSE_CONTACT = 69,
    FORMATION_EQUAL_KINGS = 70,
    FORMATION_MORE_KINGS = 71,
};

constexpr int WEIGHT_COUNT = 72;

// Material is looked up by the four piece counts, each 0..MATERIAL_COUNT_MAX.
constexpr int MATERIAL_COUNT_MAX = 12;
constexpr int MATERIAL_SIDE = MATERIAL_COUNT_MAX + 1;
constexpr int MATERIAL_ENTRIES = MATERIAL_SIDE * MATERIAL_SIDE * MATERIAL_SIDE * MATERIAL_SIDE;

constexpr int LOOSE_MEN_ENTRIES = 13;
constexpr int MEN_COUNT_ENTRIES = 25;
constexpr int KING_MOBILITY_ENTRIES = 10;

struct EvalTables {
    int32_t eval_weights[WEIGHT_COUNT];
    // Black's point of view, indexed by ((bm * 13 + bk) * 13 + wm) * 13 + wk.
    int16_t material_table[MATERIAL_ENTRIES];
    // Indexed by a back-rank byte: bm & 0xFF for Black, wm >> 24 for White.
    int8_t back_rank_guard_black[256];
    int8_t back_rank_guard_white[256];
    int8_t back_rank_value_black[256];
    int8_t back_rank_value_white[256];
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
