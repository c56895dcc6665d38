// evaluate, its lazy exits and rounding, the trapped-king term, the value of won positions,
// and the colour-mirror symmetry of the whole evaluation over many positions.
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "board/movegen.h"
#include "eval/evaltables.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

class EvaluateTest : public ::testing::Test {
  protected:
    void SetUp() override { initeval(); }
};

int eval(Position p, int bound) {
    return evaluate(p, countmaterial(p), bound, 0, 0);
}

// What evaluate gives when it takes no exit, from the terms as the report computes them.
int fullvalue(const Position &p) {
    const Evaluation e = evaluateterms(p);
    const int sign = p.side == WHITE ? -1 : 1;
    int v = sign * materialvalue(countmaterial(p)) + e.terms.selftrap +
            sign * (eval_tables.back_rank_value_black[p.bm & 0xFF] -
                    eval_tables.back_rank_value_white[p.wm >> 24]) +
            e.positional;
    if (e.halve == 1)
        v /= 2;
    return 2 * (v / 4);
}

// Black men on 1 and 24 against a white man on 31, Black to move: material 300; back rank
// source[2] - source[1] = -12 + 27 = 15; no trapped kings, so 315 before the positional terms,
// which add 19 (tempo 6 * -3, the runaway on 24 worth 37). The material window is
// trunc(300 / 2) = 150 against [bound - 200, bound + 201], the second trunc(315 / 2) = 157
// against [bound - 100, bound + 101]. Exits give 2 * trunc(300 / 4) = 150 and
// 2 * trunc(315 / 4) = 156, the full sum 2 * trunc(334 / 4) = 166.
TEST_F(EvaluateTest, LazyExitBoundaries) {
    const Position p = makeposition({{1, 24}, {}, {31}, {}});
    ASSERT_EQ(fullvalue(p), 166);
    const struct {
        int bound;
        int value;
    } cases[] = {
        {-52, 150}, {-51, 156}, {55, 156}, {56, 166}, {257, 166}, {258, 156}, {350, 156}, {351, 150},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(p, c.bound), c.value) << "bound " << c.bound;
}

// Material 404 (one black man and nine kings against nine white men) leaves at bound 0:
// trunc(404 / 2) = 202 > 201. At bound 1 it goes on; the back rank (source[1] for Black, -27,
// source[0xF8] for White, -14) makes 391, and trunc(391 / 2) = 195 leaves at the second exit
// with 2 * trunc(391 / 4) = 194.
TEST_F(EvaluateTest, MaterialExitAtBoundZero) {
    const Position p =
        makeposition({{0}, {4, 5, 6, 7, 8, 9, 10, 11, 12}, {20, 21, 22, 23, 24, 25, 26, 27, 28}, {}});
    ASSERT_EQ(materialvalue(countmaterial(p)), 404);
    EXPECT_EQ(eval(p, 0), 202);
    EXPECT_EQ(eval(p, 1), 194);
    EXPECT_EQ(eval(p, 93), 194);
    EXPECT_EQ(eval(p, 94), fullvalue(p));
}

// Values are halved and truncated towards zero, then doubled: 49 gives 24 and -49 gives -24
// (rounding down would give -26).
TEST_F(EvaluateTest, FinalRoundingTruncates) {
    Position p = makeposition({{}, {5}, {20}, {}});
    ASSERT_EQ(materialvalue(countmaterial(p)), 49);
    EXPECT_EQ(eval(p, -200), 24);
    p.side = WHITE;
    EXPECT_EQ(eval(p, 200), -24);
}

TEST_F(EvaluateTest, BalancedEndingIsHalved) {
    // Two kings each: N <= 10, equal pieces, no men.
    const Position p = makeposition({{}, {9, 14}, {}, {17, 22}});
    const Evaluation e = evaluateterms(p);
    EXPECT_EQ(e.halve, 1);
    // One king against two: not balanced.
    EXPECT_EQ(evaluateterms(makeposition({{}, {9}, {}, {17, 22}})).halve, 0);
    // A lone king each: halved too.
    const Evaluation lone = evaluateterms(makeposition({{}, {0}, {}, {31}}));
    EXPECT_EQ(lone.halve, 1);
    EXPECT_EQ(lone.free_kings.black_count, 1);
    EXPECT_EQ(lone.free_kings.white_count, 1);
    // Two men each, one of them a runaway on each side: still balanced; without the runaways
    // each side has two men that are not through.
    EXPECT_EQ(evaluateterms(makeposition({{24, 0}, {}, {7, 31}, {}})).halve, 1);
    EXPECT_EQ(evaluateterms(makeposition({{8, 0}, {}, {23, 31}, {}})).halve, 0);
}

TEST_F(EvaluateTest, EvaluateLeavesThePositionAsItWas) {
    Position p = makeposition({{0, 1, 9}, {14}, {20, 31}, {3}});
    const Position before = p;
    for (int bound : {-3000, 0, 3000})
        evaluate(p, countmaterial(p), bound, 0, 0);
    EXPECT_EQ(p.bm, before.bm);
    EXPECT_EQ(p.wk, before.wk);
    EXPECT_EQ(p.side, before.side);
}

struct TrapCase {
    const char *name;
    Pieces pieces;
    int value; // Black to move
    uint32_t white_free_after;
};

// Kings shut in by men in Black's home corner. Each trap removes the caught king from the free
// kings; the mirrored board must give the opposite value and catch the mirrored king.
TEST_F(EvaluateTest, SelftrapPatterns) {
    const TrapCase cases[] = {
        {"1: king on 2", {{1, 3}, {}, {5, 6, 10}, {2}}, 460, 0},
        {"1 without 10", {{1, 3}, {}, {5, 6}, {2}}, 0, bits({2})},
        {"2: king on 1", {{0, 2}, {}, {4, 5, 9}, {1}}, 460, 0},
        {"2 without 2", {{0}, {}, {4, 5, 9}, {1}}, 0, bits({1})},
        {"3: king on 0 behind 4 and 8", {{1}, {}, {4, 8}, {0}}, 400, 0},
        {"3: king on 0 behind 9", {{1}, {}, {9}, {0}}, 200, 0},
        {"3: king on 0 behind 4 and 9", {{1}, {}, {4, 9}, {0}}, 200, 0},
        {"3 with 4 alone", {{1}, {}, {4}, {0}}, 0, bits({0})},
        {"4: king on 4", {{1}, {}, {9}, {4}}, 200, 0},
        {"4 with 10 for 9", {{1}, {}, {10}, {4}}, 0, bits({4})},
        {"5: two kings in the block", {{2}, {}, {6, 11}, {3, 7}}, 600, 0},
        {"5: one king in the block", {{2}, {}, {6, 7, 11}, {3}}, 600, 0},
        {"5 without 11, and 6 needs a man on 7", {{2}, {}, {6}, {3, 7}}, 0, bits({3, 7})},
        {"6: held by the king on 10", {{2}, {10}, {7}, {3}}, 200, 0},
        {"6: 11 open and 15 free", {{2}, {}, {7}, {3}}, 60, 0},
        {"6 with a man on 15", {{2}, {}, {7, 15}, {3}}, 0, bits({3})},
        {"5 takes the place of 6", {{2}, {10}, {6, 7, 11}, {3}}, 600, 0},
        {"no king in the corner", {{1, 3}, {}, {5, 6, 10}, {14}}, 0, bits({14})},
    };
    for (const TrapCase &c : cases) {
        const Position p = makeposition(c.pieces);
        const MaterialCount counts = countmaterial(p);
        FreeKings free;
        EXPECT_EQ(selftrap(p, counts, free), c.value) << c.name;
        EXPECT_EQ(free.white_kings, c.white_free_after) << c.name;
        EXPECT_EQ(free.white_count, popcount(c.white_free_after)) << c.name;
        EXPECT_EQ(free.black_kings, p.bk) << c.name;
        EXPECT_EQ(free.black_count, counts.bk) << c.name;

        // From White's side of the board, with White to move: the same value for the side to
        // move, and the same king caught.
        const Position m = mirrored(p);
        FreeKings mfree;
        EXPECT_EQ(selftrap(m, countmaterial(m), mfree), c.value) << c.name << " (mirrored)";
        EXPECT_EQ(mfree.black_kings, reverse32(c.white_free_after)) << c.name << " (mirrored)";
        // And seen from the trapping side's opponent.
        Position other = p;
        other.side = WHITE;
        EXPECT_EQ(selftrap(other, counts, free), -c.value) << c.name << " (White to move)";
    }
}

// winvalue from Black's side; the mirrored board with White to move gives the same.
TEST_F(EvaluateTest, WinValue) {
    const struct {
        const char *name;
        Pieces pieces;
        int value;
    } cases[] = {
        // 1200 + 100 + 140 - 300; king 5 off the centre, the white king 13 off the rim and
        // outside the cone of the man on 1 (4, 5, 8, 9, 10); a man on row 0 scores nothing.
        {"king outside the cone", {{1}, {5}, {}, {13}}, 1140},
        // The white king on 9 is in the cone: -10 - 3. Black king 14 on the centre: +1.
        {"king in the cone", {{1}, {14}, {}, {9}}, 1200 + 100 + 140 - 300 + 1 - 13},
        // Kings only: two kings against one on the rim: 1200 + 280 - 300 + 1 (on 31, rim).
        {"kings only", {{}, {0, 5}, {}, {31}}, 1181},
        // Men run on: 2 * (1 * 1 + 3 * 1 + 5 * 1) for men on rows 2, 3 and 5; equal piece
        // counts add the white men's rows: a white man on row 6 gets 1, on row 1 gets 5.
        {"men on their way", {{8, 12, 20}, {}, {24, 4}, {28}}, 1200 + 300 - 900 + 1 + 18 + 2 * (5 + 1)},
    };
    for (const auto &c : cases) {
        Position p = makeposition(c.pieces);
        EXPECT_EQ(winvalue(p, countmaterial(p)), c.value) << c.name;
        Position m = mirrored(p);
        EXPECT_EQ(winvalue(m, countmaterial(m)), c.value) << c.name << " (mirrored)";
    }
}

// A single man with the kings of the defence near its road: every white king within three
// steps of a king on the cone costs 3 more.
TEST_F(EvaluateTest, WinValueConeOfASingleMan) {
    // Man on 26: cone 29, 30. The king on 30 is in it (-10 - 3); 23 is two steps from 30
    // (30, 27, 23), so it is in the grown set (-3). Both white kings are on the rim (+2), the
    // man is on row 6 (+2 * 5).
    Position p = makeposition({{26}, {0, 5}, {}, {30, 23}});
    EXPECT_EQ(winvalue(p, countmaterial(p)), 1200 + 100 + 280 - 600 + 2 + 10 - 10 - 3 - 3);
    // Without a king on the cone nothing is grown: the king on 23 alone costs nothing.
    p = makeposition({{26}, {0, 5}, {}, {23, 28}});
    EXPECT_EQ(winvalue(p, countmaterial(p)), 1200 + 100 + 280 - 600 + 2 + 10);
}

// The static value stays out of the band of proved wins. Twelve kings against a lone man is
// the most material a game can have and keeps its full value; a host's board with more
// pieces of a side than a game has is held at the limit, for either side to move.
TEST_F(EvaluateTest, StaticValueStaysOutOfTheDecisiveBand) {
    const struct {
        const char *name;
        Position position;
        bool reachable;
    } cases[] = {
        {"twelve kings against a man", {0, 0x00000FFFu, 0x80000000u, 0, BLACK}, true},
        {"twelve kings against a king", {0, 0x00000001u, 0, 0xFFF00000u, WHITE}, true},
        {"nineteen black pieces", {0x01000000u, 0xEE07EDFFu, 0x00001200u, 0x00E80000u, BLACK}, false},
        {"thirty kings against two men", {0, 0xFFFFFFFCu, 0x00000003u, 0, WHITE}, false},
    };
    for (const auto &c : cases) {
        for (const Position &p : {c.position, mirrored(c.position)}) {
            for (int bound : {-5000, 0, 5000}) {
                const int v = eval(p, bound);
                EXPECT_LE(std::abs(v), EVAL_LIMIT) << c.name << " bound " << bound;
                if (c.reachable) {
                    EXPECT_LT(std::abs(fullvalue(p)), EVAL_LIMIT) << c.name;
                } else if (bound != 0) {
                    EXPECT_EQ(std::abs(v), EVAL_LIMIT) << c.name << " bound " << bound;
                }
            }
        }
    }
}

// --- Colour-mirror symmetry ------------------------------------------------------------------

// The small constant by piece count is added from Black's point of view whatever the side to
// move, so it is the one part that does not mirror: it is taken out of the comparison below.
int constantterm(int pieces) {
    return ((pieces - 8) * -2 + (24 - pieces) * -1) / 16;
}

TEST_F(EvaluateTest, ColourMirrorSymmetry) {
    const std::vector<Position> positions = randompositions(20261222);
    ASSERT_GT(positions.size(), 5000u);
    int checked_full = 0;
    for (const Position &p : positions) {
        const Position m = mirrored(p);
        const Evaluation a = evaluateterms(p);
        const Evaluation b = evaluateterms(m);
        const int pieces = popcount(occupied(p));
        SCOPED_TRACE(testing::Message() << std::hex << "bm " << p.bm << " bk " << p.bk << " wm " << p.wm
                                        << " wk " << p.wk << " side " << p.side);

        ASSERT_EQ(b.terms.material, -a.terms.material);
        ASSERT_EQ(b.terms.selftrap, a.terms.selftrap); // already for the side to move
        ASSERT_EQ(b.terms.men, -a.terms.men);
        ASSERT_EQ(b.terms.cramp, -a.terms.cramp);
        ASSERT_EQ(b.terms.hold, -a.terms.hold);
        ASSERT_EQ(b.terms.runaway, -a.terms.runaway);
        ASSERT_EQ(b.terms.king, -a.terms.king);
        ASSERT_EQ(b.terms.king_man, -a.terms.king_man);
        ASSERT_EQ(b.terms.compensation, -a.terms.compensation);
        ASSERT_EQ(b.halve, a.halve);
        ASSERT_EQ(b.free_kings.black_count, a.free_kings.white_count);
        ASSERT_EQ(b.free_kings.white_kings, reverse32(a.free_kings.black_kings));
        const int side_sign = p.side == BLACK ? 1 : -1;
        ASSERT_EQ(a.positional - b.positional, 2 * side_sign * constantterm(pieces));

        // Far bounds end at the material exit, where the constant plays no part.
        const int material = (p.side == WHITE ? -1 : 1) * materialvalue(countmaterial(p));
        for (int bound : {-5000, 5000}) {
            ASSERT_EQ(eval(p, bound), 2 * (material / 4));
            ASSERT_EQ(eval(m, bound), eval(p, bound));
        }
        // Near the value the constant can move the rounded result by one step of 2, and only
        // when it is not zero (8 pieces or more).
        for (int bound : {-150, -40, 0, 40, 150, fullvalue(p)}) {
            const int va = eval(p, bound);
            const int vb = eval(m, bound);
            ASSERT_EQ(va % 2, 0);
            if (constantterm(pieces) == 0)
                ASSERT_EQ(va, vb) << "bound " << bound;
            else
                ASSERT_LE(std::abs(va - vb), 2) << "bound " << bound;
        }
        // With the bound at the value itself no exit is taken when the early sums are close.
        const int bound = fullvalue(p);
        const int early = material + a.terms.selftrap +
                          (p.side == WHITE ? -1 : 1) * (eval_tables.back_rank_value_black[p.bm & 0xFF] -
                                                        eval_tables.back_rank_value_white[p.wm >> 24]);
        if (material / 2 <= bound + 201 && material / 2 >= bound - 200 && early / 2 <= bound + 101 &&
            early / 2 >= bound - 100) {
            ASSERT_EQ(eval(p, bound), bound);
            checked_full++;
        }
    }
    EXPECT_GT(checked_full, 1000);
}

} // namespace
} // namespace quor::evaltest
