// The terms that depend on the men: every rule fires on one small position and stays silent
// on a near miss. Each case is also checked on the colour-mirrored board, where the same rule
// of the other colour must give the opposite value.
#include <gtest/gtest.h>

#include "eval/evaltables.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

using Term = int32_t EvalTerms::*;

struct TermCase {
    const char *name;
    Pieces pieces;
    Term term;
    int value;
};

void checkterm(const TermCase &c) {
    const Position p = makeposition(c.pieces);
    EXPECT_EQ(evaluateterms(p).terms.*c.term, c.value) << c.name;
    EXPECT_EQ(evaluateterms(mirrored(p)).terms.*c.term, -c.value) << c.name << " (mirrored)";
}

class MenTermsTest : public ::testing::Test {
  protected:
    void SetUp() override { initeval(); }
};

// Patterns of men and empty squares; nothing else on the board contributes to these terms.
// With N = 2 the cramp weight ph is trunc((22 * 18 - 6 * 52) / 16) = 5.
TEST_F(MenTermsTest, CrampPatterns) {
    const TermCase cases[] = {
        {"16 against 20", {{16}, {}, {20}, {}}, &EvalTerms::cramp, 9},
        {"16 with 20 empty", {{16}, {}, {21}, {}}, &EvalTerms::cramp, -2},
        {"16 with 20 held by its own man", {{16, 20}, {}, {31}, {}}, &EvalTerms::cramp, 0},
        {"15 against 19", {{15}, {}, {19}, {}}, &EvalTerms::cramp, 5},
        {"15 with 19 and 23 empty", {{15}, {}, {31}, {}}, &EvalTerms::cramp, -8},
        {"15 with only 19 empty", {{15}, {}, {23}, {}}, &EvalTerms::cramp, 0},
        {"8 against 12", {{8}, {}, {12}, {}}, &EvalTerms::cramp, 4},
        {"8 against 13", {{8}, {}, {13}, {}}, &EvalTerms::cramp, 0},
    };
    for (const TermCase &c : cases)
        checkterm(c);
}

TEST_F(MenTermsTest, HoldPatterns) {
    const TermCase cases[] = {
        {"1", {{17, 21}, {}, {24, 29}, {}}, &EvalTerms::hold, -6},
        {"1 against kings (w50 = -1)", {{17, 21}, {}, {24, 29}, {0}}, &EvalTerms::hold, -5},
        {"1 with 25 taken", {{17, 21}, {}, {24, 29}, {25}}, &EvalTerms::hold, 0},
        {"edge file", {{0, 8, 16}, {}, {31}, {}}, &EvalTerms::hold, -6},
        {"edge file incomplete", {{0, 8}, {}, {31}, {}}, &EvalTerms::hold, 0},
        {"other edge", {{3, 7, 15}, {}, {31}, {}}, &EvalTerms::hold, -4},
        {"other edge incomplete", {{3, 7}, {}, {31}, {}}, &EvalTerms::hold, 0},
        {"2", {{9, 12, 13, 17}, {}, {16, 20, 24}, {}}, &EvalTerms::hold, -37},
        {"2 with 25 taken", {{9, 12, 13, 17, 25}, {}, {16, 20, 24}, {}}, &EvalTerms::hold, 0},
        // Patterns 3 and 5 share their men; 3 also needs 22, 27 and 31 empty, 5 only fewer
        // than two white men there.
        {"3 and 5", {{6, 10, 11, 14}, {}, {15, 19, 23}, {}}, &EvalTerms::hold, -62},
        {"5 without 3", {{6, 10, 11, 14}, {}, {15, 19, 22, 23}, {}}, &EvalTerms::hold, -35},
        {"neither 3 nor 5", {{6, 10, 11, 14}, {}, {15, 19, 22, 23, 27}, {}}, &EvalTerms::hold, 0},
        {"4", {{17, 20}, {}, {24, 29}, {}}, &EvalTerms::hold, -75},
        {"4 without 29", {{17, 20}, {}, {24, 28}, {}}, &EvalTerms::hold, 0},
        {"6", {{8, 12, 16}, {}, {28, 29}, {}}, &EvalTerms::hold, -15},
        {"6 with two men only", {{8, 12}, {}, {28, 29}, {}}, &EvalTerms::hold, 0},
        {"7", {{16, 20}, {}, {28, 29}, {}}, &EvalTerms::hold, -13},
        {"three men: 6, not 7", {{16, 20, 24}, {}, {28, 29}, {}}, &EvalTerms::hold, -15},
        {"8", {{14, 15, 19}, {}, {23, 26}, {}}, &EvalTerms::hold, -22},
        {"8 with 27 for 26", {{14, 15, 19}, {}, {23, 27}, {}}, &EvalTerms::hold, 0},
    };
    for (const TermCase &c : cases)
        checkterm(c);
}

// Runaway values by the number of men: with one man (men_count_table -4) row 6 is worth
// 19 + 24 = 43, row 5 6 + 20 = 26, row 4 -1 + 16 = 15; with three (-3) 37, 21, 11; with
// two (2) 7, -4, -9; with four (-2) row 5 is 16.
TEST_F(MenTermsTest, RunawayRows) {
    const Term r = &EvalTerms::runaway;
    const TermCase cases[] = {
        {"row 6: 24, 28 empty", {{24}, {}, {}, {}}, r, 43},
        {"row 6: 24, 28 taken", {{24}, {}, {}, {28}}, r, 0},
        {"row 6: 25, 29 empty", {{25}, {}, {}, {28}}, r, 43},
        {"row 6: 25, 28 and 29 taken", {{25}, {}, {}, {28, 29}}, r, 0},
        {"row 6: 26, 29 empty", {{26}, {}, {}, {30}}, r, 43},
        {"row 6: 26, 29 and 30 taken", {{26}, {}, {}, {29, 30}}, r, 0},
        {"row 6: 27, no man on 30", {{27}, {}, {}, {30, 31}}, r, 43},
        {"row 6: 27 behind 30 with 23 in support", {{23, 27}, {}, {30}, {}}, r, 37},
        {"row 6: 27 behind 30, no support", {{27}, {}, {30}, {}}, r, 0},
        {"row 6: 27 behind 30, a king on 13", {{23, 27}, {}, {30}, {13}}, r, 0},
        {"row 6: 27 behind 30 and 29", {{23, 27}, {}, {29, 30}, {}}, r, 0},
        {"row 5: 20", {{20}, {}, {}, {}}, r, 26},
        {"row 5: 20, 28 taken", {{20}, {}, {}, {28}}, r, 0},
        {"row 5: 21, one road open", {{21}, {}, {}, {25}}, r, 26},
        {"row 5: 21, both roads shut", {{21}, {}, {}, {25, 30}}, r, 0},
        {"row 5: 21 and 16 against 29, Black to move", {{16, 21}, {}, {29}, {}, BLACK}, r, 21},
        {"row 5: the same, White to move", {{16, 21}, {}, {29}, {}, WHITE}, r, 0},
        {"row 5: the same with 17 behind an empty 13", {{16, 17, 21}, {}, {29}, {}}, r, 0},
        {"row 5: 22 with 23 through an empty corner", {{22, 23}, {}, {}, {30}}, r, -4},
        {"row 5: 22 with 23, 29 taken", {{22, 23}, {}, {}, {29, 30}}, r, 0},
        {"row 5: 23", {{23}, {}, {}, {}}, r, 26},
        {"row 5: 23 with a king on 22", {{23}, {}, {}, {22}}, r, 0},
        {"row 4: 16", {{16}, {}, {}, {}}, r, 15},
        {"row 4: 16 with a king on 17", {{16}, {}, {}, {17}}, r, 0},
        {"row 4: 17", {{17}, {}, {}, {}}, r, 15},
        {"row 4: 17, 30 taken", {{17}, {}, {}, {30}}, r, 0},
        {"row 4: 18", {{18}, {}, {}, {}}, r, 15},
        {"row 4: 18, 31 taken", {{18}, {}, {}, {31}}, r, 0},
        {"row 4: 19, 28 is off its road", {{19}, {}, {}, {28}}, r, 15},
        {"row 4: 19, 29 taken", {{19}, {}, {}, {29}}, r, 0},
        {"formation on 21 with 20", {{20, 21}, {}, {28, 30}, {}}, r, 16},
        {"formation on 21, 29 taken", {{20, 21}, {29}, {28, 30}, {}}, r, 0},
        {"formation on 22 with 23", {{22, 23}, {}, {29, 31}, {}}, r, 16},
        {"formation on 22, 27 taken", {{22, 23}, {}, {27, 29, 31}, {}}, r, 0},
    };
    for (const TermCase &c : cases)
        checkterm(c);
}

// The man on 27 held up by white men on 30 and 29 is worth w61 to the running total, not to
// the Runaway term.
TEST_F(MenTermsTest, BlockedManOnTwentySevenGoesToTheTotal) {
    const auto extra = [](const Position &p) {
        const Evaluation e = evaluateterms(p);
        const EvalTerms &t = e.terms;
        const int pieces = popcount(occupied(p));
        const int constant = ((pieces - 8) * -2 + (24 - pieces) * -1) / 16;
        const int black_view = p.side == WHITE ? -e.positional : e.positional;
        return black_view - (t.men + t.cramp + t.hold + t.runaway + t.king + t.king_man + t.compensation) -
               constant;
    };
    EXPECT_EQ(extra(makeposition({{23, 27}, {}, {29, 30}, {}})), 33);
    EXPECT_EQ(extra(makeposition({{23, 27}, {}, {29, 30}, {13}})), 0);
    EXPECT_EQ(extra(makeposition({{23, 27}, {}, {29, 30}, {}, WHITE})), 33);
}

struct MenCase {
    const char *name;
    Pieces fires;
    Pieces misses;
    int difference; // Men of the first minus Men of the second
};

// Pairs of positions that differ only where the rule looks; the other parts of the Men term
// (loose men, tempo, balance) are the same in both.
TEST_F(MenTermsTest, MenRules) {
    const MenCase cases[] = {
        {"loose men count double against a roaming king", {{9}, {}, {31}, {20}}, {{9}, {}, {31}, {0}}, -3},
        {"loose pair", {{9, 13}, {}, {31}, {}}, {{9, 14}, {}, {31}, {}}, -1},
        {"loose pair against kings", {{9, 13}, {}, {31}, {0}}, {{9, 14}, {}, {31}, {0}}, -9},
        {"loose man in contact", {{4}, {}, {8, 31}, {}}, {{5}, {}, {8, 31}, {}}, -3},
        {"tempo", {{16}, {}, {31}, {}}, {{8}, {}, {31}, {}}, 4},
        // Equal men: wing balance trunc(6 * (0 - 3) / 4) = -4 (not -5) and edge files
        // trunc(-2 * -160 / 64) = 5. The extra white man on 31 makes the men unequal.
        {"balance, truncated", {{0}, {}, {29}, {}}, {{0}, {}, {29, 31}, {}}, 1},
        {"balance", {{1}, {}, {31}, {}}, {{1}, {}, {29, 31}, {}}, -2},
        {"white man 8 against 1", {{1}, {}, {8, 31}, {}}, {{2}, {}, {8, 31}, {}}, 30},
        {"white man 7 against 3 with 15", {{3}, {}, {7, 15}, {}}, {{2}, {}, {7, 15}, {}}, 9},
        // A black king on 10 spoils the support (-9) and doubles White's loose-men term
        // (table[0] = 4 once more) since a black king is out.
        {"white man 7 against 3 with 15, 10 taken", {{3}, {}, {7, 15}, {}}, {{3}, {10}, {7, 15}, {}}, 5},
        {"white man 7 against 3, 11 pieces",
         {{3}, {12, 13, 14, 16}, {7, 31}, {17, 18, 19, 20}},
         {{3}, {12, 13, 14}, {7, 31}, {17, 18, 19, 20}},
         29},
        {"17 against 24, 25, 28, 29 open", {{17}, {}, {24, 31}, {}}, {{18}, {}, {24, 31}, {}}, 5},
        {"17 against 24 with 28", {{17}, {}, {24, 28, 31}, {}}, {{18}, {}, {24, 28, 31}, {}}, 1},
    };
    for (const MenCase &c : cases) {
        const Position fires = makeposition(c.fires);
        const Position misses = makeposition(c.misses);
        EXPECT_EQ(evaluateterms(fires).terms.men - evaluateterms(misses).terms.men, c.difference) << c.name;
        EXPECT_EQ(evaluateterms(mirrored(fires)).terms.men - evaluateterms(mirrored(misses)).terms.men,
                  -c.difference)
            << c.name << " (mirrored)";
    }
}

// Anchored men in the centre cost a little; an empty centre square with our man behind it and
// the square beyond free is an open run. Full sums:
// 8, 12, 17 against 31: loose 0 each side (-4 + 4), tempo 9 * men_count_table[4] (-2) = -18,
// anchored 17 on the centre: -3. Total -21.
// 8, 12, 18 against 31: 18 is loose (-3 + 4), tempo -18, open run 12-17-21: +4. Total -13.
TEST_F(MenTermsTest, CentreFullSums) {
    EXPECT_EQ(evaluateterms(makeposition({{8, 12, 17}, {}, {31}, {}})).terms.men, -21);
    EXPECT_EQ(evaluateterms(makeposition({{8, 12, 18}, {}, {31}, {}})).terms.men, -13);
}

// One man each: 1 against 8. Both on the rim, so no loose men (-4 + 4), tempo -5 * 2, balance
// trunc(6 * (3 - 1) / 4) = 3 and edge files trunc(2 * -160 / 64) = -5, w47 = 30. Total 18.
TEST_F(MenTermsTest, FullSumOneManEach) {
    EXPECT_EQ(evaluateterms(makeposition({{1}, {}, {8}, {}})).terms.men, 18);
}

TEST_F(MenTermsTest, NoMenNoMenTerms) {
    const Evaluation e = evaluateterms(makeposition({{}, {5, 9, 14, 20}, {}, {11, 18, 26, 30}}));
    EXPECT_EQ(e.terms.men, 0);
    EXPECT_EQ(e.terms.cramp, 0);
    EXPECT_EQ(e.terms.hold, 0);
    EXPECT_EQ(e.terms.runaway, 0);
    EXPECT_EQ(e.terms.compensation, 0);
    EXPECT_EQ(e.halve, 1);
}

} // namespace
} // namespace quor::evaltest
