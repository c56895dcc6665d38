// The database step of the alpha-beta node, on a 2- and 3-piece set generated for the test.
#include <gtest/gtest.h>

#include <memory>

#include "db/database.h"
#include "db/dbfixture.h"
#include "search_fixture.h"

namespace quor {
namespace {

class DatabaseStep : public SearchTest {
  protected:
    static void SetUpTestSuite() {
        SearchTest::SetUpTestSuite();
        scratch = std::make_unique<quortest::ScratchFolder>();
        ASSERT_TRUE(quortest::generateset(scratch->path, 3));
        quortest::startdatabases(scratch->path);
    }
    static void TearDownTestSuite() {
        scratch.reset(); // the databases given back: the other tests run without them
        SearchTest::TearDownTestSuite();
    }

    // alphabeta at ply 2, depth 8, from a fresh search.
    int search(const Position &p, int gamma) {
        begin(p);
        ctx.ply = 2;
        uint32_t killer = 0;
        int index = NO_RECOMMENDED_MOVE;
        return alphabeta(ctx, root, 8, gamma, &killer, &index, 0, 0, 0);
    }

    static std::unique_ptr<quortest::ScratchFolder> scratch;
};
std::unique_ptr<quortest::ScratchFolder> DatabaseStep::scratch;

// Kings on 9 and 14 against a king on 31: won for Black, lost for White.
constexpr Position WON = {0, (1u << 9) | (1u << 14), 0, 1u << 31, BLACK};
constexpr Position LOST = {0, (1u << 9) | (1u << 14), 0, 1u << 31, WHITE};

// A win proves any bound below DB_WIN_THRESHOLD at once with DB_WIN_VALUE, a loss any bound
// above -DB_WIN_THRESHOLD with -DB_WIN_VALUE; beyond those the win's size decides, and a
// bound it does not beat is left to the search.
TEST_F(DatabaseStep, WinsLossesAndDraws) {
    ASSERT_GE(dbpieces(), 3);
    Position won = WON;
    const int win = winvalue(won, countmaterial(WON));
    ASSERT_GT(win, DB_WIN_THRESHOLD);
    struct Case {
        const char *name;
        Position position;
        int gamma;
        int value; // INT32_MIN: searched on
    };
    const Case cases[] = {
        {"win below the threshold", WON, DB_WIN_THRESHOLD - 1, DB_WIN_VALUE},
        {"win at the threshold", WON, DB_WIN_THRESHOLD, win},
        {"win not above the bound", WON, win, INT32_MIN},
        {"loss above the threshold", LOST, -DB_WIN_THRESHOLD + 1, -DB_WIN_VALUE},
        {"loss at the threshold", LOST, -DB_WIN_THRESHOLD, -win},
        {"loss above the bound", LOST, -win - 1, INT32_MIN},
        {"draw", {0, 1u << 13, 0, 1u << 31, BLACK}, -50, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(cancapture(c.position), 0) << c.name;
        const int v = search(c.position, c.gamma);
        if (c.value != INT32_MIN) {
            EXPECT_EQ(v, c.value) << c.name;
            EXPECT_EQ(ctx.nodes, 1u) << c.name;
            EXPECT_EQ(ctx.db_hits, 1u) << c.name;
        } else {
            EXPECT_GT(ctx.nodes, 1u) << c.name;
        }
    }
}

// Captures and threats are resolved by the search: a node that looked its position up would
// stop at once with the database's result.
TEST_F(DatabaseStep, NotConsultedWithCapturesOrThreats) {
    // The black man on 8 can take the white man on 12, which cannot take it back.
    const Position capture = {1u << 8, 0, 1u << 12, 1u << 31, BLACK};
    const Position threatened = {1u << 8, 0, 1u << 12, 1u << 31, WHITE};
    ASSERT_NE(cancapture(capture), 0);
    ASSERT_EQ(cancapture(threatened), 0);
    for (const Position &p : {capture, threatened}) {
        ASSERT_NE(dblookup(p, 1, countmaterial(p)), DB_NOT_COVERED);
        search(p, 0);
        EXPECT_GT(ctx.nodes, 1u);
    }
}

} // namespace
} // namespace quor
