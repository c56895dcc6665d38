// The database step of evaluate, on a 2- and 3-piece set generated for the test.
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "db/database.h"
#include "dbgen/dbgen.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

class EvaluateDatabaseTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initeval();
        // A fresh folder of our own under the system's temporary folder.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("quor-eval-db-" + std::to_string(std::random_device{}()));
        std::error_code failed;
        std::filesystem::create_directories(dir, failed);
        ASSERT_FALSE(failed) << dir;
        folder = dir.string();
        const DbGenOptions options = {folder.c_str(), 3, 0, 1, nullptr};
        DbGenReport report[DBGEN_LAST_PIECES + 1];
        char error[256] = {};
        ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << error;
        const std::filesystem::path here = std::filesystem::current_path();
        char status[1024] = {};
        pieces = dbinit(folder.c_str(), 0, status, nullptr);
        std::filesystem::current_path(here);
    }
    static void TearDownTestSuite() {
        dbrelease();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static std::string folder;
    static int pieces;
};
std::string EvaluateDatabaseTest::folder;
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
