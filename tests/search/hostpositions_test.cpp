// Positions a host may hand in that no game reaches: the search still ends, stays in range and
// gives back the state it was given, also in all-scores mode with more root moves than a game
// position has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "search_fixture.h"

namespace quor {
namespace {

using HostPositions = SearchTest;

TEST_F(HostPositions, SearchEndsInRange) {
    struct Case {
        const char *name;
        Position position;
    };
    const Case cases[] = {
        {"men on their crowning rows", {0xF0000000u, 0, 0x0000000Fu, 0, BLACK}},
        {"men on their crowning rows, White to move", {0xF0000100u, 0, 0x0000000Fu, 0, WHITE}},
        {"twelve kings a side", {0, 0x00000FFFu, 0, 0xFFF00000u, BLACK}},
        {"kings among scattered men", {0x00A00500u, 0x0000500Au, 0x00050A00u, 0x50000000u, WHITE}},
        {"one king against twelve men", {0, 1u << 16, 0xFFF00000u, 0, BLACK}},
    };
    for (const Case &c : cases) {
        begin(c.position);
        Move best = {};
        const int value = deepen(9, &best);
        EXPECT_LE(std::abs(value), 2000) << c.name;
        EXPECT_EQ(root.bm, c.position.bm) << c.name;
        EXPECT_EQ(root.wk, c.position.wk) << c.name;
        EXPECT_EQ(ctx.ply, 0) << c.name;
        EXPECT_TRUE(consistent(ctx, root)) << c.name;
        EXPECT_NE(std::strstr(reply, "value="), nullptr) << c.name;
    }
}

TEST_F(HostPositions, AllScoresWithManyRootMoves) {
    // Twelve black kings on rows 1, 3 and 5, with every square around them empty.
    const Position kings = {0, 0x00F0F0F0u, 0, 1u << 31, BLACK};
    begin(kings);
    MoveList list = {};
    const int n = legalmoves(root, list);
    ASSERT_GT(n, 28);
    Move best = {};
    EXPECT_EQ(allscoresearch(ctx, root, list, 4, &best), 1);
    EXPECT_EQ(best, list.moves[0]);
    EXPECT_LT(std::strlen(reply), static_cast<size_t>(REPLY_SIZE));
    EXPECT_EQ(std::strncmp(reply, "d1  ", 4), 0) << reply;
    for (int k = 0; k + 1 < n; ++k)
        EXPECT_GE(scores[k], scores[k + 1]);
    EXPECT_TRUE(consistent(ctx, root));
}

} // namespace
} // namespace quor
