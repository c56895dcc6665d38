/*
 * Holds the evaluation's tables and works out those that can be derived from the weights and a few
 * literal tables. initeval copies the weights in first, then fills the material, back-rank guard,
 * men-count and back-rank value tables from them. materialvalue afterwards answers from the
 * material table, or runs the same formula directly for counts the table does not cover.
 * Everything passes through the shared eval_tables, so initeval has to run before any derived
 * value is read.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "eval/evaltables.h"

namespace quor {

// Members given {} are zero until initeval fills them. back_rank_source is indexed by a back-rank
// byte and laid out sixteen to a line: the high four bits pick the line, the low four the place in
// it, so 0x80 is the first entry of the ninth line, -8.
EvalTables eval_tables = {
    .eval_weights = {},
    .material_table = {},
    .back_rank_guard_black = {},
    .back_rank_guard_white = {},
    .back_rank_value_black = {},
    .back_rank_value_white = {},
    .men_count_values = {},
    .back_rank_source =
        {
            1,   -27, -12, -40, -3,  -22, 7,   -5,  -10, -45, 12,  -28, 5,  -7,  31, 9,  //
            -19, -36, -37, -52, -15, -25, -11, -12, -27, -45, -15, -40, -2, -9,  14, -1, //
            -22, -49, -22, -37, -7,  -30, 13,  -4,  -15, -39, 14,  -9,  10, -5,  29, 12, //
            -33, -46, -42, -42, -21, -18, 4,   -27, -26, -58, -3,  -35, 0,  -1,  17, -1, //
            -26, -64, -6,  -44, -16, -30, 4,   -4,  -17, -43, 17,  -23, 14, 0,   35, 22, //
            -31, -63, -29, -58, -11, -19, 2,   -7,  -20, -32, 1,   -30, 15, -3,  30, 15, //
            -38, -62, -19, -38, -14, -25, 12,  -2,  -20, -27, 15,  0,   30, 16,  40, 32, //
            -32, -37, -19, -31, -8,  1,   10,  -12, -5,  -22, 13,  -5,  25, 17,  37, 29, //
            -8,  -51, -24, -56, -11, -34, 7,   -20, -22, -59, 4,   -46, -6, -16, 23, 7,  //
            -32, -57, -44, -73, -21, -42, -15, -38, -40, -79, -29, -81, -3, -16, 11, 0,  //
            -30, -56, -13, -30, -6,  -23, 18,  -6,  -22, -54, 9,   -22, 11, -1,  34, 16, //
            -45, -69, -27, -38, -13, -13, 7,   -11, -30, -65, -3,  -55, 10, 5,   25, 15, //
            -32, -78, -13, -55, -9,  -28, 10,  -5,  -14, -55, 20,  -36, 18, -14, 25, 16, //
            -56, -77, -46, -72, -15, -27, 1,   -7,  -18, -56, -9,  -54, 6,  -10, 28, 13, //
            -35, -57, -4,  -20, -2,  -7,  23,  11,  -11, -37, 23,  1,   20, 7,   41, 36, //
            -38, -49, -15, -28, 3,   2,   18,  10,  -14, -18, 13,  -30, 22, 12,  44, 34, //
        },
    .king_square_table = {-20, 48, 38, 13, 11, 40, 27, 1,  23, 35, 31, 20, 15, 34, 26, 13,
                          10,  11, 19, 2,  -1, 8,  4,  -5, -4, 0,  -1, 0,  -6, -5, -2, -13},
    .loose_men_table = {4, 3, 4, 6, 10, 15, 18, 27, 34, 55, 42, 42, 42},
    .men_count_table = {0,  -4, 2,  -3, -2,  -3, -2,  -3,  -3,  -2,  -2,  -4, -3,
                        -6, -4, -8, -6, -12, -9, -15, -11, -22, -11, -17, -23},
    .king_mobility_table = {-10, -13, -19, -11, -5, -1, 1, 3, 4, 4},
};

namespace {

// The exchange rule: a lead counts for more the fewer pieces are left, so the side ahead is
// drawn into trading down. Any lead of a man's worth or more is then pulled back a little,
// and a few piece-count pairings known to be hard to win are adjusted.
int computematerial(int bm, int bk, int wm, int wk) {
    const int32_t *w = eval_tables.eval_weights;
    const int black = w[MAN_VALUE] * bm + w[KING_VALUE] * bk;
    const int white = w[MAN_VALUE] * wm + w[KING_VALUE] * wk;
    // With no pieces, or before the weights are copied in, both sums are 0 and the division below
    // would fail.
    if (black + white == 0)
        return 0;
    // Multiplying before dividing keeps the fraction until the end. With men at 186 and a factor
    // of 45, two men against one give 186 + 450 * 186 / 558 = 336, while twelve against eleven
    // give only 186 + 19 = 205.
    int v = (black - white) + 10 * w[EXCHANGE_FACTOR] * (black - white) / (black + white);
    // This is 45 * 186 / 230 = 36, so the 336 of two men against one ends at 300 and the 205 of
    // twelve against eleven at 169.
    const int pull = w[EXCHANGE_FACTOR] * w[MAN_VALUE] / 230;
    if (v <= -w[MAN_VALUE])
        v += pull;
    else if (v >= w[MAN_VALUE])
        v -= pull;

    const int nb = bm + bk;
    const int nw = wm + wk;
    switch (nb + nw) {
    case 9:
        // With nine pieces in all, four on one side means five on the other, so at most one of the
        // two tests applies. The weight is positive and counts against the side with four.
        if (nb == 4)
            v -= w[FOUR_AGAINST_FIVE];
        if (nw == 4)
            v += w[FOUR_AGAINST_FIVE];
        break;
    case 11:
        if (nb == 5)
            v -= w[FIVE_AGAINST_SIX];
        if (nw == 5)
            v += w[FIVE_AGAINST_SIX];
        break;
    case 10:
        // Five of the ten makes the sides equal in number, and only a lead of two or more kings
        // counts. The weight here is -8, so it costs the side with more kings; its counterpart for
        // six each is 11 and rewards that side.
        if (nb == 5) {
            if (bk >= wk + 2)
                v += w[FIVE_EACH_KING_LEAD];
            if (wk >= bk + 2)
                v -= w[FIVE_EACH_KING_LEAD];
        }
        break;
    case 12:
        if (nb == 6) {
            if (bk >= wk + 2)
                v += w[SIX_EACH_KING_LEAD];
            if (wk >= bk + 2)
                v -= w[SIX_EACH_KING_LEAD];
        }
        break;
    default:
        break;
    }
    return v;
}

// Each count times its own stride, so that the four products are formed side by side rather
// than one after another: the material load starts every full evaluation.
constexpr int MATERIAL_STRIDE_WM = MATERIAL_SIDE;
constexpr int MATERIAL_STRIDE_BK = MATERIAL_SIDE * MATERIAL_STRIDE_WM;
constexpr int MATERIAL_STRIDE_BM = MATERIAL_SIDE * MATERIAL_STRIDE_BK;
// The four counts act as digits in base MATERIAL_SIDE, bm the highest and wk the lowest, so each
// combination within range has its own entry. The loops of initeval and the lookup in
// materialvalue must both go through this function.
constexpr int materialindex(int bm, int bk, int wm, int wk) {
    return (bm * MATERIAL_STRIDE_BM + bk * MATERIAL_STRIDE_BK) + (wm * MATERIAL_STRIDE_WM + wk);
}
static_assert(materialindex(1, 0, 0, 0) == MATERIAL_SIDE * MATERIAL_SIDE * MATERIAL_SIDE &&
              materialindex(MATERIAL_COUNT_MAX, MATERIAL_COUNT_MAX, MATERIAL_COUNT_MAX, MATERIAL_COUNT_MAX) ==
                  MATERIAL_ENTRIES - 1);

// Back-rank guard formations, as masks of the black back-rank byte (bits 0..7 are board
// bits 0..7). Each later rule overwrites the earlier ones.
constexpr uint32_t GUARD_THREE_MASK = 0x0E;  // men on 1, 2, 3
constexpr uint32_t GUARD_FOUR_MASK_A = 0x4E; // and 6
constexpr uint32_t GUARD_FOUR_MASK_B = 0x2E; // and 5
constexpr uint32_t GUARD_FIVE_MASK = 0x6E;   // and 5 and 6
constexpr uint32_t GUARD_BRIDGE_MASK = 0xA6; // 1, 2, 5, 7

constexpr bool contains(uint32_t i, uint32_t mask) {
    return (i & mask) == mask;
}

// Reads the weights from eval_tables, so they must already be copied there. A byte that contains
// no formation scores 0.
int guardvalue(uint32_t i) {
    const int32_t *w = eval_tables.eval_weights;
    int value = 0;
    if (contains(i, GUARD_THREE_MASK))
        value = w[GUARD_THREE];
    if (contains(i, GUARD_FOUR_MASK_A) || contains(i, GUARD_FOUR_MASK_B))
        value = w[GUARD_FOUR];
    // The weight (255) does not fit in signed 8 bits: it is stored truncated and reads back
    // as -1, which is the value the engine plays with.
    if (contains(i, GUARD_FIVE_MASK))
        value = static_cast<int8_t>(static_cast<uint8_t>(w[GUARD_FIVE] & 0xFF));
    // Unlike the rules above, this one can only raise the value: 0xAE holds both a four-man guard
    // and the bridge and keeps 76 rather than dropping to 67.
    if (contains(i, GUARD_BRIDGE_MASK))
        value = std::max(value, w[GUARD_BRIDGE]);
    return value;
}

} // namespace

int materialvalue(const MaterialCount &counts) {
    const auto inrange = [](int32_t n) { return n >= 0 && n <= MATERIAL_COUNT_MAX; };
    // All four counts must be in range before the index is formed, since one digit too large would
    // land on another combination's entry or past the end.
    if (inrange(counts.bm) && inrange(counts.bk) && inrange(counts.wm) && inrange(counts.wk))
        return eval_tables.material_table[materialindex(counts.bm, counts.bk, counts.wm, counts.wk)];
    // Negative counts are taken as 0, and counts above the table's limit are worked out as they
    // are.
    const auto count = [](int32_t n) { return std::max(n, 0); };
    return computematerial(count(counts.bm), count(counts.bk), count(counts.wm), count(counts.wk));
}

int initeval() {
    EvalTables &t = eval_tables;
    std::copy(std::begin(TUNED_WEIGHTS), std::end(TUNED_WEIGHTS), t.eval_weights);

    for (int bm = 0; bm < MATERIAL_SIDE; bm++)
        for (int bk = 0; bk < MATERIAL_SIDE; bk++)
            for (int wm = 0; wm < MATERIAL_SIDE; wm++)
                for (int wk = 0; wk < MATERIAL_SIDE; wk++)
                    t.material_table[materialindex(bm, bk, wm, wk)] =
                        static_cast<int16_t>(computematerial(bm, bk, wm, wk));

    for (uint32_t i = 0; i < 256; i++)
        t.back_rank_guard_black[i] = static_cast<int8_t>(guardvalue(i));
    // White's byte is the top one of the board, whose squares meet Black's in reverse order under
    // the half-turn. The black table must be complete before this loop reads it.
    for (uint32_t j = 0; j < 256; j++)
        t.back_rank_guard_white[j] = t.back_rank_guard_black[rev8(j)];

    for (int men = 0; men < MEN_COUNT_ENTRIES; men++) {
        const int32_t *w = t.eval_weights;
        const int value = t.men_count_table[men];
        // Each runaway amount is its weight less the men-count value times the row number. A value
        // of -23 gives 19 + 138 = 157 for row 6, 6 + 115 = 121 for row 5 and -1 + 92 = 91 for row
        // 4.
        t.men_count_values[men] = {value, w[RUNAWAY_ROW6] - 6 * value, w[RUNAWAY_ROW5] - 5 * value,
                                   w[RUNAWAY_ROW4] - 4 * value};
    }

    for (uint32_t i = 0; i < 256; i++) {
        // The source values run from -81 to 44, so the narrowing to eight bits loses nothing; a
        // retuned value must stay within -128 to 127.
        t.back_rank_value_black[i] = static_cast<int8_t>(t.back_rank_source[i]);
        t.back_rank_value_white[i] = static_cast<int8_t>(t.back_rank_source[rev8(i)]);
    }
    return 1;
}

} // namespace quor
