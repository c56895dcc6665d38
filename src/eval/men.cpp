// The terms that depend on the men: Men, Cramp, Hold and Runaway. Each half is written for
// Black on a side view; White's half is the same code on the half-turned board.
#include <algorithm>
#include <cstdlib>

#include "eval/evaltables.h"
#include "eval/positional.h"

namespace quor::evalbits {

namespace {

constexpr uint32_t ROWS_0_TO_5 = 0x00FFFFFFu;
// The opponent's kings are no threat to loose men while they sit in our home corner.
constexpr uint32_t HOME_CORNER = squares({0, 1, 2, 3, 4, 7});
constexpr uint32_t CENTRE_FOUR = squares({13, 14, 17, 18});
constexpr int ANCHOR_STEPS = 4;

// Tempo: the rows the men have advanced, row k weighing k (rows 1..6), taken as the bits of k.
constexpr uint32_t TEMPO_ONES = row_mask(1) | row_mask(3) | row_mask(5);
constexpr uint32_t TEMPO_TWOS = row_mask(2) | row_mask(3) | row_mask(6);
constexpr uint32_t TEMPO_FOURS = row_mask(4) | row_mask(5) | row_mask(6);

constexpr uint32_t COLUMN[8] = {0x01010101u, 0x10101010u, 0x02020202u, 0x20202020u,
                                0x04040404u, 0x40404040u, 0x08080808u, 0x80808080u};
constexpr uint32_t OUTER_COLUMNS = COLUMN[0] | COLUMN[1] | COLUMN[6] | COLUMN[7];
constexpr uint32_t INNER_COLUMNS = COLUMN[2] | COLUMN[3] | COLUMN[4] | COLUMN[5];

int men_count_value(int men) {
    return eval_tables.men_count_table[std::clamp(men, 0, MEN_COUNT_ENTRIES - 1)];
}

int loose_men_value(uint32_t loose) {
    return eval_tables.loose_men_table[std::min(popcount(loose), LOOSE_MEN_ENTRIES - 1)];
}

// Men that cannot be cut off: those on the rim and the chains that lean on them.
uint32_t anchoredmen(const SideView &v) {
    uint32_t anchored = v.men & EDGE;
    for (int step = 0; step < ANCHOR_STEPS; step++)
        anchored |= v.men & up(anchored);
    return anchored;
}

int tempo(uint32_t men) {
    return popcount(men & TEMPO_ONES) + 2 * popcount(men & TEMPO_TWOS) + 4 * popcount(men & TEMPO_FOURS);
}

int count(uint32_t men, int column) {
    return popcount(men & COLUMN[column]);
}

// Men piled on one wing. The sign depends on the orientation; only its size is used.
int wingbalance(uint32_t men) {
    return 3 * (count(men, 7) - count(men, 0)) + 2 * (count(men, 6) - count(men, 1)) +
           (count(men, 5) - count(men, 2));
}

int outercolumns(uint32_t men) {
    return popcount(men & OUTER_COLUMNS) - popcount(men & INNER_COLUMNS);
}

// Centre squares we can step into with support: empty, our man behind, the square ahead free.
uint32_t openruns(const SideView &v) {
    const uint32_t e = v.empty;
    return CENTRE_FOUR & e & ((upright(v.men) & downleft(e)) | (upleft(v.men) & downright(e)));
}

// Black's half of the Men term, without the wing-balance and edge-file rule (which needs
// both sides at once).
int menhalf(const SideView &v, uint32_t loose, uint32_t anchored, int pieces, int men_value) {
    const uint32_t e = v.empty;
    int value = 0;

    // Loose men cost more when an enemy king is out and about.
    const int loose_factor = any(v.opp_kings, ~HOME_CORNER) ? 2 : 1;
    value -= loose_men_value(loose) * loose_factor;

    const int pairs = popcount(loose & upleft(loose)) + popcount(loose & upright(loose));
    value -= w[LOOSE_PAIR] * pairs;
    if (v.opp_kings != 0)
        value -= w[LOOSE_PAIR_KINGS] * pairs;

    value -= w[LOOSE_CONTACT] * popcount(loose & down(v.opp_men));

    // The enemy man on 8 in front of our man on 1.
    if (any(v.opp_men, square(8)) && any(v.men, square(1)))
        value += w[MEN_DOG_HOLE];

    // The enemy man on 7 against our man on 3.
    if (any(v.opp_men, square(7)) && any(v.men, square(3))) {
        if (pieces > 10)
            value += w[MEN_CORNER_LOCK];
        if (any(v.opp_men, squares({11, 15})) && any(e, square(10)))
            value += w[MEN_CORNER_LOCK_SUPPORT];
    }

    value += w[MEN_ANCHORED_CENTRE] * popcount(anchored & CENTRE_FOUR) +
             w[MEN_OPEN_RUN] * popcount(openruns(v)) + men_value * tempo(v.men);

    if (any(v.men, square(17)) && any(v.opp_men, square(24))) {
        value += w[MEN_17_AGAINST_24];
        if (none(v.opp_men, squares({25, 28, 29})))
            value += w[MEN_17_AGAINST_24_FREE];
    }
    return value;
}

int cramphalf(const SideView &v, int cramp_15) {
    const uint32_t e = v.empty;
    int value = 0;
    if (any(v.men, square(16))) {
        if (any(v.opp_men, square(20)))
            value += w[CRAMP_16_20];
        if (any(e, square(20)))
            value -= w[CRAMP_16_OPEN];
    }
    if (any(v.men, square(15))) {
        if (any(v.opp_men, square(19)))
            value += cramp_15;
        if (all(e, squares({19, 23})))
            value -= w[CRAMP_15_OPEN];
    }
    if (any(v.men, square(8)) && any(v.opp_men, square(12)))
        value += w[CRAMP_8_12];
    return value;
}

// A formation of own men, enemy men and empty squares.
struct Formation {
    uint32_t men;
    uint32_t opp_men;
    uint32_t empty;
};

constexpr bool matches(const SideView &v, const Formation &f) {
    return all(v.men, f.men) && all(v.opp_men, f.opp_men) && all(v.empty, f.empty);
}

// Hold: our men tied down by fewer enemy men. All values count against the held side.
constexpr Formation HOLD_PATTERN_1 = {squares({17, 21}), squares({24, 29}), squares({20, 25, 28})};
constexpr uint32_t HOLD_EDGE_FILE_MEN = squares({0, 8, 16});
constexpr uint32_t HOLD_OTHER_EDGE_MEN = squares({3, 7, 15});
constexpr Formation HOLD_PATTERN_2 = {squares({9, 12, 13, 17}), squares({16, 20, 24}), squares({25, 28})};
constexpr Formation HOLD_PATTERN_3 = {squares({6, 10, 11, 14}), squares({15, 19, 23}), squares({22, 27, 31})};
constexpr Formation HOLD_PATTERN_4 = {squares({17, 20}), squares({24, 29}), 0};
constexpr Formation HOLD_PATTERN_5 = {squares({6, 10, 11, 14}), squares({15, 19, 23}), 0};
constexpr uint32_t HOLD_PATTERN_5_BACKERS = squares({22, 27, 31});
constexpr uint32_t HOLD_PATTERN_6_7_HOLDERS = squares({28, 29});
constexpr uint32_t HOLD_PATTERN_6_HELD = squares({8, 12, 16, 17, 20, 24});
constexpr uint32_t HOLD_PATTERN_7_HELD = squares({16, 20, 24});
constexpr Formation HOLD_PATTERN_8 = {squares({14, 15, 19}), squares({23, 26}), 0};

int holdhalf(const SideView &v) {
    int value = 0;
    if (matches(v, HOLD_PATTERN_1)) {
        value -= w[HOLD_1];
        if (v.opp_kings != 0)
            value -= w[HOLD_1_KINGS];
    }
    if (all(v.men, HOLD_EDGE_FILE_MEN))
        value -= w[HOLD_EDGE_FILE];
    if (all(v.men, HOLD_OTHER_EDGE_MEN))
        value -= w[HOLD_OTHER_EDGE];
    if (matches(v, HOLD_PATTERN_2))
        value -= w[HOLD_2];
    if (matches(v, HOLD_PATTERN_3))
        value -= w[HOLD_3];
    if (matches(v, HOLD_PATTERN_4))
        value -= w[HOLD_4];
    if (matches(v, HOLD_PATTERN_5) && popcount(v.opp_men & HOLD_PATTERN_5_BACKERS) < 2)
        value -= w[HOLD_5];
    if (all(v.opp_men, HOLD_PATTERN_6_7_HOLDERS)) {
        if (popcount(v.men & HOLD_PATTERN_6_HELD) > 2)
            value -= w[HOLD_6];
        if (popcount(v.men & HOLD_PATTERN_7_HELD) == 2)
            value -= w[HOLD_7];
    }
    if (matches(v, HOLD_PATTERN_8))
        value -= w[HOLD_8];
    return value;
}

struct RunawayValues {
    int row6;
    int row5;
    int row4;
};

// Enemy kings that could still reach the man on 27 held up by the enemy man on 30.
constexpr uint32_t BLOCKED_27_KING_RANGE = 0xECECE000u;

// One side's runaways: men with a clear road to the crowning row. Adds the matches into
// value, counts the men that are as good as crowned in runaways, and returns the
// adjustment that goes straight into the running total.
struct RunawayHalf {
    int value;
    int runaways;
    int total_adjustment;
    bool formation;
    uint32_t loose_additions;
};

RunawayHalf runawayhalf(const SideView &v, const RunawayValues &rv) {
    const uint32_t m = v.men;
    const uint32_t e = v.empty;
    const uint32_t opp = v.opp_men | v.opp_kings;
    const auto man = [m](int bit) { return any(m, square(bit)); };
    const auto empty = [e](int bit) { return any(e, square(bit)); };
    RunawayHalf r{};
    const auto row6 = [&r, &rv] {
        r.value += rv.row6;
        r.runaways++;
    };
    const auto row5 = [&r, &rv] {
        r.value += rv.row5;
        r.runaways++;
    };

    if (any(m, row_mask(6))) {
        if (man(24) && empty(28))
            row6();
        if (man(25) && (empty(28) || empty(29)))
            row6();
        if (man(26) && (empty(29) || empty(30)))
            row6();
        if (man(27)) {
            if (none(v.opp_men, square(30))) {
                row6();
            } else if (empty(31) && man(23) && none(v.opp_men, square(26)) &&
                       none(v.opp_kings, BLOCKED_27_KING_RANGE)) {
                if (none(v.opp_men, square(29)))
                    row6();
                else
                    r.total_adjustment += w[RUNAWAY_BLOCKED_27];
            }
        }
    }

    if (any(m, row_mask(5))) {
        if (man(20) && none(opp, squares({24, 28})))
            row5();
        if (man(21) && (none(opp, squares({25, 28, 29})) || none(opp, squares({26, 29, 30}))))
            row5();
        if (v.to_move && any(v.opp_men, square(29)) && all(m, squares({16, 21})) &&
            all(e, squares({20, 25, 28})) && !(empty(13) && man(17)))
            row5();
        if (man(22) && (none(opp, squares({26, 29, 30})) || none(opp, squares({27, 30, 31})) ||
                        (all(e, squares({26, 27, 29, 31})) && man(23))))
            row5();
        if (man(23) && none(opp, squares({27, 30, 31})) && none(v.opp_kings, square(22)))
            row5();
    }

    if (any(m, row_mask(4))) {
        if (man(16) && none(opp, squares({20, 24, 25, 28, 29})) && none(v.opp_kings, square(17)))
            r.value += rv.row4;
        if (man(17) && none(opp, squares({20, 21, 24, 25, 26, 28, 29, 30})))
            r.value += rv.row4;
        if (man(18) && none(opp, squares({21, 22, 25, 26, 27, 28, 29, 30, 31})))
            r.value += rv.row4;
        if (man(19) && none(opp, squares({22, 23, 26, 27, 29, 30, 31})))
            r.value += rv.row4;
    }

    // A man that breaks through between two enemy men on the crowning row, and its helpers.
    if (man(21) && all(v.opp_men, squares({28, 30})) && empty(29)) {
        r.formation = true;
        r.loose_additions |= square(21);
        if (all(e, squares({24, 25})) && man(20))
            r.value += rv.row5;
        if (all(e, squares({26, 27})) && man(22))
            r.value += rv.row5;
    }
    if (man(22) && all(v.opp_men, squares({29, 31})) && empty(30)) {
        r.formation = true;
        r.loose_additions |= square(22);
        if (all(e, squares({25, 26})) && man(21))
            r.value += rv.row5;
        if (empty(27) && man(23))
            r.value += rv.row5;
    }
    return r;
}

} // namespace

int menterms(PositionalState &state, EvalTerms &terms) {
    const SideView &black = state.views[BLACK_HALF];
    const SideView &white = state.views[WHITE_HALF];
    const int pieces = state.pieces;
    const int men_value = men_count_value(state.men);

    uint32_t anchored[2];
    for (int h = 0; h < 2; h++) {
        anchored[h] = anchoredmen(state.views[h]);
        state.loose[h] = state.views[h].men & ROWS_0_TO_5 & ~anchored[h];
    }

    int men = menhalf(black, state.loose[BLACK_HALF], anchored[BLACK_HALF], pieces, men_value) -
              menhalf(white, state.loose[WHITE_HALF], anchored[WHITE_HALF], pieces, men_value);
    // With equal men, the side whose men are spread evenly and kept off the side columns is
    // better placed; both sides enter one sum so the rounding stays symmetric.
    if (black.men_count == white.men_count) {
        men += w[WING_BALANCE] * (std::abs(wingbalance(white.men)) - std::abs(wingbalance(black.men))) / 4;
        const int outer = outercolumns(white.men) - outercolumns(black.men);
        men += outer * ((pieces - 8) * w[EDGE_FILES_24_PIECES] + (24 - pieces) * w[EDGE_FILES_8_PIECES]) / 64;
    }

    const int cramp_15 =
        ((24 - pieces) * w[CRAMP_15_19_8_PIECES] + (pieces - 8) * w[CRAMP_15_19_24_PIECES]) / 16;
    const int cramp = cramphalf(black, cramp_15) - cramphalf(white, cramp_15);
    const int hold = holdhalf(black) - holdhalf(white);

    const RunawayValues rv = {w[RUNAWAY_ROW6] - 6 * men_value, w[RUNAWAY_ROW5] - 5 * men_value,
                              w[RUNAWAY_ROW4] - 4 * men_value};
    const RunawayHalf rb = runawayhalf(black, rv);
    const RunawayHalf rw = runawayhalf(white, rv);
    const int runaway = rb.value - rw.value;
    state.runaways[BLACK_HALF] = rb.runaways;
    state.runaways[WHITE_HALF] = rw.runaways;
    state.formation[BLACK_HALF] = rb.formation;
    state.formation[WHITE_HALF] = rw.formation;
    state.loose[BLACK_HALF] |= rb.loose_additions;
    state.loose[WHITE_HALF] |= rw.loose_additions;
    state.runaway = runaway;

    terms.men += men;
    terms.cramp += cramp;
    terms.hold += hold;
    terms.runaway += runaway;
    return men + cramp + hold + (rb.total_adjustment - rw.total_adjustment) + runaway;
}

} // namespace quor::evalbits
