// The evaluation entry: the database probe, material, the kings shut in at the corners, the
// back rank and the positional terms, cheapest first, with two early exits when the running
// sum is already far from the caller's bound. Also the value of a won database position.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdint>

#include "db/database.h"
#include "eval/evaltables.h"
#include "eval/sideview.h"

namespace quor {

namespace {

using namespace evalbits;

// The exits are deliberately lopsided: one point more room above the bound than below.
constexpr int MATERIAL_EXIT_ABOVE = 201;
constexpr int MATERIAL_EXIT_BELOW = 200;
constexpr int BACK_RANK_EXIT_ABOVE = 101;
constexpr int BACK_RANK_EXIT_BELOW = 100;

// e / 2 and e / 4, rounded toward zero as the division is, written as shifts: a profile that
// finds the evaluation less hot than the move generators builds it for size, and a division
// built for size is a divide instruction, slow on every exit.
constexpr int half(int e) {
    return (e - (e >> 31)) >> 1;
}
constexpr int quarter(int e) {
    return (e + ((e >> 31) & 3)) >> 2;
}
static_assert([] {
    for (int e = -100000; e <= 100000; e++)
        if (half(e) != e / 2 || quarter(e) != e / 4)
            return false;
    for (const int e : {INT32_MIN + 3, INT32_MAX - 3, INT32_MAX})
        if (half(e) != e / 2 || quarter(e) != e / 4)
            return false;
    return true;
}());

constexpr bool outsidewindow(int e, int bound, int above, int below) {
    return half(e) > bound + above || half(e) < bound - below;
}

// The search sees half of the internal scale, made even, and never a value in the decisive
// band: a host's board with many more pieces than a game has would otherwise pass it. The
// band is tested by one branch, never taken in a game, rather than a minimum and a maximum
// on the critical path.
constexpr int finalvalue(int e) {
    const int value = 2 * quarter(e);
    if (static_cast<unsigned>(value + EVAL_LIMIT) > 2u * EVAL_LIMIT) [[unlikely]]
        return value > 0 ? EVAL_LIMIT : -EVAL_LIMIT;
    return value;
}
static_assert([] {
    for (int e = -20000; e <= 20000; e++)
        if (finalvalue(e) != std::clamp(2 * (e / 4), -EVAL_LIMIT, EVAL_LIMIT))
            return false;
    return true;
}());

// --- Won positions -------------------------------------------------------------------------

constexpr int WIN_BASE = 1200;
constexpr int WIN_OWN_MAN = 100;
constexpr int WIN_OWN_KING = 140;
constexpr int WIN_ENEMY_PIECE = 300;
constexpr uint32_t ROWS_1_2 = 0x00000FF0u;
constexpr uint32_t ROWS_3_4 = 0x000FF000u;
constexpr uint32_t ROWS_5_6 = 0x0FF00000u;
constexpr int CONE_KING_PENALTY = 10;
constexpr int NEAR_CONE_KING_PENALTY = 3;
constexpr int NEAR_CONE_STEPS = 3;

// Written for the winning side as Black: own pieces move up the board.
int winvaluehalf(const SideView &v) {
    int value = WIN_BASE + WIN_OWN_MAN * v.men_count + WIN_OWN_KING * v.king_count -
                WIN_ENEMY_PIECE * (v.opp_men_count + v.opp_king_count);
    // Our kings in the centre, theirs pushed to the rim.
    value += popcount(v.kings & CENTRE) + popcount(v.opp_kings & EDGE);
    // Our men should run on; with equal numbers their men should not.
    if (v.men_count > 0)
        value += 2 * (popcount(v.men & ROWS_1_2) + 3 * popcount(v.men & ROWS_3_4) +
                      5 * popcount(v.men & ROWS_5_6));
    const int own_pieces = v.men_count + v.king_count;
    const int opp_pieces = v.opp_men_count + v.opp_king_count;
    if (own_pieces == opp_pieces && v.opp_men_count > 0)
        value += 2 * (5 * popcount(v.opp_men & ROWS_1_2) + 3 * popcount(v.opp_men & ROWS_3_4) +
                      popcount(v.opp_men & ROWS_5_6));
    // A single man one piece up wins only if it gets through: enemy kings in its way, and
    // those close to them, make that harder.
    if (v.men_count == 1 && own_pieces == opp_pieces + 1) {
        const uint32_t cone = up(v.men) | up(up(v.men));
        uint32_t near = v.opp_kings & cone;
        value -= CONE_KING_PENALTY * popcount(near);
        for (int step = 0; step < NEAR_CONE_STEPS; step++)
            near |= neighbours(near);
        value -= NEAR_CONE_KING_PENALTY * popcount(v.opp_kings & near);
    }
    return value;
}

// --- Kings shut in at the corners ----------------------------------------------------------

// A trap in our home corner for an enemy king: the king's square, the men of both sides that
// shut it in, and its value for us.
struct Trap {
    uint32_t king;
    uint32_t opp_men;
    uint32_t men;
    int value;
};

// Patterns 1, 2 and 4: a king walled in by its own men in front of ours.
constexpr Trap TRAP_ON_2 = {square(2), squares({5, 6, 10}), squares({1, 3}), 460};
constexpr Trap TRAP_ON_1 = {square(1), squares({4, 5, 9}), squares({0, 2}), 460};
constexpr Trap TRAP_ON_4 = {square(4), square(9), square(1), 200};
// Pattern 3: the king in the double corner behind our man on 1, walled in by two of its men
// or, worth less, by one.
constexpr uint32_t TRAP_ON_0_KING = square(0);
constexpr uint32_t TRAP_ON_0_MAN = square(1);
constexpr uint32_t TRAP_ON_0_WALL = squares({4, 8});
constexpr uint32_t TRAP_ON_0_SHORT_WALL = square(9);
constexpr int TRAP_ON_0_VALUE = 400;
constexpr int TRAP_ON_0_SHORT_VALUE = 200;
// Pattern 5: our man on 2 holds a block of enemy pieces; every king in it is stuck.
constexpr uint32_t BLOCK_MAN = square(2);
constexpr uint32_t BLOCK_PIECES = squares({3, 6, 7, 11});
constexpr uint32_t BLOCK_KINGS = squares({3, 7});
constexpr int BLOCK_VALUE = 600;
// Pattern 6: the king on 3 behind its man on 7 and our man on 2, held by our king on 10, or
// by less when 11 is open and no enemy man on 15 can free it.
constexpr uint32_t HELD_KING = square(3);
constexpr uint32_t HELD_OPP_MAN = square(7);
constexpr uint32_t HELD_GUARD_KING = square(10);
constexpr uint32_t HELD_OPEN = square(11);
constexpr uint32_t HELD_RELIEF = square(15);
constexpr int HELD_BY_KING_VALUE = 200;
constexpr int HELD_OPEN_VALUE = 60;

// The enemy kings trapped in our home corner (Black's view: the enemy is White).
template <bool TURNED>
int traphalf(const SideView &v, ViewedFree<TURNED> opp) {
    const uint32_t enemy = v.opp_men | v.opp_kings;
    int value = 0;
    const auto trap = [&](const Trap &t) {
        if (any(v.opp_kings, t.king) && all(v.opp_men, t.opp_men) && all(v.men, t.men)) {
            value += t.value;
            opp.catchkings(t.king);
        }
    };
    trap(TRAP_ON_2);
    trap(TRAP_ON_1);
    if (any(v.opp_kings, TRAP_ON_0_KING) && all(v.men, TRAP_ON_0_MAN)) {
        if (all(v.opp_men, TRAP_ON_0_WALL)) {
            value += TRAP_ON_0_VALUE;
            opp.catchkings(TRAP_ON_0_KING);
        } else if (all(v.opp_men, TRAP_ON_0_SHORT_WALL)) {
            value += TRAP_ON_0_SHORT_VALUE;
            opp.catchkings(TRAP_ON_0_KING);
        }
    }
    trap(TRAP_ON_4);
    if (all(v.men, BLOCK_MAN) && all(enemy, BLOCK_PIECES)) {
        value += BLOCK_VALUE;
        opp.catchkings(BLOCK_KINGS);
    } else if (all(v.men, BLOCK_MAN) && any(v.opp_kings, HELD_KING) && all(v.opp_men, HELD_OPP_MAN)) {
        if (any(v.kings, HELD_GUARD_KING)) {
            value += HELD_BY_KING_VALUE;
            opp.catchkings(HELD_KING);
        } else if (all(v.empty, HELD_OPEN) && none(v.opp_men, HELD_RELIEF)) {
            value += HELD_OPEN_VALUE;
            opp.catchkings(HELD_KING);
        }
    }
    return value;
}

// Where an enemy king must stand for any trap to be possible: Black's home corner for a
// white king, White's for a black king.
constexpr uint32_t WHITE_KING_TRAP_SQUARES = squares({0, 1, 2, 3, 4, 7});
constexpr uint32_t BLACK_KING_TRAP_SQUARES = squares({24, 27, 28, 29, 30, 31});
static_assert(WHITE_KING_TRAP_SQUARES == 0x9Fu && BLACK_KING_TRAP_SQUARES == 0xF9000000u);

} // namespace

int selftrap(const Position &position, const MaterialCount &counts, FreeKings &free_kings) {
    free_kings = {counts.bk, counts.wk, position.bk, position.wk};
    if (none(position.wk, WHITE_KING_TRAP_SQUARES) && none(position.bk, BLACK_KING_TRAP_SQUARES))
        return 0;

    const SideView black = blackview(position, counts);
    const SideView white = whiteview(position, counts);
    FreeSide white_free = {free_kings.white_count, free_kings.white_kings};
    FreeSide black_free = {free_kings.black_count, free_kings.black_kings};
    const int value =
        traphalf(black, ViewedFree<false>{white_free}) - traphalf(white, ViewedFree<true>{black_free});
    free_kings = {black_free.count, white_free.count, black_free.kings, white_free.kings};
    return forsidetomove(value, position);
}

int winvalue(Position &position, const MaterialCount &counts) {
    return winvaluehalf(position.side == WHITE ? whiteview(position, counts) : blackview(position, counts));
}

int evaluate(Position &position, const MaterialCount &counts, int bound, int capture_pending,
             int database_pieces) {
    // An exact database result beats every heuristic.
    if (capture_pending == 0 && counts.bm + counts.bk + counts.wm + counts.wk <= database_pieces) {
        const int result = dblookup(position, 1, counts);
        if (result == DB_DRAW)
            return 0;
        if (result == DB_WIN)
            return winvalue(position, counts);
        if (result == DB_LOSS) {
            position.side ^= SIDE_FLIP;
            const int v = winvalue(position, counts);
            position.side ^= SIDE_FLIP;
            return -v;
        }
    }

    // Material, the one lookup most calls need.
    int e = forsidetomove(materialvalue(counts), position);
    if (outsidewindow(e, bound, MATERIAL_EXIT_ABOVE, MATERIAL_EXIT_BELOW))
        return finalvalue(e);

    // Trapped kings and the back rank.
    FreeKings free_kings;
    e += selftrap(position, counts, free_kings);
    const EvalTables &t = eval_tables;
    e += forsidetomove(t.back_rank_value_black[position.bm & 0xFFu] - t.back_rank_value_white[position.wm >> 24],
                       position);
    if (outsidewindow(e, bound, BACK_RANK_EXIT_ABOVE, BACK_RANK_EXIT_BELOW))
        return finalvalue(e);

    // The positional terms; balanced endings count half.
    int32_t halve = 0;
    e += positionalvalue(position, counts, free_kings, halve);
    if (halve == 1)
        e = half(e);
    return finalvalue(e);
}

} // namespace quor
