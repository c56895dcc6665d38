// Nodes whose depth is used up: which static values stand, which go to the tactical search and
// which make the node search its moves; and the static cutoff of nodes with no depth left.
#include <gtest/gtest.h>

#include "search_fixture.h"

namespace quor {
namespace {

using Leaves = SearchTest;

// nodes and leaves counted by one alphabeta call at ply 2.
struct Visit {
    int value;
    uint32_t nodes, leaves;
    int max_ply;
};

Visit visit(SearchContext &ctx, const Position &p, int depth, int gamma) {
    hashclear();
    hashkey(p, ctx.key, ctx.lock);
    ctx.material = countmaterial(p);
    ctx.ply = 2;
    ctx.nodes = ctx.leaf_count = 0;
    ctx.max_ply = 0;
    uint32_t killer = 0;
    int index = NO_RECOMMENDED_MOVE;
    Position q = p;
    const int v = alphabeta(ctx, q, depth, gamma, &killer, &index, 0, 0, 0);
    return {v, ctx.nodes, ctx.leaf_count, ctx.max_ply};
}

// A quiet leaf keeps a static value above the bound or more than TACTIC_WINDOW below it; in
// between the tactical search has its say (the start has no tactical move, so it costs one
// node and the static value stands).
TEST_F(Leaves, QuietLeafWindow) {
    struct Case {
        int offset; // static value - gamma
        uint32_t nodes;
    };
    const Case cases[] = {{1, 1}, {0, 2}, {-TACTIC_WINDOW, 2}, {-TACTIC_WINDOW - 1, 1}};
    for (const Case &c : cases) {
        int gamma = 0;
        ASSERT_TRUE(boundfor(START, 0, c.offset, gamma)) << c.offset;
        const Visit v = visit(ctx, START, 0, gamma);
        EXPECT_EQ(v.value, gamma + c.offset) << c.offset;
        EXPECT_EQ(v.nodes, c.nodes) << c.offset;
        EXPECT_EQ(v.leaves, 1u) << c.offset;
        EXPECT_EQ(v.max_ply, 2) << c.offset;
    }
}

// A threatened leaf (White to move; Black's man on 8 could take the man on 12) searches its
// moves while the static value lies within THREAT_BELOW below to THREAT_ABOVE above the
// bound; outside it, the static value is a leaf that does not count towards max_ply. The white
// king makes the safe-move count irrelevant.
TEST_F(Leaves, ThreatenedLeafWindow) {
    const Position p = {1u << 8, 0, (1u << 12) | (1u << 31), 1u << 1, WHITE};
    ASSERT_EQ(cancapture(p), 0);
    Position flipped = p;
    flipped.side = BLACK;
    ASSERT_NE(cancapture(flipped), 0);
    struct Case {
        int offset;
        bool searched;
    };
    const Case cases[] = {
        {THREAT_ABOVE + 1, false}, {THREAT_ABOVE, true}, {-THREAT_BELOW, true}, {-THREAT_BELOW - 1, false}};
    for (const Case &c : cases) {
        int gamma = 0;
        ASSERT_TRUE(boundfor(p, 1, c.offset, gamma)) << c.offset;
        const Visit v = visit(ctx, p, 0, gamma);
        if (c.searched) {
            EXPECT_GT(v.nodes, 1u) << c.offset;
        } else {
            EXPECT_EQ(v.value, gamma + c.offset) << c.offset;
            EXPECT_EQ(v.nodes, 1u) << c.offset;
            EXPECT_EQ(v.leaves, 1u) << c.offset;
            EXPECT_EQ(v.max_ply, 0) << c.offset;
        }
    }
}

// With no depth left the static cutoff margin is CUT_BASE: a value one more above the bound
// cuts before the node counts as a leaf, one CUT_BASE above is returned as a leaf.
TEST_F(Leaves, StaticCutoffAtNegativeDepth) {
    for (int offset : {CUT_BASE + 1, CUT_BASE}) {
        int gamma = 0;
        ASSERT_TRUE(boundfor(START, 0, offset, gamma)) << offset;
        const Visit v = visit(ctx, START, -4, gamma);
        EXPECT_EQ(v.value, gamma + offset);
        EXPECT_EQ(v.nodes, 1u);
        EXPECT_EQ(v.leaves, offset > CUT_BASE ? 0u : 1u) << offset;
    }
}

} // namespace
} // namespace quor
