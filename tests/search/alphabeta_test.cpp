#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "search_fixture.h"

namespace quor {
namespace {

using AlphaBeta = SearchTest;

// Calls alphabeta on position as if it were reached at ply, with the context set for it.
int searchat(SearchContext &ctx, Position position, int ply, int depth, int gamma, int iid = 0) {
    hashkey(position, ctx.key, ctx.lock);
    ctx.material = countmaterial(position);
    ctx.ply = ply;
    uint32_t killer = 0;
    int index = NO_RECOMMENDED_MOVE;
    return alphabeta(ctx, position, depth, gamma, &killer, &index, 0, 0, iid);
}

TEST_F(AlphaBeta, GameOverValues) {
    // No pieces: decided before the stop flag is read.
    stop = 1;
    EXPECT_EQ(searchat(ctx, {0, 0, 1u << 20, 0, BLACK}, 3, 8, 0), 3 - 2000);
    EXPECT_EQ(searchat(ctx, {1u << 5, 0, 0, 0, BLACK}, 3, 8, 0), 2000 - 3);
    EXPECT_EQ(searchat(ctx, {0, 1u << 5, 0, 0, WHITE}, 4, 8, 0), 4 - 2000);
    // Pieces but no move (the man on 24 is blocked by the man on 28): lost at this ply, after
    // the static steps had their chance.
    stop = 0;
    const Position blocked = {1u << 24, 0, 1u << 28, 0, BLACK};
    for (int depth : {-4, 0, 8, 30})
        EXPECT_EQ(searchat(ctx, blocked, 3, depth, -100), 3 - 2000) << depth;
    // At the root the first test fails low with -2000 and the interval closes.
    begin(blocked);
    MoveList list = {};
    EXPECT_EQ(legalmoves(root, list), 0);
    Move best = {};
    EXPECT_EQ(rootsearch(ctx, root, list, 0, 12, &best), -2000);
    EXPECT_NE(std::strstr(reply, "value=-2000"), nullptr) << reply;
}

// A repeated position is a draw only when both sides have kings: with kings on one side the
// history is not even read.
TEST_F(AlphaBeta, RepetitionNeedsKingsOnBothSides) {
    const Position both = {1u << 5, 1u << 13, 0, 1u << 26, BLACK};
    const Position one = {1u << 5, 1u << 13, 1u << 26, 0, BLACK};
    for (const Position &p : {both, one}) {
        begin(p);
        uint32_t key, lock;
        hashkey(p, key, lock);
        history.entries[HISTORY_ROOT] = {key, 0}; // the same position two plies up
        history.entries[HISTORY_ROOT + 1] = {1, 0};
        const int v = searchat(ctx, p, 2, 12, 0);
        if (p.wk != 0)
            EXPECT_EQ(v, 0);
        else
            EXPECT_GT(v, 100); // a king and a man against a man
    }
}

// The probe cuts only with enough depth and the right bound; otherwise the entry still
// gives its move. A cut costs exactly one node.
TEST_F(AlphaBeta, TableProbeRules) {
    struct Case {
        const char *name;
        int stored_depth, stored_value, stored_gamma;
        int depth, gamma, iid;
        bool cuts;
    };
    const Case cases[] = {
        {"lower bound above gamma", 16, 150, 149, 16, 100, 0, true},
        {"one quarter ply short", 15, 150, 149, 16, 100, 0, false},
        {"lower bound not above gamma", 16, 100, 99, 16, 100, 0, false},
        {"upper bound at gamma", 20, 100, 100, 16, 100, 0, true},
        {"upper bound above gamma", 20, 101, 101, 16, 100, 0, false},
        {"iid call skips the probe", 20, 150, 149, 16, 100, 1, false},
        {"negative depth skips the probe", 0, 150, 149, -4, 100, 0, false},
    };
    for (const Case &c : cases) {
        begin(START);
        storeresult(ctx, START, c.stored_value, c.stored_gamma, c.stored_depth, {0, 0, 0, 0}, 3);
        ctx.nodes = 0;
        const int v = searchat(ctx, START, 2, c.depth, c.gamma, c.iid);
        if (c.cuts) {
            EXPECT_EQ(v, c.stored_value) << c.name;
            EXPECT_EQ(ctx.nodes, 1u) << c.name;
        } else if (c.depth >= 0) {
            EXPECT_GT(ctx.nodes, 1u) << c.name;
        } else {
            EXPECT_NE(v, c.stored_value) << c.name; // a leaf: evaluated, not read back
        }
    }
}

// A principal-variation node is searched half a ply deeper and skips the static phase, so its
// effective depth is exactly depth + HALF_PLY: enhanced transposition cutoffs start above
// ETC_MIN_DEPTH.
TEST_F(AlphaBeta, TranspositionCutoffThreshold) {
    MoveList list = {};
    MoveValues values;
    const int n = generatemoves(ctx.history, root, list, values, NO_RECOMMENDED_MOVE, 0);
    ASSERT_EQ(n, 7);
    const int through = 4;
    const int first = ETC_MIN_DEPTH + 1 - HALF_PLY; // the shallowest node that tries them
    for (int depth : {first, first - 1}) {
        begin(START);
        // The node's own entry: too shallow to cut, but it carries the mark.
        storeresult(ctx, START, 0, 0, 0, list.moves[0], 0);
        hashprobe(ctx.key, ctx.lock, BLACK)->info |= HASH_PV_BIT;
        // Move 4's child has a deep upper bound of -500 for White: at least 500 for us.
        Position child = START;
        makemove(child, list.moves[through]);
        SearchContext other = ctx;
        hashkey(child, other.key, other.lock);
        storeresult(other, child, -500, -400, 40, list.moves[0], 0);

        hashkey(START, ctx.key, ctx.lock);
        ctx.material = countmaterial(START);
        ctx.ply = 2;
        ctx.nodes = 0;
        uint32_t killer = 0;
        int index = NO_RECOMMENDED_MOVE;
        const int v = alphabeta(ctx, root, depth, 0, &killer, &index, 0, 0, 0);
        if (depth == first) {
            EXPECT_EQ(v, 500);
            EXPECT_EQ(index, through);
            EXPECT_EQ(ctx.nodes, 1u);
            EXPECT_EQ(killer, 0u) << "no killer after a transposition cutoff";
        } else {
            EXPECT_GT(ctx.nodes, 1u);
            EXPECT_NE(killer, 0u);
        }
    }
}

// The static cutoff margin is CUT_BASE plus CUT_PER_DEPTH per quarter ply left, and there is
// none from CUT_MAX_DEPTH on.
TEST_F(AlphaBeta, StaticCutoffMargin) {
    const MaterialCount counts = countmaterial(START);
    Position p = START;
    struct Case {
        int depth, excess;
        bool cuts;
    };
    // excess: how far the static value lies above gamma + CUT_BASE + CUT_PER_DEPTH * depth.
    const Case cases[] = {{CUT_MAX_DEPTH - 1, 1, true},
                          {CUT_MAX_DEPTH - 1, 0, false},
                          {CUT_MAX_DEPTH, 200, false},
                          {8, 1, true},
                          {8, 0, false}};
    for (const Case &c : cases) {
        // The evaluation takes its shortcuts around the bound, so find a bound that gives the
        // wanted distance with the value computed at that very bound.
        const int margin = CUT_BASE + CUT_PER_DEPTH * c.depth;
        int gamma = -margin;
        for (int tries = 0; tries < 20; ++tries) {
            const int s = evaluate(p, counts, gamma, 0, 0);
            if (s - margin - gamma == c.excess)
                break;
            gamma = s - margin - c.excess;
        }
        const int s = evaluate(p, counts, gamma, 0, 0);
        ASSERT_EQ(s - margin - gamma, c.excess) << c.depth;
        begin(START);
        // Depth above 24 runs internal iterative deepening first; it too may cut statically.
        const int v = searchat(ctx, START, 2, c.depth, gamma);
        if (c.cuts) {
            EXPECT_EQ(v, s) << c.depth;
            EXPECT_LE(ctx.nodes, 2u) << c.depth;
        } else {
            EXPECT_GT(ctx.nodes, 2u) << c.depth;
        }
    }
}

TEST_F(AlphaBeta, FindsTheShot) {
    begin(SHOT);
    Move best = {};
    const int value = deepen(3, &best);
    Position after = SHOT;
    makemove(after, best);
    EXPECT_TRUE(cancapture(after)) << "the shot is the one move that offers a man";
    EXPECT_GT(value, 150); // two men up afterwards
}

TEST_F(AlphaBeta, LoneMoveIsPlayed) {
    const Position p = {1u << 0, 0, 1u << 31, 0, BLACK}; // the man on 0 can only go to 4
    begin(p);
    MoveList list;
    ASSERT_EQ(legalmoves(root, list), 1);
    const Move only = list.moves[0];
    Move best = {};
    rootsearch(ctx, root, list, 0, 20, &best);
    EXPECT_EQ(best, only);
    EXPECT_EQ(list.moves[0], only);
    EXPECT_EQ(list.moves[1], (Move{0, 0, 0, 0}));
}

// The move that reaches the test value goes to the front; the others keep their order.
TEST_F(AlphaBeta, ProvingMoveMovesToTheFront) {
    begin(SHOT);
    MoveList generated;
    const int n = legalmoves(root, generated);
    ASSERT_GE(n, 4);
    int shot = -1;
    for (int i = 0; i < n; ++i) {
        Position after = SHOT;
        makemove(after, generated.moves[i]);
        if (cancapture(after))
            shot = i;
    }
    ASSERT_GE(shot, 0);
    // The list: two quiet moves, the shot third, then the rest.
    MoveList list = {};
    int k = 0;
    for (int i = 0; i < n && k < 2; ++i)
        if (i != shot)
            list.moves[k++] = generated.moves[i];
    list.moves[k++] = generated.moves[shot];
    for (int i = 0; i < n; ++i)
        if (i != shot && !(generated.moves[i] == list.moves[0]) && !(generated.moves[i] == list.moves[1]))
            list.moves[k++] = generated.moves[i];
    const MoveList before = list;
    Move best = {};
    const int v = roottest(ctx, root, list, 12, 199, 200, &best);
    EXPECT_GE(v, 200);
    EXPECT_EQ(best, before.moves[2]);
    EXPECT_EQ(list.moves[0], before.moves[2]);
    EXPECT_EQ(list.moves[1], before.moves[0]);
    EXPECT_EQ(list.moves[2], before.moves[1]);
    for (int i = 3; i < n; ++i)
        EXPECT_EQ(list.moves[i], before.moves[i]);
    // A failing pass keeps the order and names the first move.
    const MoveList kept = list;
    EXPECT_LT(roottest(ctx, root, list, 12, 999, 1000, &best), 1000);
    EXPECT_EQ(best, kept.moves[0]);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(list.moves[i], kept.moves[i]);
}

// The search gives back the position and the context it was handed, and the same search from
// the same state gives the same nodes, value and move.
TEST_F(AlphaBeta, RestoresStateAndRepeatsItself) {
    uint32_t nodes[2];
    int values[2];
    Move moves[2];
    for (int run = 0; run < 2; ++run) {
        begin(START);
        const SearchContext entry = ctx;
        values[run] = deepen(7, &moves[run]);
        nodes[run] = ctx.nodes;
        EXPECT_EQ(root.bm, START.bm);
        EXPECT_EQ(root.wm, START.wm);
        EXPECT_EQ(root.side, START.side);
        EXPECT_EQ(ctx.ply, 0);
        EXPECT_EQ(ctx.key, entry.key);
        EXPECT_EQ(ctx.lock, entry.lock);
        EXPECT_TRUE(consistent(ctx, root));
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(moves[0], moves[1]);
    EXPECT_GT(nodes[0], 1000u);
}

// Without a table (its allocation failed) nothing is found or kept, and the search still works.
TEST_F(AlphaBeta, SearchesWithoutATable) {
    hashrelease();
    begin(START);
    Move best = {};
    const int value = deepen(7, &best);
    MoveList list = {};
    const int n = legalmoves(START, list);
    bool listed = false;
    for (int i = 0; i < n; ++i)
        listed = listed || list.moves[i] == best;
    EXPECT_TRUE(listed);
    EXPECT_LT(std::abs(value), 200);
    EXPECT_TRUE(consistent(ctx, root));
    ASSERT_EQ(hashallocate(1u << 16), 1u << 16);
}

TEST_F(AlphaBeta, StopRequests) {
    // A stop before the search: every test returns 0 at once and nothing is counted.
    begin(START);
    MoveList list;
    legalmoves(root, list);
    stop = 1;
    Move best = {};
    EXPECT_EQ(roottest(ctx, root, list, 40, -1, 0, &best), 0);
    EXPECT_EQ(ctx.nodes, 0u);
    EXPECT_EQ(rootsearch(ctx, root, list, 25, 40, &best), 0);

    // The hard limit has long passed; the clock is first read at node 65536 here, and the
    // search winds down within a few thousand nodes of it.
    begin(START);
    ctx.search_mode = 0;
    ctx.start_time = clockms() - 1e6;
    ctx.hard_limit = 1.0;
    ctx.nodes = 1;
    deepen(21, &best);
    EXPECT_EQ(stop, 1);
    EXPECT_GE(ctx.nodes, 65536u);
    // The clock is read when an alpha-beta node starts on a multiple of 65536; a multiple
    // passed inside a capture search is skipped. After the read that stops it, the search
    // winds down within a few thousand nodes.
    EXPECT_LT(ctx.nodes % 65536u, 5000u);
}

// The capture search is a fail-soft alpha-beta over the capture tree, so it must agree with a
// plain minimax of the same tree (same evaluation bounds at the leaves): it fails high exactly
// when the minimax value is above the bound, with a value that bounds the minimax value.
int capturereference(Position p, int ply, int a) {
    if ((p.bm | p.bk) == 0)
        return p.side == BLACK ? ply - 2000 : 2000 - ply;
    if ((p.wm | p.wk) == 0)
        return p.side == WHITE ? ply - 2000 : 2000 - ply;
    if (!cancapture(p))
        return evaluate(p, countmaterial(p), a, 0, 0);
    MoveList list;
    MoveValues values;
    const int n = generatecaptures(p, list, values, NO_RECOMMENDED_MOVE);
    int best = -2000;
    for (int i = 0; i < n; ++i) {
        Position child = p;
        makemove(child, list.moves[i]);
        best = std::max(best, -capturereference(child, ply + 1, -a - 1));
    }
    return best;
}

TEST_F(AlphaBeta, CaptureSearchAgreesWithMinimax) {
    int checked = 0;
    for (unsigned seed = 1; seed <= 40; ++seed)
        randomgame(seed, 120, [&](const Position &p, const Move &) {
            if (!cancapture(p))
                return;
            for (int a : {-300, -100, -1, 0, 50, 200}) {
                Position q = p;
                hashkey(q, ctx.key, ctx.lock);
                ctx.material = countmaterial(q);
                ctx.ply = 5;
                const int reference = capturereference(q, 5, a);
                const int v = capturesearch(ctx, q, a, a + 1);
                ASSERT_EQ(v > a, reference > a) << "bound " << a;
                if (v > a)
                    ASSERT_LE(v, reference);
                else
                    ASSERT_GE(v, reference);
                ASSERT_TRUE(consistent(ctx, q));
                ++checked;
            }
        });
    EXPECT_GT(checked, 200);
}

TEST_F(AlphaBeta, QuiescenceEdges) {
    auto prepare = [&](const Position &p, int ply) {
        hashkey(p, ctx.key, ctx.lock);
        ctx.material = countmaterial(p);
        ctx.ply = ply;
        ctx.nodes = 0;
    };
    // The start has no exchange and no threat: nothing to try, one node.
    MoveList list;
    ASSERT_EQ(exchangemoves(START, list), 0);
    ASSERT_EQ(threatmoves(START, list), 0);
    Position p = START;
    prepare(p, 3);
    EXPECT_EQ(tacticsearch(ctx, p, 0, 1), -2000);
    EXPECT_EQ(ctx.nodes, 1u);
    // A quiet position is its evaluation at the bound.
    for (int a : {-500, 0, 37}) {
        prepare(p, 3);
        EXPECT_EQ(capturesearch(ctx, p, a, a + 1), evaluate(p, countmaterial(p), a, 0, 0));
    }
    // Taking the last piece wins at the child's ply.
    Position last = {1u << 9, 0, 1u << 13, 0, BLACK};
    prepare(last, 4);
    EXPECT_EQ(capturesearch(ctx, last, 0, 1), 2000 - 5);
    EXPECT_EQ(ctx.nodes, 2u);
    EXPECT_TRUE(consistent(ctx, last));
    // Two captures, each leaving a quiet position: once the first in generator order fails
    // high the second is not searched; below the bound both are.
    Position two = {(1u << 5) | (1u << 8) | (1u << 10), 0, (1u << 12) | (1u << 14), 0, BLACK};
    MoveValues values;
    ASSERT_EQ(generatecaptures(two, list, values, NO_RECOMMENDED_MOVE), 2);
    for (int i = 0; i < 2; ++i) {
        Position child = two;
        makemove(child, list.moves[i]);
        ASSERT_EQ(cancapture(child), 0);
    }
    for (int a : {-500, 1500}) {
        prepare(two, 3);
        capturesearch(ctx, two, a, a + 1);
        EXPECT_EQ(ctx.nodes, a < 0 ? 2u : 3u) << a;
    }
}

// The search keeps the key, the lock and the material by increments; along random games
// (captures by kings and men, crownings) they must equal what a recount gives.
TEST(Increments, KeysAndMaterialAlongRandomGames) {
    installhashkeys();
    for (unsigned seed = 100; seed < 160; ++seed) {
        uint32_t key, lock;
        hashkey(START, key, lock);
        MaterialCount material = countmaterial(START);
        randomgame(seed, 200, [&](const Position &p, const Move &m) {
            const bool capture = cancapture(p) != 0;
            hashupdate(m, key, lock);
            updatematerial(material, m, p.side, capture);
            Position q = p;
            makemove(q, m);
            uint32_t fresh_key, fresh_lock;
            hashkey(q, fresh_key, fresh_lock);
            const MaterialCount fresh = countmaterial(q);
            ASSERT_EQ(key, fresh_key);
            ASSERT_EQ(lock, fresh_lock);
            ASSERT_EQ(material.bm, fresh.bm);
            ASSERT_EQ(material.bk, fresh.bk);
            ASSERT_EQ(material.wm, fresh.wm);
            ASSERT_EQ(material.wk, fresh.wk);
        });
    }
}

} // namespace
} // namespace quor
