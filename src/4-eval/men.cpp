// The terms that depend on the men: Men, Cramp, Hold and Runaway. Each half is written for
// Black on a side view; White's half is the same code on the half-turned board.
#include <algorithm>
#include <array>
#include <bit>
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

int mencountvalue(int men) {
    return eval_tables.men_count_table[std::clamp(men, 0, MEN_COUNT_ENTRIES - 1)];
}

int loosemenvalue(uint32_t loose) {
    return eval_tables.loose_men_table[std::min(popcount(loose), LOOSE_MEN_ENTRIES - 1)];
}

int tempo(uint32_t men) {
    return popcount(men & TEMPO_ONES) + 2 * popcount(men & TEMPO_TWOS) + 4 * popcount(men & TEMPO_FOURS);
}

// Men piled on one wing: columns 7, 6, 5 weigh 3, 2, 1 against columns 0, 1, 2, counted as
// nested sets (a man on column 7 is in all three of its wing's sets). The sign depends on the
// orientation; only its size is used.
constexpr uint32_t WING_7 = COLUMN[7], WING_67 = COLUMN[6] | COLUMN[7], WING_567 = COLUMN[5] | WING_67;
constexpr uint32_t WING_0 = COLUMN[0], WING_01 = COLUMN[0] | COLUMN[1], WING_012 = COLUMN[2] | WING_01;
constexpr int wingbalance(uint32_t men) {
    return std::popcount(men & WING_7) + std::popcount(men & WING_67) + std::popcount(men & WING_567) -
           std::popcount(men & WING_0) - std::popcount(men & WING_01) - std::popcount(men & WING_012);
}

// Men on the outer columns against men on the inner ones.
constexpr int outercolumns(uint32_t men) {
    return std::popcount(men & OUTER_COLUMNS) - std::popcount(men & INNER_COLUMNS);
}

// Both counts of a board's men by a table of the men of one byte, which holds the same
// columns in every byte: the wing balance in the low 16 bits (signed), the outer columns
// above it, so that the four bytes' entries add up to both counts at once.
static_assert([] {
    for (const uint32_t column : COLUMN)
        if (column != (column & 0xFFu) * 0x01010101u)
            return false;
    return true;
}());
constexpr int COLUMN_FIELD = 1 << 16;
constexpr std::array<int32_t, 256> COLUMN_COUNTS = [] {
    std::array<int32_t, 256> counts{};
    for (uint32_t men = 0; men < 256; men++)
        counts[men] = wingbalance(men) + COLUMN_FIELD * outercolumns(men);
    return counts;
}();

struct ColumnCounts {
    int wing;
    int outer;
};

ColumnCounts columncounts(uint32_t men) {
    const int32_t sum = COLUMN_COUNTS[men & 0xFFu] + COLUMN_COUNTS[(men >> 8) & 0xFFu] +
                        COLUMN_COUNTS[(men >> 16) & 0xFFu] + COLUMN_COUNTS[men >> 24];
    const int wing = static_cast<int16_t>(sum & 0xFFFF);
    return {wing, (sum - wing) / COLUMN_FIELD};
}

// What the Men term counts of the men's shapes, for one side.
struct MenShapes {
    uint32_t loose;  // neither on the rim nor in a chain leaning on it, below row 6
    int pairs;       // loose men one diagonal step apart
    int contact;     // loose men an enemy man stands in front of
    int anchored_centre;
    int open_runs;   // empty centre squares we can step into with support
};

// Both sides' shapes at once, their sets side by side in one word. Men that cannot be cut
// off are those on the rim and the chains that lean on them; a centre square is an open run
// when it is empty, our man stands behind it and the square ahead is free.
void menshapes(const SideView &black, const SideView &white, MenShapes shapes[2]) {
    const SetPair men = pairof(black.men, white.men);
    const SetPair empty = pairof(black.empty, white.empty);
    SetPair anchored = men & both(EDGE);
    for (int step = 0; step < ANCHOR_STEPS; step++)
        anchored |= men & up(anchored);
    const SetPair loose = men & both(ROWS_0_TO_5) & ~anchored;
    const SetPair left_pairs = loose & upleft(loose);
    const SetPair right_pairs = loose & upright(loose);
    const SetPair contact = loose & down(pairof(black.opp_men, white.opp_men));
    const SetPair centre = anchored & both(CENTRE_FOUR);
    const SetPair runs =
        both(CENTRE_FOUR) & empty & ((upright(men) & downleft(empty)) | (upleft(men) & downright(empty)));
    const auto half = [&](uint32_t (*of)(SetPair)) {
        return MenShapes{of(loose), popcount(of(left_pairs)) + popcount(of(right_pairs)), popcount(of(contact)),
                         popcount(of(centre)), popcount(of(runs))};
    };
    shapes[BLACK_HALF] = half(blackhalf);
    shapes[WHITE_HALF] = half(whitehalf);
}

// Men facing each other at the side of our home corner.
constexpr uint32_t DOG_HOLE_OPP_MAN = square(8);
constexpr uint32_t DOG_HOLE_MAN = square(1);
constexpr uint32_t CORNER_LOCK_OPP_MAN = square(7);
constexpr uint32_t CORNER_LOCK_MAN = square(3);
constexpr uint32_t CORNER_LOCK_SUPPORT = squares({11, 15});
constexpr uint32_t CORNER_LOCK_GAP = square(10);
constexpr int CORNER_LOCK_PIECES_MIN = 11;
// Our man on 17 against the enemy man on 24, worth more when nothing backs that man up.
constexpr uint32_t POST_17_MAN = square(17);
constexpr uint32_t POST_17_OPP_MAN = square(24);
constexpr uint32_t POST_17_OPP_BACKERS = squares({25, 28, 29});

// Black's half of the Men term, without the wing-balance and edge-file rule (which needs
// both sides at once).
int menhalf(const SideView &v, const MenShapes &shapes, int pieces, int men_value) {
    int value = 0;

    // Loose men cost more when an enemy king is out and about.
    const int loose_factor = any(v.opp_kings, ~HOME_CORNER) ? 2 : 1;
    value -= loosemenvalue(shapes.loose) * loose_factor;

    value -= w[LOOSE_PAIR] * shapes.pairs;
    if (v.opp_kings != 0)
        value -= w[LOOSE_PAIR_KINGS] * shapes.pairs;

    value -= w[LOOSE_CONTACT] * shapes.contact;

    if (all(v.opp_men, DOG_HOLE_OPP_MAN) && all(v.men, DOG_HOLE_MAN))
        value += w[MEN_DOG_HOLE];

    if (all(v.opp_men, CORNER_LOCK_OPP_MAN) && all(v.men, CORNER_LOCK_MAN)) {
        if (pieces >= CORNER_LOCK_PIECES_MIN)
            value += w[MEN_CORNER_LOCK];
        if (any(v.opp_men, CORNER_LOCK_SUPPORT) && all(v.empty, CORNER_LOCK_GAP))
            value += w[MEN_CORNER_LOCK_SUPPORT];
    }

    value += w[MEN_ANCHORED_CENTRE] * shapes.anchored_centre + w[MEN_OPEN_RUN] * shapes.open_runs +
             men_value * tempo(v.men);

    if (all(v.men, POST_17_MAN) && all(v.opp_men, POST_17_OPP_MAN)) {
        value += w[MEN_17_AGAINST_24];
        if (none(v.opp_men, POST_17_OPP_BACKERS))
            value += w[MEN_17_AGAINST_24_FREE];
    }
    return value;
}

// A man on our side of the centre facing an enemy man, or with the square ahead open.
constexpr uint32_t CRAMP_16_MAN = square(16);
constexpr uint32_t CRAMP_16_AHEAD = square(20);
constexpr uint32_t CRAMP_15_MAN = square(15);
constexpr uint32_t CRAMP_15_AHEAD = square(19);
constexpr uint32_t CRAMP_15_OPEN_SQUARES = squares({19, 23});
constexpr uint32_t CRAMP_8_MAN = square(8);
constexpr uint32_t CRAMP_8_OPP_MAN = square(12);

int cramphalf(const SideView &v, int cramp_15) {
    int value = 0;
    if (all(v.men, CRAMP_16_MAN)) {
        if (all(v.opp_men, CRAMP_16_AHEAD))
            value += w[CRAMP_16_20];
        if (all(v.empty, CRAMP_16_AHEAD))
            value -= w[CRAMP_16_OPEN];
    }
    if (all(v.men, CRAMP_15_MAN)) {
        if (all(v.opp_men, CRAMP_15_AHEAD))
            value += cramp_15;
        if (all(v.empty, CRAMP_15_OPEN_SQUARES))
            value -= w[CRAMP_15_OPEN];
    }
    if (all(v.men, CRAMP_8_MAN) && all(v.opp_men, CRAMP_8_OPP_MAN))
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

// One side's runaways: men with a clear road to the crowning row. value collects the
// matches; runaways counts the men on rows 5 and 6 that are as good as crowned; the blocked
// man on 27 goes straight into the running total instead.
struct RunawayHalf {
    int value;
    int runaways;
    int total_adjustment;
    bool formation;
    uint32_t loose_additions;
};

// Row 6: the man crowns when one of the squares ahead is empty.
struct CrowningStep {
    uint32_t man;
    uint32_t ahead;
};
constexpr CrowningStep ROW_6_STEPS[] = {
    {square(24), square(28)},
    {square(25), squares({28, 29})},
    {square(26), squares({29, 30})},
};

// The man on 27 in front of the enemy man on 30 gets through only past 31 with the man on 23
// behind it, the enemy man on 26 gone and no enemy king within reach; with an enemy man on 29
// as well it is held, which is worth w61 to the running total.
constexpr uint32_t BLOCKED_MAN = square(27);
constexpr uint32_t BLOCKER = square(30);
constexpr uint32_t BLOCKED_ESCAPE = square(31);
constexpr uint32_t BLOCKED_SUPPORT = square(23);
constexpr uint32_t BLOCKED_SIDE = square(26);
constexpr uint32_t BLOCKED_KING_RANGE = 0xECECE000u;
constexpr uint32_t BLOCKED_SECOND_BLOCKER = square(29);
static_assert(BLOCKED_KING_RANGE == squares({13, 14, 15, 18, 19, 21, 22, 23, 26, 27, 29, 30, 31}));

// Rows 5 and 4: the man runs through when one of its roads holds no enemy piece (and, for
// some, no enemy king stands on a square beside it).
struct Road {
    uint32_t man;
    uint32_t roads[2]; // the second road is 0 when there is only one
    uint32_t no_king;
};
constexpr Road ROW_5_ROADS[] = {
    {square(20), {squares({24, 28}), 0}, 0},
    {square(21), {squares({25, 28, 29}), squares({26, 29, 30})}, 0},
    {square(22), {squares({26, 29, 30}), squares({27, 30, 31})}, 0},
    {square(23), {squares({27, 30, 31}), 0}, square(22)},
};
constexpr Road ROW_4_ROADS[] = {
    {square(16), {squares({20, 24, 25, 28, 29}), 0}, square(17)},
    {square(17), {squares({20, 21, 24, 25, 26, 28, 29, 30}), 0}, 0},
    {square(18), {squares({21, 22, 25, 26, 27, 28, 29, 30, 31}), 0}, 0},
    {square(19), {squares({22, 23, 26, 27, 29, 30, 31}), 0}, 0},
};

// The man on 22 also goes through the empty corner with the man on 23 beside it.
constexpr int CORNER_RUN_ROAD = 2;
constexpr uint32_t CORNER_RUN_MAN = square(22);
static_assert(ROW_5_ROADS[CORNER_RUN_ROAD].man == CORNER_RUN_MAN);
constexpr uint32_t CORNER_RUN_EMPTY = squares({26, 27, 29, 31});
constexpr uint32_t CORNER_RUN_SUPPORT = square(23);

// With the move, the men on 16 and 21 break through the enemy man on 29, unless our man on
// 17 is stuck behind an empty 13 (the enemy then gets a shot).
constexpr uint32_t BREAK_OPP_MAN = square(29);
constexpr uint32_t BREAK_MEN = squares({16, 21});
constexpr uint32_t BREAK_EMPTY = squares({20, 25, 28});
constexpr uint32_t BREAK_SPOILER_MAN = square(17);
constexpr uint32_t BREAK_SPOILER_GAP = square(13);

// A man that breaks through between two enemy men on the crowning row, and the men beside it
// that follow it through.
struct Helper {
    uint32_t empty;
    uint32_t man;
};
struct Breakthrough {
    uint32_t man;
    uint32_t opp_men;
    uint32_t gap;
    Helper helpers[2];
};
constexpr Breakthrough BREAKTHROUGHS[] = {
    {square(21),
     squares({28, 30}),
     square(29),
     {{squares({24, 25}), square(20)}, {squares({26, 27}), square(22)}}},
    {square(22), squares({29, 31}), square(30), {{squares({25, 26}), square(21)}, {square(27), square(23)}}},
};

bool roadopen(const Road &road, uint32_t men, uint32_t enemy, uint32_t enemy_kings) {
    if (!all(men, road.man) || any(enemy_kings, road.no_king))
        return false;
    return none(enemy, road.roads[0]) || (road.roads[1] != 0 && none(enemy, road.roads[1]));
}

RunawayHalf runawayhalf(const SideView &v, const RunawayValues &rv) {
    const uint32_t m = v.men;
    const uint32_t e = v.empty;
    const uint32_t enemy = v.opp_men | v.opp_kings;
    RunawayHalf r{};

    if (any(m, row_mask(6))) {
        for (const CrowningStep &step : ROW_6_STEPS)
            if (all(m, step.man) && any(e, step.ahead)) {
                r.value += rv.row6;
                r.runaways++;
            }
        if (all(m, BLOCKED_MAN)) {
            if (none(v.opp_men, BLOCKER)) {
                r.value += rv.row6;
                r.runaways++;
            } else if (all(e, BLOCKED_ESCAPE) && all(m, BLOCKED_SUPPORT) && none(v.opp_men, BLOCKED_SIDE) &&
                       none(v.opp_kings, BLOCKED_KING_RANGE)) {
                if (none(v.opp_men, BLOCKED_SECOND_BLOCKER)) {
                    r.value += rv.row6;
                    r.runaways++;
                } else {
                    r.total_adjustment += w[RUNAWAY_BLOCKED_27];
                }
            }
        }
    }

    if (any(m, row_mask(5))) {
        int through = 0;
        for (const Road &road : ROW_5_ROADS)
            through += roadopen(road, m, enemy, v.opp_kings) ? 1 : 0;
        // The corner run is another road for the man on 22, not a second match.
        if (all(m, CORNER_RUN_MAN) && !roadopen(ROW_5_ROADS[CORNER_RUN_ROAD], m, enemy, v.opp_kings) &&
            all(e, CORNER_RUN_EMPTY) && all(m, CORNER_RUN_SUPPORT))
            through++;
        if (v.to_move && all(v.opp_men, BREAK_OPP_MAN) && all(m, BREAK_MEN) && all(e, BREAK_EMPTY) &&
            !(all(e, BREAK_SPOILER_GAP) && all(m, BREAK_SPOILER_MAN)))
            through++;
        r.value += through * rv.row5;
        r.runaways += through;
    }

    if (any(m, row_mask(4)))
        for (const Road &road : ROW_4_ROADS)
            if (roadopen(road, m, enemy, v.opp_kings))
                r.value += rv.row4;

    // Formations, after all rows; they do not count as runaways.
    for (const Breakthrough &b : BREAKTHROUGHS) {
        if (!all(m, b.man) || !all(v.opp_men, b.opp_men) || !all(e, b.gap))
            continue;
        r.formation = true;
        r.loose_additions |= b.man;
        for (const Helper &helper : b.helpers)
            if (all(e, helper.empty) && all(m, helper.man))
                r.value += rv.row5;
    }
    return r;
}

} // namespace

int menterms(PositionalState &state, EvalTerms &terms) {
    const SideView &black = state.views[BLACK_HALF];
    const SideView &white = state.views[WHITE_HALF];
    const int pieces = state.pieces;
    const int men_value = mencountvalue(state.men);

    MenShapes shapes[2];
    menshapes(black, white, shapes);
    state.loose[BLACK_HALF] = shapes[BLACK_HALF].loose;
    state.loose[WHITE_HALF] = shapes[WHITE_HALF].loose;

    int men = menhalf(black, shapes[BLACK_HALF], pieces, men_value) -
              menhalf(white, shapes[WHITE_HALF], pieces, men_value);
    // With equal men, the side whose men are spread evenly and kept off the side columns is
    // better placed; both sides enter one sum so the rounding stays symmetric.
    if (black.men_count == white.men_count) {
        const ColumnCounts black_columns = columncounts(black.men), white_columns = columncounts(white.men);
        men += w[WING_BALANCE] * (std::abs(white_columns.wing) - std::abs(black_columns.wing)) / 4;
        const int outer = white_columns.outer - black_columns.outer;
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
