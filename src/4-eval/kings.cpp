// The terms of positions with kings (King and King-Man) and, without kings, Compensation.
// Each half is written for Black on a side view; White's half is the same code on the
// half-turned board.
#include <algorithm>
#include <array>

#include "eval/positional.h"

namespace quor::evalbits {

namespace {

constexpr uint32_t INTERIOR = ~EDGE;
constexpr uint32_t ROWS_4_TO_7 = 0xFFFF0000u;
// The opponent's home corner, where our kings are easily shut in.
constexpr uint32_t FAR_CORNER = squares({24, 27, 28, 29, 30, 31});
constexpr int KING_MOBILITY_CAP = KING_MOBILITY_ENTRIES - 1;
constexpr int REGION_STEPS = 2;
constexpr int WATCH_PIECES_MAX = 10;
// The pieces up to which the King-Man rules of kings against men count.
constexpr int KING_MAN_PIECES_MAX = 2 * w[KING_MAN_HALF_PIECES];

int placement(uint32_t kings) {
    int value = 0;
    for (uint32_t k = kings; k != 0; k &= k - 1)
        value += eval_tables.king_square_table[lowestbit(k)];
    return value;
}

// Corner patterns: enemy kings caught in our home corner by our men. Each names the king's
// square(s), the men that hold it and the squares that must be empty.
//
// 1: the king in the double corner behind our man on 1.
constexpr uint32_t CORNER_1_KING = square(0);
constexpr uint32_t CORNER_1_MAN = square(1);
constexpr uint32_t CORNER_1_EMPTY = square(8);
// 2: a king on 0 or 4 behind a man of either colour on 8 and our men on 1 and 5. The two
// squares are one trap: one king is counted whichever of them it stands on.
constexpr uint32_t CORNER_2_KINGS = squares({0, 4});
constexpr uint32_t CORNER_2_BLOCKER = square(8);
constexpr uint32_t CORNER_2_MEN = squares({1, 5});
constexpr uint32_t CORNER_2_EMPTY = square(12);
// 3 and 4 (seen from the other side): kings shut in by our back men, without a value.
constexpr uint32_t CORNER_3_KING = square(2);
constexpr uint32_t CORNER_3_MEN = squares({1, 3});
constexpr uint32_t CORNER_3_EMPTY = square(10);
constexpr uint32_t CORNER_4_KING = square(1);
constexpr uint32_t CORNER_4_MEN = squares({0, 2});
constexpr uint32_t CORNER_4_EMPTY = square(9);
constexpr uint32_t CORNER_4_OTHER_MEN = squares({4, 8});
// 7: the king on 3 behind our men on 2 and 7.
constexpr uint32_t CORNER_7_KING = square(3);
constexpr uint32_t CORNER_7_MEN = squares({2, 7});
// 8 and 9: the enemy man on 8 against our man on 1, with our king close by.
constexpr uint32_t CORNER_8_OPP_MAN = square(8);
constexpr uint32_t CORNER_8_MAN = square(1);
constexpr uint32_t CORNER_8_CAUGHT_KING = square(0);
constexpr uint32_t CORNER_8_GUARD_KING = square(9);
constexpr uint32_t CORNER_8_OPP_SUPPORT = square(16);
constexpr uint32_t CORNER_8_KINGS = squares({0, 4, 9});
constexpr uint32_t CORNER_8_WATCH = squares({12, 13, 17, 18});
constexpr uint32_t CORNER_8_OPP_MAN_BEHIND = square(4);
// 10 and 11: our man on 2 with 7 open to the enemy, and our king on 14.
constexpr uint32_t CORNER_10_MAN = square(2);
constexpr uint32_t CORNER_10_OPEN = square(7);
constexpr uint32_t CORNER_10_KINGS = squares({3, 7});
constexpr uint32_t CORNER_10_OPP_MAN = square(7);
constexpr uint32_t CORNER_10_GUARD_KING = square(14);
constexpr uint32_t CORNER_10_RELIEF = square(15);

// Tests the opponent's free kings and catches them. Steps in the engine's order: within one
// colour an earlier catch can keep a later pattern from seeing its king.
template <bool TURNED>
int cornerhalf(const SideView &v, ViewedFree<TURNED> opp) {
    const uint32_t m = v.men;
    const uint32_t e = v.empty;
    const auto freeking = [&opp](uint32_t set) { return opp.any(set); };
    int value = 0;

    if (freeking(CORNER_1_KING) && all(m, CORNER_1_MAN) && all(e, CORNER_1_EMPTY)) {
        value += w[CORNER_1];
        opp.catchkings(CORNER_1_KING);
    }
    if (freeking(CORNER_2_KINGS) && any(m | v.opp_men, CORNER_2_BLOCKER) && all(m, CORNER_2_MEN) &&
        all(e, CORNER_2_EMPTY)) {
        value += w[CORNER_2];
        opp.catchone(CORNER_2_KINGS);
    }
    if (freeking(CORNER_3_KING) && all(m, CORNER_3_MEN) && all(e, CORNER_3_EMPTY))
        opp.catchkings(CORNER_3_KING);
    if (freeking(CORNER_4_KING) &&
        ((all(m, CORNER_4_MEN) && all(e, CORNER_4_EMPTY)) || all(m, CORNER_4_OTHER_MEN)))
        opp.catchkings(CORNER_4_KING);
    if (freeking(CORNER_7_KING) && all(m, CORNER_7_MEN)) {
        value += w[CORNER_7];
        opp.catchkings(CORNER_7_KING);
    }
    if (all(v.opp_men, CORNER_8_OPP_MAN) && all(m, CORNER_8_MAN)) {
        if (freeking(CORNER_8_CAUGHT_KING) && any(v.kings, CORNER_8_GUARD_KING) &&
            all(v.opp_men, CORNER_8_OPP_SUPPORT)) {
            value += w[CORNER_8_9_CAUGHT];
            opp.catchkings(CORNER_8_CAUGHT_KING);
        }
        if (v.opp_king_count == 1 && freeking(CORNER_8_KINGS) && any(v.kings, CORNER_8_WATCH)) {
            value += w[CORNER_8_9];
            opp.catchkings(CORNER_8_KINGS);
        }
        if (v.opp_king_count == 0 && all(v.opp_men, CORNER_8_OPP_MAN_BEHIND) && any(v.kings, CORNER_8_WATCH))
            value += w[CORNER_8_9];
    }
    if (all(m, CORNER_10_MAN) && none(m, CORNER_10_OPEN)) {
        const bool held = any(v.kings, CORNER_10_GUARD_KING) && none(v.opp_men, CORNER_10_RELIEF);
        if (v.opp_king_count == 1 && freeking(CORNER_10_KINGS) && held) {
            value += w[CORNER_10_11];
            opp.catchkings(CORNER_10_KINGS);
        }
        if (v.opp_king_count == 0 && all(v.opp_men, CORNER_10_OPP_MAN) && held)
            value += w[CORNER_10_11];
    }
    return value;
}

// One step from each single square, looked up rather than shifted for every king; the entry
// past the last square, all empty, stands for no king at all.
struct Steps {
    uint32_t king, upleft, upright, downleft, downright, all;
};
constexpr int NO_KING = 32;
constexpr std::array<Steps, NO_KING + 1> STEPS = [] {
    std::array<Steps, NO_KING + 1> steps{};
    for (int k = 0; k < NO_KING; k++) {
        const uint32_t s = square(k);
        steps[k] = {s, upleft(s), upright(s), downleft(s), downright(s), neighbours(s)};
    }
    return steps;
}();

// What kingregion needs of the two sides' views, whichever of their kings it walks from, both
// sides side by side (Black's view in the low half of each set, White's in the high half). A
// square is dangerous when an enemy piece stands next to it and the square beyond, on the same
// diagonal, is open to land on; the king's own square counts as open, as it leaves it. The
// danger met with the empty squares alone is the same for every king, so it is found once.
struct RegionGround {
    SetPair jumpers_downright, jumpers_downleft; // enemy men capture only downwards
    SetPair kings_upright, kings_upleft;
    SetPair threatened; // next to an enemy piece with an empty square beyond
    SetPair dangerous;  // the empty squares among them, off the rim
    SetPair walkable;   // empty squares and our kings' squares
    SetPair empty, opp_men;
    SetPair prey_upright, prey_upleft; // where an enemy man can be jumped from below
};

RegionGround regionground(const SideView &black, const SideView &white) {
    RegionGround g;
    const SetPair opp_kings = pairof(black.opp_kings, white.opp_kings);
    g.opp_men = pairof(black.opp_men, white.opp_men);
    g.empty = pairof(black.empty, white.empty);
    const SetPair jumpers = g.opp_men | opp_kings;
    const SetPair e = g.empty;
    g.jumpers_downright = downright(jumpers);
    g.jumpers_downleft = downleft(jumpers);
    g.kings_upright = upright(opp_kings);
    g.kings_upleft = upleft(opp_kings);
    g.threatened = (g.jumpers_downright & upleft(e)) | (g.jumpers_downleft & upright(e)) |
                   (g.kings_upright & downleft(e)) | (g.kings_upleft & downright(e));
    g.dangerous = e & both(INTERIOR) & g.threatened;
    g.walkable = e | pairof(black.kings, white.kings);
    g.prey_upright = upright(e);
    g.prey_upleft = upleft(e);
    return g;
}

// The squares a king can reach in a few steps without being captured: empty squares and our
// kings' squares, less those where an enemy piece could jump it, grown twice, with the enemy
// men it could itself jump downwards. One king of each side at once, on black_king of Black's
// view and white_king of White's; a side without one (NO_KING) gets an empty region.
SetPair kingregions(int black_king, int white_king, const RegionGround &g) {
    const Steps &b = STEPS[black_king];
    const Steps &w = STEPS[white_king];
    const SetPair king = pairof(b.king, w.king);
    // What the king's own square adds: the squares next to it that it opens as a landing
    // square (none of them is the king's), and the king's square itself when threatened.
    const SetPair beyond_king =
        (g.jumpers_downright & pairof(b.upleft, w.upleft)) | (g.jumpers_downleft & pairof(b.upright, w.upright)) |
        (g.kings_upright & pairof(b.downleft, w.downleft)) | (g.kings_upleft & pairof(b.downright, w.downright));
    const SetPair dangerous =
        g.dangerous | ((g.empty & beyond_king) & both(INTERIOR)) | (king & both(INTERIOR) & g.threatened);
    const SetPair allowed = (g.walkable | king) & ~dangerous;
    SetPair region = (king | pairof(b.all, w.all)) & allowed;
    // The two downward steps serve the prey and, joined, the step down.
    for (int step = 0; step < REGION_STEPS; step++) {
        const SetPair region_downleft = downleft(region), region_downright = downright(region);
        const SetPair prey = g.opp_men & ((region_downleft & g.prey_upright) | (region_downright & g.prey_upleft));
        region = ((region | up(region) | region_downleft | region_downright) & allowed) | prey;
    }
    return region;
}

int regionvalue(uint32_t region) {
    return eval_tables.king_mobility_table[std::min(popcount(region), KING_MOBILITY_CAP)] -
           w[KING_REGION_OFF_CENTRE] * none(region, CENTRE);
}

// Black's free kings' mobility less White's (white_free in White's view), a king of each side
// walked at once.
int mobility(const SideView &black, const SideView &white, uint32_t black_free, uint32_t white_free) {
    if ((black_free | white_free) == 0)
        return 0;
    const RegionGround ground = regionground(black, white);
    int value = 0;
    for (uint32_t b = black_free, w = white_free; (b | w) != 0; b &= b - 1, w &= w - 1) {
        const SetPair regions = kingregions(b != 0 ? lowestbit(b) : NO_KING, w != 0 ? lowestbit(w) : NO_KING, ground);
        if (b != 0)
            value += regionvalue(blackhalf(regions));
        if (w != 0)
            value -= regionvalue(whitehalf(regions));
    }
    return value;
}

int centrehalf(const SideView &v, const FreeSide &own, const FreeSide &opp) {
    if (any(v.kings, CENTRE) && none(v.opp_kings, CENTRE) && own.count >= opp.count)
        return w[KING_CENTRE];
    return 0;
}

// Only we have free kings and the opponent has no runaway: our kings can go hunting.
int onlyfreehalf(const SideView &v, const FreeSide &own, const FreeSide &opp, int opp_runaways) {
    if (own.count <= 0 || opp.count != 0 || opp_runaways != 0)
        return 0;
    int value = eval_tables.back_rank_guard_black[backrankbyte(v)] + w[ONLY_FREE_KINGS];
    if (any(v.kings, ~FAR_CORNER))
        value += w[ONLY_FREE_KINGS_OUT];
    return value;
}

// Four enemy men on 19, 22, 23, 27 held by our king on 26 and our man on 15.
constexpr uint32_t KING_MAN_FORMATION_OPP_MEN = squares({19, 22, 23, 27});
constexpr uint32_t KING_MAN_FORMATION_KING = square(26);
constexpr uint32_t KING_MAN_FORMATION_MAN = square(15);

// The King-Man rules that count squares, for both sides at once (Black's view in the low half
// of each set, White's in the high half): our kings behind two enemy men on one diagonal, the
// farther of them off the side columns, and the enemy's loose men next to our kings and one
// square further. opp_loose holds each side's opponent's loose men in that side's view.
int kingmanshapes(const SideView &black, const SideView &white, SetPair opp_loose) {
    const SetPair kings = pairof(black.kings, white.kings);
    const SetPair opp_men = pairof(black.opp_men, white.opp_men);
    const SetPair far = opp_men & both(~SIDE_COLUMNS);
    const SetPair behind_left = opp_men & upright(far);
    const SetPair behind_right = opp_men & upleft(far);
    const SetPair rear = kings & both(ROWS_4_TO_7) & (upright(behind_left) | upleft(behind_right));
    const SetPair adjacent = up(kings) | down(kings);
    const SetPair near = (up(adjacent) | down(adjacent)) & ~adjacent;
    const SetPair loose_adjacent = opp_loose & adjacent, loose_near = opp_loose & near;
    const SetPair rear_edge = rear & both(EDGE);
    const auto half = [&](uint32_t (*of)(SetPair)) {
        return w[REAR_KING] * popcount(of(rear)) - w[REAR_KING_EDGE] * popcount(of(rear_edge)) +
               w[LOOSE_ADJACENT_KING] * popcount(of(loose_adjacent)) + w[LOOSE_NEAR_KING] * popcount(of(loose_near));
    };
    return half(blackhalf) - half(whitehalf);
}

// An enemy man next to the side of the board that our king on the given square watches:
// the man, and the squares that must be free for the watch to hold.
struct Watch {
    int king;
    uint32_t men[2];
    uint32_t free[2];
};
constexpr Watch WATCHES[] = {
    {9, {square(8), square(16)}, {squares({4, 0}), square(12)}},
    {14, {square(15), square(23)}, {squares({11, 7}), square(19)}},
    {17, {square(16), square(24)}, {squares({12, 8}), square(20)}},
    {22, {square(23), square(31)}, {squares({19, 15}), square(27)}},
};

int watchhalf(const SideView &v) {
    // A square counts as free when empty or held by an enemy man on a side column.
    const uint32_t free = v.empty | (v.opp_men & SIDE_COLUMNS);
    int value = 0;
    for (const Watch &watch : WATCHES) {
        if (none(v.kings, square(watch.king)))
            continue;
        int watched = 0;
        for (int i = 0; i < 2; i++)
            if (any(v.opp_men, watch.men[i]) && all(free, watch.free[i]))
                watched++;
        if (watched == 2)
            value += w[WATCH_TWO];
        else if (watched == 1)
            value += w[WATCH_ONE];
    }
    return value;
}

// King-Man less the rules kingmanshapes counts for both sides.
int kingmanhalf(const SideView &v, int pieces, bool opp_formation, const FreeSide &own, const FreeSide &opp) {
    int value = 0;
    if (pieces <= KING_MAN_PIECES_MAX && all(v.opp_men, KING_MAN_FORMATION_OPP_MEN) &&
        all(v.kings, KING_MAN_FORMATION_KING) && all(v.men, KING_MAN_FORMATION_MAN))
        value += w[KING_MAN_FORMATION];
    if (opp_formation) {
        if (own.count > opp.count)
            value += w[FORMATION_MORE_KINGS];
        else if (own.count == opp.count)
            value += w[FORMATION_EQUAL_KINGS];
    }
    if (pieces <= WATCH_PIECES_MAX && own.count >= opp.count)
        value += watchhalf(v);
    return value;
}

} // namespace

KingTerms kingterms(const PositionalState &state, FreeKings &free_kings) {
    const SideView &black = state.views[BLACK_HALF];
    const SideView &white = state.views[WHITE_HALF];
    // Free kings on the real board, which is also Black's view.
    FreeSide black_free = {free_kings.black_count, free_kings.black_kings};
    FreeSide white_free = {free_kings.white_count, free_kings.white_kings};

    // Placement.
    int king = placement(black.kings) - placement(white.kings);

    // Corner patterns; each side's half catches the other side's kings.
    king += cornerhalf(black, ViewedFree<false>{white_free});
    king -= cornerhalf(white, ViewedFree<true>{black_free});

    // Mobility of the kings still free.
    // What the black view's rules need of White's free kings and of each side's loose men, in
    // the other orientation, turned at once.
    const TurnedSets turned = turnedsets(white_free.kings, state.loose[WHITE_HALF], state.loose[BLACK_HALF], 0);
    king += mobility(black, white, black_free.kings, turned.a);

    // The centre and the free-kings-only rules look at the free counts only.
    king += centrehalf(black, black_free, white_free) - centrehalf(white, white_free, black_free);
    king += onlyfreehalf(black, black_free, white_free, state.runaways[WHITE_HALF]) -
            onlyfreehalf(white, white_free, black_free, state.runaways[BLACK_HALF]);

    int king_man = kingmanhalf(black, state.pieces, state.formation[WHITE_HALF], black_free, white_free) -
                   kingmanhalf(white, state.pieces, state.formation[BLACK_HALF], white_free, black_free);
    if (state.pieces <= KING_MAN_PIECES_MAX)
        king_man += kingmanshapes(black, white, pairof(turned.b, turned.c));

    free_kings = {black_free.count, white_free.count, black_free.kings, white_free.kings};
    return {king, king_man};
}

namespace {

constexpr int LONE_RUNAWAY_MEN_MAX = 7;
constexpr int MAN_DOWN_MEN_MIN = 13;

int compensationhalf(const SideView &v, int men, int own_runaways, int opp_runaways, int runaway) {
    // Both rules need men of ours running through; most positions have none.
    if (own_runaways <= 0 && runaway <= 0)
        return 0;
    const bool guarded = eval_tables.back_rank_guard_black[backrankbyte(v)] != 0;
    int value = 0;
    // Equal men, and only we have men running through while our back rank holds.
    if (v.men_count == v.opp_men_count && v.men_count <= LONE_RUNAWAY_MEN_MAX && own_runaways > 0 &&
        opp_runaways == 0 && guarded)
        value += w[LONE_RUNAWAYS];
    // A man down, but ahead in the race to crown with the back rank held.
    if (v.men_count == v.opp_men_count - 1 && men >= MAN_DOWN_MEN_MIN && guarded && runaway > 0)
        value += w[MAN_DOWN_RUNAWAY];
    return value;
}

} // namespace

int compensationterm(const PositionalState &state) {
    const int black_runaways = state.runaways[BLACK_HALF];
    const int white_runaways = state.runaways[WHITE_HALF];
    return compensationhalf(state.views[BLACK_HALF], state.men, black_runaways, white_runaways, state.runaway) -
           compensationhalf(state.views[WHITE_HALF], state.men, white_runaways, black_runaways, -state.runaway);
}

} // namespace quor::evalbits
