// The database step of evaluate, on a 2- and 3-piece set generated for the test.
#include <memory>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/dbfixture.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

class EvaluateDatabaseTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initeval();
        scratch = std::make_unique<quortest::ScratchFolder>();
        ASSERT_TRUE(quortest::generateset(scratch->path, 3));
        pieces = quortest::startdatabases(scratch->path);
    }
    // The databases given back, the folder removed.
    static void TearDownTestSuite() { scratch.reset(); }
    static std::unique_ptr<quortest::ScratchFolder> scratch;
    static int pieces;
};
std::unique_ptr<quortest::ScratchFolder> EvaluateDatabaseTest::scratch;
int EvaluateDatabaseTest::pieces = 0;

int evaluatewith(Position p, int capture_pending, int database_pieces) {
    return evaluate(p, countmaterial(p), 0, capture_pending, database_pieces);
}

TEST_F(EvaluateDatabaseTest, DrawIsExactlyZero) {
    ASSERT_GE(pieces, 3);
    // King against king: a draw, though the kings' placement alone is worth something.
    const Position p = makeposition({{}, {13}, {}, {31}});
    ASSERT_EQ(dblookup(p, 1, countmaterial(p)), DB_DRAW);
    const int heuristic = evaluatewith(p, 0, 0);
    ASSERT_NE(heuristic, 0);
    EXPECT_EQ(evaluatewith(p, 0, pieces), 0);
    // A capture pending, or databases that do not reach this far: the heuristic value.
    EXPECT_EQ(evaluatewith(p, 1, pieces), heuristic);
    EXPECT_EQ(evaluatewith(p, 0, 1), heuristic);
}

TEST_F(EvaluateDatabaseTest, WinsAndLossesScoreByWinValue) {
    Position p = makeposition({{}, {9, 14}, {}, {31}});
    const MaterialCount counts = countmaterial(p);
    ASSERT_EQ(dblookup(p, 1, counts), DB_WIN);
    EXPECT_EQ(evaluatewith(p, 0, pieces), winvalue(p, counts));
    EXPECT_GT(evaluatewith(p, 0, pieces), 1000);

    // White to move loses: minus the value of the position for Black, and the position is
    // given back with White to move.
    p.side = WHITE;
    ASSERT_EQ(dblookup(p, 1, counts), DB_LOSS);
    Position black = p;
    black.side = BLACK;
    const int v = evaluate(p, counts, 0, 0, pieces);
    EXPECT_EQ(v, -winvalue(black, counts));
    EXPECT_EQ(p.side, WHITE);
}

} // namespace
} // namespace quor::evaltest
