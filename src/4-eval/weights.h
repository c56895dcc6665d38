// The evaluation's 72 tuned weights, by name and value. initeval copies them into
// eval_tables.eval_weights, from which the tables are built; the evaluation itself reads these
// constants, the same values, so that the compiler folds every weight into the code.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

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

// The tuned weights by name, values as the tuner left them. Every weight must be set: the
// check below the table refuses a missing one at compile time.
inline constexpr int32_t UNSET_WEIGHT = INT32_MIN;
consteval std::array<int32_t, WEIGHT_COUNT> tunedweights() {
    std::array<int32_t, WEIGHT_COUNT> w{};
    w.fill(UNSET_WEIGHT);
    w[MAN_VALUE] = 186;
    w[KING_VALUE] = 209;
    w[FOUR_AGAINST_FIVE] = 30;
    w[FIVE_AGAINST_SIX] = 15;
    w[FIVE_EACH_KING_LEAD] = -8;
    w[SIX_EACH_KING_LEAD] = 11;
    w[EXCHANGE_FACTOR] = 45;
    w[GUARD_THREE] = 54;
    w[GUARD_FOUR] = 76;
    w[GUARD_FIVE] = 255;
    w[GUARD_BRIDGE] = 67;
    w[CRAMP_15_OPEN] = 8;
    w[CRAMP_16_OPEN] = 2;
    w[MEN_CORNER_LOCK] = 29;
    w[MEN_CORNER_LOCK_SUPPORT] = 9;
    w[MEN_ANCHORED_CENTRE] = -3;
    w[MEN_OPEN_RUN] = 4;
    w[MEN_17_AGAINST_24] = 1;
    w[MEN_17_AGAINST_24_FREE] = 4;
    w[RUNAWAY_ROW6] = 19;
    w[RUNAWAY_ROW5] = 6;
    w[RUNAWAY_ROW4] = -1;
    w[REAR_KING] = 30;
    w[UNUSED_23] = 12;
    w[REAR_KING_EDGE] = 7;
    w[CONSTANT_24_PIECES] = -2;
    w[CONSTANT_8_PIECES] = -1;
    w[KING_CENTRE] = 5;
    w[CORNER_1] = 55;
    w[CORNER_2] = 14;
    w[CORNER_7] = 15;
    w[CORNER_8_9] = 25;
    w[CORNER_10_11] = 76;
    w[LOOSE_ADJACENT_KING] = 12;
    w[LOOSE_NEAR_KING] = 8;
    w[WATCH_ONE] = 4;
    w[WATCH_TWO] = 36;
    w[ONLY_FREE_KINGS] = 14;
    w[ONLY_FREE_KINGS_OUT] = 15;
    w[WING_BALANCE] = 6;
    w[EDGE_FILES_24_PIECES] = 23;
    w[EDGE_FILES_8_PIECES] = -1;
    w[CRAMP_8_12] = 4;
    w[CRAMP_15_19_24_PIECES] = 52;
    w[CRAMP_15_19_8_PIECES] = 18;
    w[CRAMP_16_20] = 9;
    w[HOLD_EDGE_FILE] = 6;
    w[MEN_DOG_HOLE] = 30;
    w[HOLD_OTHER_EDGE] = 4;
    w[HOLD_1] = 6;
    w[HOLD_1_KINGS] = -1;
    w[HOLD_2] = 37;
    w[HOLD_3] = 27;
    w[HOLD_4] = 75;
    w[HOLD_5] = 35;
    w[HOLD_6] = 15;
    w[HOLD_7] = 13;
    w[HOLD_8] = 22;
    w[KING_MAN_HALF_PIECES] = 16;
    w[LOOSE_PAIR] = 1;
    w[LOOSE_PAIR_KINGS] = 8;
    w[RUNAWAY_BLOCKED_27] = 33;
    w[CORNER_8_9_CAUGHT] = 100;
    w[KING_REGION_OFF_CENTRE] = 0;
    w[UNUSED_64] = 0;
    w[UNUSED_65] = 0;
    w[KING_MAN_FORMATION] = 71;
    w[LONE_RUNAWAYS] = 150;
    w[MAN_DOWN_RUNAWAY] = 39;
    w[LOOSE_CONTACT] = 3;
    w[FORMATION_EQUAL_KINGS] = 8;
    w[FORMATION_MORE_KINGS] = 27;
    return w;
}
inline constexpr std::array<int32_t, WEIGHT_COUNT> TUNED_WEIGHTS = tunedweights();
static_assert(std::find(TUNED_WEIGHTS.begin(), TUNED_WEIGHTS.end(), UNSET_WEIGHT) == TUNED_WEIGHTS.end());


} // namespace quor
