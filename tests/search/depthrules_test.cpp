// How deep a node searches: internal iterative deepening, the single-reply extension and
// late-move reductions. A child whose table entry carries the principal-variation mark skips
// its static phase and always reaches its store, so its entry records the depth its parent
// gave it.
#include <gtest/gtest.h>

#include "db/database.h"
#include "search_fixture.h"

namespace quor {
namespace {

using DepthRules = SearchTest;

// An entry too shallow to cut anything: it only supplies a move index and, if asked, the mark.
void shallowentry(const SearchContext &ctx, const Position &p, int index, bool pv) {
    SearchContext other = ctx;
    hashkey(p, other.key, other.lock);
    storeresult(other, p, 0, 0, 0, {0, 0, 0, 0}, index);
    if (pv)
        hashprobe(other.key, other.lock, p.side)->info |= HASH_PV_BIT;
}

int storeddepth(const Position &p) {
    uint32_t key, lock;
    hashkey(p, key, lock);
    const HashEntry *e = hashprobe(key, lock, p.side);
    return e == nullptr ? -1 : entrydepth(*e);
}

int nodeat(SearchContext &ctx, Position p, int ply, int depth, int gamma) {
    hashkey(p, ctx.key, ctx.lock);
    ctx.material = countmaterial(p);
    ctx.ply = ply;
    ctx.nodes = 0;
    uint32_t killer = 0;
    int index = NO_RECOMMENDED_MOVE;
    return alphabeta(ctx, p, depth, gamma, &killer, &index, 0, 0, 0);
}

// The node is a repetition, so it returns 0 right after its internal iterative deepening; and
// so does the deepening call itself, after its own. The node count is therefore 1 plus the
// number of nested deepening calls: one for depth 25 to 40 (the call at depth - 16 is at most
// 24), two for 41 (the call at 25 deepens once more).
TEST_F(DepthRules, InternalIterativeDeepening) {
    const Position p = {(1u << 1) | (1u << 2), 1u << 13, (1u << 29) | (1u << 30), 1u << 22, BLACK};
    // The deepest node whose own deepening call does not deepen again.
    constexpr int ONE_DEEPENING = IID_MIN_DEPTH + IID_REDUCTION;
    struct Case {
        const char *name;
        int depth;
        int stored_move; // -1: no table entry
        int database_pieces;
        uint32_t nodes;
    };
    const Case cases[] = {
        {"depth 24", IID_MIN_DEPTH, -1, 0, 1},
        {"depth 25", IID_MIN_DEPTH + 1, -1, 0, 2},
        {"depth 40", ONE_DEEPENING, -1, 0, 2},
        {"depth 41", ONE_DEEPENING + 1, -1, 0, 3},
        {"hash move known", ONE_DEEPENING + 1, 3, 0, 1},
        {"stored index 27 is no move", ONE_DEEPENING + 1, NO_RECOMMENDED_MOVE, 0, 3},
        {"databases cover it", ONE_DEEPENING + 1, -1, 6, 1},
        {"databases one piece short", ONE_DEEPENING + 1, -1, 5, 3},
    };
    for (const Case &c : cases) {
        begin(p);
        if (c.stored_move >= 0)
            shallowentry(ctx, p, c.stored_move, false);
        history.entries[HISTORY_ROOT] = {ctx.key, 0}; // the same position two plies up
        history.entries[HISTORY_ROOT + 1] = {0, 0};
        ctx.database_pieces = c.database_pieces;
        EXPECT_EQ(nodeat(ctx, p, 2, c.depth, 0), 0) << c.name;
        EXPECT_EQ(ctx.nodes, c.nodes) << c.name;
    }
}

// A principal-variation node searches at depth + 2, and a lone move adds another 2 unless it
// is a capture answering a parent that had none.
TEST_F(DepthRules, SingleReply) {
    struct Case {
        const char *name;
        Position position;
        int moves;
        int parent_captures;
        int child_depth; // for a node of depth 12 at ply 2
    };
    const Case cases[] = {
        {"lone step", {1u << 0, 0, 1u << 31, 0, BLACK}, 1, 0, 12},
        {"lone capture after a quiet move", {1u << 9, 0, (1u << 13) | (1u << 31), 0, BLACK}, 1, 0, 10},
        {"lone capture after a capture", {1u << 9, 0, (1u << 13) | (1u << 31), 0, BLACK}, 1, 2, 12},
        {"two steps", {1u << 9, 0, 1u << 31, 0, BLACK}, 2, 0, 10},
    };
    for (const Case &c : cases) {
        begin(c.position);
        MoveList list = {};
        const int n = legalmoves(root, list);
        ASSERT_EQ(n, c.moves) << c.name;
        shallowentry(ctx, root, 0, true);
        for (int i = 0; i < n; ++i) {
            Position child = root;
            makemove(child, list.moves[i]);
            shallowentry(ctx, child, 0, true);
        }
        ctx.capture_counts[1] = c.parent_captures;
        nodeat(ctx, root, 2, 12, 0);
        for (int i = 0; i < n; ++i) {
            Position child = root;
            makemove(child, list.moves[i]);
            EXPECT_EQ(storeddepth(child), c.child_depth) << c.name;
        }
    }
}

// Above an effective depth of 40 the fourth and later moves are first searched two plies
// shallower; at 40 every move gets one ply less. The node fails low here, so every move is
// searched, and none of the reduced searches asks for a second look.
TEST_F(DepthRules, LateMoveReductions) {
    const Position p = {0x00000F6Fu, 0, 0xF6F00000u, 0, BLACK};
    const MaterialCount counts = countmaterial(p);
    // A bound the static value lies on, so the margin rules leave the depth as it is.
    int gamma = 0;
    for (int tries = 0; tries < 20; ++tries) {
        Position e = p;
        gamma = evaluate(e, counts, gamma, 0, 0);
    }
    Position e = p;
    ASSERT_EQ(evaluate(e, counts, gamma, 0, 0), gamma);
    for (int depth : {LMR_MIN_DEPTH, LMR_MIN_DEPTH + 1}) {
        begin(p);
        MoveList list = {};
        MoveValues values;
        const int n = generatemoves(ctx.history, root, list, values, NO_RECOMMENDED_MOVE, 0);
        ASSERT_EQ(n, 10);
        for (int i = 0; i < n; ++i) {
            Position child = p;
            makemove(child, list.moves[i]);
            shallowentry(ctx, child, 0, true);
        }
        EXPECT_LE(nodeat(ctx, p, 2, depth, gamma), gamma);
        int full = 0, reduced = 0;
        for (int i = 0; i < n; ++i) {
            Position child = p;
            makemove(child, list.moves[i]);
            const int d = storeddepth(child);
            full += d == depth - PLY;
            reduced += d == depth - 2 * PLY;
        }
        if (depth == LMR_MIN_DEPTH) {
            EXPECT_EQ(full, n);
        } else {
            EXPECT_EQ(full, LMR_FULL_MOVES);
            EXPECT_EQ(reduced, n - LMR_FULL_MOVES);
        }
    }
}

// Kings shut in behind their own men on their crowning row make the node half a ply deeper,
// in place of the margin rules: far below the bound it would otherwise lose three plies. One
// more man of the jammed side keeps the children from having no move at all.
TEST_F(DepthRules, JammedKings) {
    struct Case {
        const char *name;
        Position position;
        int child_depth; // for a node of depth 24
    };
    const Case cases[] = {
        {"black kings", {0x0E000002u, 0xF0000000u, (1u << 24) | (1u << 12) | (1u << 13), 0, WHITE}, 22},
        {"white kings", {(1u << 7) | (1u << 18) | (1u << 19), 0, 0x40000070u, 0x0000000Fu, BLACK}, 22},
        {"square 24 empty", {0x0E000002u, 0xF0000000u, (1u << 20) | (1u << 12) | (1u << 13), 0, WHITE}, 8},
    };
    for (const Case &c : cases) {
        begin(c.position);
        ASSERT_EQ(cancapture(root), 0) << c.name;
        // A bound the static value lies at least MARGIN_CAP below.
        int gamma = 0, below = 0;
        for (int tries = 0; tries < 10 && below < MARGIN_CAP; ++tries) {
            Position e = root;
            below = gamma - evaluate(e, countmaterial(root), gamma, 0, 0);
            if (below < MARGIN_CAP)
                gamma += 200 - below;
        }
        ASSERT_GE(below, MARGIN_CAP) << c.name;
        MoveList list = {};
        const int n = legalmoves(root, list);
        ASSERT_GT(n, 1) << c.name;
        for (int i = 0; i < n; ++i) {
            Position child = root;
            makemove(child, list.moves[i]);
            shallowentry(ctx, child, 0, true);
        }
        nodeat(ctx, root, 2, 24, gamma);
        for (int i = 0; i < n; ++i) {
            Position child = root;
            makemove(child, list.moves[i]);
            EXPECT_EQ(storeddepth(child), c.child_depth) << c.name << " move " << i;
        }
    }
}

} // namespace
} // namespace quor
