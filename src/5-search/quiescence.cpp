#include <algorithm>
#include <cassert>

#include "board/movegen.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

// The few quiet moves that can change the material balance at once: exchanges, resolved by
// the capture search, then threats, searched by the full search at depth 0 so that the
// threatened side gets to answer. Kept out of line: its only caller, the static phase, runs at
// every node, this only at a few of the leaves.
[[gnu::noinline]] int tacticsearch(SearchContext &ctx, Position &position, int a, int b) {
    ctx.nodes += 1;
    int value;
    if (nopieces(ctx, position, value))
        return value;

    const uint32_t key = ctx.key, lock = ctx.lock;
    int best = -INFINITE_VALUE;
    MoveList list;
    const int exchanges = exchangemoves(position, list);
    for (int i = 0; i < exchanges; ++i) {
        const Move &m = list.moves[i];
        Position child = position;
        makemove(child, m);
        ctx.ply += 1;
        hashupdate(m, ctx.key, ctx.lock);
        const int v = -capturesearch(ctx, child, -b, -a);
        ctx.ply -= 1;
        ctx.key = key;
        ctx.lock = lock;
        best = std::max(best, v);
        if (best > a)
            return best;
    }

    // The threats are searched by the full search, which probes the table first thing: their
    // buckets are all asked for at once.
    const int threats = threatmoves(position, list);
    uint32_t keys[MAXMOVES], locks[MAXMOVES];
    for (int i = 0; i < threats; ++i) {
        keys[i] = key;
        locks[i] = lock;
        hashupdate(list.moves[i], keys[i], locks[i]);
        hashprefetch(keys[i]);
    }
    uint32_t killer = 0;
    int scratch = NO_RECOMMENDED_MOVE;
    for (int i = 0; i < threats; ++i) {
        const Move &m = list.moves[i];
        Position child = position;
        makemove(child, m);
        ctx.ply += 1;
        ctx.key = keys[i];
        ctx.lock = locks[i];
        const int v = -alphabeta(ctx, child, 0, -a - 1, &killer, &scratch, 0, 0, 0);
        ctx.ply -= 1;
        ctx.key = key;
        ctx.lock = lock;
        best = std::max(best, v);
        if (best > a)
            return best;
    }
    return best;
}

// Captures only, in generator order; only positions without a capture are evaluated, since
// captures are compulsory. Every capture removes a piece, so no depth limit is needed.
int capturesearch(SearchContext &ctx, Position &position, int a, int b) {
    assert(consistent(ctx, position));
    ctx.nodes += 1;
    int value;
    if (nopieces(ctx, position, value))
        return value;
    if (!cancapture(position))
        return evaluate(position, ctx.material, a, 0, ctx.database_pieces);

    MoveList list;
    MoveValues values;
    const int n = generatecaptures(position, list, values, NO_RECOMMENDED_MOVE);
    if (n == 0)
        return -INFINITE_VALUE;

    const uint32_t key = ctx.key, lock = ctx.lock;
    const MaterialCount material = ctx.material;
    int best = -INFINITE_VALUE;
    for (int i = 0; i < n; ++i) {
        const Move &m = list.moves[i];
        Position child = position;
        makemove(child, m);
        ctx.ply += 1;
        hashupdate(m, ctx.key, ctx.lock);
        updatematerial(ctx.material, m, position.side, true);
        const int v = -capturesearch(ctx, child, -b, -a);
        ctx.ply -= 1;
        ctx.key = key;
        ctx.lock = lock;
        ctx.material = material;
        best = std::max(best, v);
        if (best > a)
            break;
    }
    return best;
}

} // namespace quor
