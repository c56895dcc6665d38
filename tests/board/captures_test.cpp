#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/movegen.h"
#include "reference.h"

namespace quor {
namespace {

uint32_t sq(int number) {
    return 1u << squarebit(number);
}

constexpr int32_t BONUS = 0x40000000;

struct Expected {
    Move move;
    int32_t value;
};

TEST(Captures, Examples) {
    const struct {
        const char *name;
        Position position;
        std::vector<Expected> expected;
    } cases[] = {
        {"double jump through the centre",
         {sq(1), 0, sq(6) | sq(15), 0, BLACK},
         {{{0x00020008, 0, 0x00002040, 0}, 21}}},
        // Crowned on arrival: the new king does not go on over 27.
        {"crowning ends the sequence",
         {sq(22), 0, sq(26) | sq(27), 0, BLACK},
         {{{0x00400000, 0x20000000, 0x04000000, 0}, 13}}},
        // Round a ring of four, both ways: two equal entries, the king back on its square.
        {"king circles a ring",
         {0, sq(11), sq(15) | sq(16) | sq(23) | sq(24), 0, BLACK},
         {{{0, 0, 0x00303000, 0}, 42}, {{0, 0, 0x00303000, 0}, 42}}},
        // Men's first jumps come before kings' whatever the squares: the king on 4 (bit 0)
        // jumps 8 to 11, the man on 24 (bit 20) crowns on 31, and is listed first.
        {"men before kings",
         {sq(24), sq(4), sq(8) | sq(27), 0, BLACK},
         {{{sq(24), sq(31), sq(27), 0}, 13}, {{0, sq(4) | sq(11), sq(8), 0}, 12}}},
        {"white man crowns, king taken", {0, sq(6), sq(10), 0, WHITE}, {{{0, sq(6), sq(10), sq(1)}, 16}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoveList list;
        int32_t values[MAXMOVES] = {};
        const int n = generatecaptures(c.position, list, values, NO_RECOMMENDED_MOVE);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(list.moves[i] == c.expected[i].move) << "entry " << i;
            EXPECT_EQ(values[i], c.expected[i].value) << "entry " << i;
        }
        EXPECT_EQ(values[NO_RECOMMENDED_MOVE], BONUS);
    }
}

TEST(Captures, NoneWritesNothingButTheBonus) {
    const Position start{0x00000FFF, 0, 0xFFF00000, 0, BLACK};
    MoveList list;
    list.moves[0] = {1, 2, 3, 4};
    int32_t values[MAXMOVES];
    for (int32_t &v : values)
        v = 7;
    EXPECT_EQ(generatecaptures(start, list, values, 3), 0);
    EXPECT_TRUE(list.moves[0] == (Move{1, 2, 3, 4}));
    for (int i = 0; i < MAXMOVES; i++)
        EXPECT_EQ(values[i], i == 3 ? 7 + BONUS : 7) << i;
}

TEST(Captures, RecommendedBonusGoesToItsIndex) {
    const Position p{0, sq(11), sq(15) | sq(16) | sq(23) | sq(24), 0, BLACK};
    MoveList list;
    int32_t values[MAXMOVES] = {};
    ASSERT_EQ(generatecaptures(p, list, values, 1), 2);
    EXPECT_EQ(values[0], 42);
    EXPECT_EQ(values[1], 42 + BONUS);
}

// What a reference list holds that a capture walk can get wrong.
enum {
    MAN_MULTIPLE_JUMPS,
    KING_MULTIPLE_JUMPS,
    KINGS_TAKEN,
    CROWNED_ENDING,
    EQUAL_ROUTES,
    MIXED_LIST,
    COVERAGE_KINDS
};
constexpr const char *COVERAGE_NAMES[COVERAGE_KINDS] = {
    "a man's multiple jumps",
    "a king's multiple jumps",
    "kings taken",
    "a crowning that ends a sequence a king would go on with",
    "equal routes listed twice",
    "men's and kings' sequences in one list"};
// Lists of each kind the sample must hold; the rarest kinds come some forty times in it.
constexpr int COVERAGE_MIN_LISTS = 25;
struct Coverage {
    bool has[COVERAGE_KINDS] = {};
};

Coverage coverage(const Position &p, const std::vector<reference::Entry> &entries) {
    const bool black = p.side == BLACK;
    Coverage c;
    bool man_moves = false, king_moves = false;
    for (size_t i = 0; i < entries.size(); i++) {
        const Move &m = entries[i].move;
        const uint32_t own_men = black ? m.bm : m.wm, own_kings = black ? m.bk : m.wk;
        const uint32_t taken_men = black ? m.wm : m.bm, taken_kings = black ? m.wk : m.bk;
        const bool man = own_men != 0;
        const bool multiple = popcount(taken_men | taken_kings) > 1;
        c.has[MAN_MULTIPLE_JUMPS] |= man && multiple;
        c.has[KING_MULTIPLE_JUMPS] |= !man && multiple;
        c.has[KINGS_TAKEN] |= taken_kings != 0;
        man_moves |= man;
        king_moves |= !man;
        if (man && own_kings != 0) {
            // Would the new king have a jump in the position the move leaves?
            Position after = p;
            makemove(after, m);
            const uint32_t opp = black ? after.wm | after.wk : after.bm | after.bk;
            c.has[CROWNED_ENDING] |= board::hascapture(own_kings, own_kings, opp, ~occupied(after));
        }
        for (size_t j = 0; j < i; j++)
            c.has[EQUAL_ROUTES] |= entries[j].move == m;
    }
    c.has[MIXED_LIST] = man_moves && king_moves;
    return c;
}

// The position with the mover's men made kings.
Position kingsonly(Position p) {
    if (p.side == BLACK)
        p.bk |= std::exchange(p.bm, 0);
    else
        p.wk |= std::exchange(p.wm, 0);
    return p;
}

// The bitboard generator against the coordinate one: same moves, same order, same values,
// and cancapture exactly when there is a capture.
TEST(Captures, AgreeWithReferenceOnRandomPositions) {
    std::mt19937 rng(2024);
    int with_captures = 0;
    int lists_with[COVERAGE_KINDS] = {};
    // Every third board gives the mover kings alone: equal routes need a king among many
    // pieces, which mixed boards rarely give.
    for (int trial = 0; trial < 30000; trial++) {
        const Position p = trial % 3 == 2 ? kingsonly(reference::randomposition(rng, 1 + trial % 10))
                                          : reference::randomposition(rng, 1 + trial % 10);
        const std::vector<reference::Entry> expected = reference::captures(p);
        MoveList list;
        int32_t values[MAXMOVES] = {};
        const int n = generatecaptures(p, list, values, 0);
        ASSERT_EQ(n, static_cast<int>(std::min<size_t>(expected.size(), MOVELIST_BOUND)));
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(list.moves[i] == expected[i].move) << "trial " << trial << " entry " << i;
            ASSERT_EQ(values[i] - (i == 0 ? BONUS : 0), expected[i].value)
                << "trial " << trial << " entry " << i;
        }
        ASSERT_EQ(cancapture(p), n > 0 ? 1 : 0) << "trial " << trial;
        // The unvalued list and the bare count of the counting perft say the same.
        Move bare[MAXMOVES];
        ASSERT_EQ(board::capturemoves(p, bare), n) << "trial " << trial;
        for (int i = 0; i < n; i++)
            ASSERT_TRUE(bare[i] == list.moves[i]) << "trial " << trial << " entry " << i;
        ASSERT_EQ(board::capturecount(p), n) << "trial " << trial;
        with_captures += n > 0;
        const Coverage seen = coverage(p, expected);
        for (int k = 0; k < COVERAGE_KINDS; k++)
            lists_with[k] += seen.has[k];
    }
    // The sample really exercises captures, and every kind of sequence the walk must order.
    EXPECT_GT(with_captures, 5000);
    for (int k = 0; k < COVERAGE_KINDS; k++)
        EXPECT_GE(lists_with[k], COVERAGE_MIN_LISTS) << COVERAGE_NAMES[k];
}

// The half-turn with colours exchanged maps every capture to one of the mirrored position,
// value included. The order differs (groups and bit order run the other way).
TEST(Captures, MirrorCorrespondsOneToOne) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 5000; trial++) {
        const Position p = reference::randomposition(rng, 1 + trial % 10);
        const Position q = reference::mirror(p);
        MoveList a, b;
        int32_t va[MAXMOVES] = {}, vb[MAXMOVES] = {};
        const int na = generatecaptures(p, a, va, NO_RECOMMENDED_MOVE);
        const int nb = generatecaptures(q, b, vb, NO_RECOMMENDED_MOVE);
        ASSERT_EQ(na, nb) << "trial " << trial;
        if (na >= MOVELIST_BOUND)
            continue; // truncated lists keep different prefixes
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int32_t>> sa, sb;
        for (int i = 0; i < na; i++) {
            sa.push_back(
                std::tuple_cat(reference::key(reference::mirror(a.moves[i])), std::make_tuple(va[i])));
            sb.push_back(std::tuple_cat(reference::key(b.moves[i]), std::make_tuple(vb[i])));
        }
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        ASSERT_EQ(sa, sb) << "trial " << trial;
        ASSERT_EQ(cancapture(p), cancapture(q));
    }
}

// Lists bigger than the 28 entries a game position needs exist: kings give long capture
// trees. The capture list holds MOVELIST_BOUND entries and never writes past the list.
struct GuardedList {
    MoveList list;
    Move guard;
};
constexpr Move GUARD{0xDEADBEEF, 1, 2, 3};

TEST(Captures, ManySequencesFitAndHostBoardsStopAtTheBound) {
    const struct {
        const char *name;
        Position position;
        size_t sequences;
    } cases[] = {
        // The largest counts a search over king positions found, one king and twelve.
        {"one king, sixteen routes", {0, 0x00000400, 0x60600020, 0x00117050, BLACK}, 16},
        {"two kings", {0, 0x00040400, 0xa0105010, 0x0060a060, BLACK}, 32},
        {"twelve kings", {0, 0xcb000180, 0x00d04000, 0x0020b070, BLACK}, 34},
        {"twelve kings, mirrored", reference::mirror({0, 0xcb000180, 0x00d04000, 0x0020b070, BLACK}), 34},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reference::captures(c.position).size(), c.sequences);
        GuardedList g;
        g.guard = GUARD;
        int32_t values[MAXMOVES] = {};
        EXPECT_EQ(generatecaptures(c.position, g.list, values, NO_RECOMMENDED_MOVE),
                  static_cast<int>(c.sequences));
        EXPECT_TRUE(g.guard == GUARD);
    }
    // A host may hand in boards that put two pieces on one square; a piece that is both a man
    // and a king can then be jumped twice. The list still stops at its bound.
    const Position overlapping[] = {
        {0, 0x000F000F, 0x00F0F0F0, 0x00F0F0F0, BLACK},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, WHITE},
        {0x0F000000, 0x0F000000, 0, 0x0000F0F0 | 0x00F00000, WHITE},
    };
    for (const Position &p : overlapping) {
        GuardedList g;
        g.guard = GUARD;
        int32_t values[MAXMOVES] = {};
        const int n = generatecaptures(p, g.list, values, NO_RECOMMENDED_MOVE);
        EXPECT_LE(n, MOVELIST_BOUND);
        EXPECT_TRUE(g.guard == GUARD);
    }
}

} // namespace
} // namespace quor
