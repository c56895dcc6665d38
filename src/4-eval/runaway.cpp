// Runaway: men with a clear road to the crowning row, and the formations that break through
// two enemy men on it. Written for Black on a side view.
#include "eval/menrules.h"

namespace quor::evalbits {

namespace {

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

// The squares of the men that break through: without one, no formation needs testing.
constexpr uint32_t BREAKTHROUGH_MEN = [] {
    uint32_t men = 0;
    for (const Breakthrough &b : BREAKTHROUGHS)
        men |= b.man;
    return men;
}();

bool roadopen(const Road &road, uint32_t men, uint32_t enemy, uint32_t enemy_kings) {
    if (!all(men, road.man) || any(enemy_kings, road.no_king))
        return false;
    return none(enemy, road.roads[0]) || (road.roads[1] != 0 && none(enemy, road.roads[1]));
}

} // namespace

RunawayHalf runawayhalf(const SideView &v, const MenCountValues &rv) {
    const uint32_t m = v.men;
    const uint32_t e = v.empty;
    const uint32_t enemy = v.opp_men | v.opp_kings;
    // Kept in locals and gathered at the end: a result record filled member by member stays
    // in memory, and the caller's first read of it then waits for the stores to drain.
    int value = 0;
    int runaways = 0;
    int total_adjustment = 0;
    bool formation = false;
    uint32_t loose_additions = 0;

    if (any(m, row_mask(6))) {
        for (const CrowningStep &step : ROW_6_STEPS)
            if (all(m, step.man) && any(e, step.ahead)) {
                value += rv.runaway_row6;
                runaways++;
            }
        if (all(m, BLOCKED_MAN)) {
            if (none(v.opp_men, BLOCKER)) {
                value += rv.runaway_row6;
                runaways++;
            } else if (all(e, BLOCKED_ESCAPE) && all(m, BLOCKED_SUPPORT) && none(v.opp_men, BLOCKED_SIDE) &&
                       none(v.opp_kings, BLOCKED_KING_RANGE)) {
                if (none(v.opp_men, BLOCKED_SECOND_BLOCKER)) {
                    value += rv.runaway_row6;
                    runaways++;
                } else {
                    total_adjustment += w[RUNAWAY_BLOCKED_27];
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
        value += through * rv.runaway_row5;
        runaways += through;
    }

    if (any(m, row_mask(4)))
        for (const Road &road : ROW_4_ROADS)
            if (roadopen(road, m, enemy, v.opp_kings))
                value += rv.runaway_row4;

    // Formations, after all rows; they do not count as runaways.
    if (any(m, BREAKTHROUGH_MEN))
        for (const Breakthrough &b : BREAKTHROUGHS) {
            if (!all(m, b.man) || !all(v.opp_men, b.opp_men) || !all(e, b.gap))
                continue;
            formation = true;
            loose_additions |= b.man;
            for (const Helper &helper : b.helpers)
                if (all(e, helper.empty) && all(m, helper.man))
                    value += rv.runaway_row5;
        }
    return {value, runaways, total_adjustment, formation, loose_additions};
}

} // namespace quor::evalbits
