#include <algorithm>
#include <cassert>
#include <climits>

#include "board/movegen.h"
#include "db/database.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

namespace {

// Exact results from the endgame databases. Returns true with the node's value when
// the result settles it; may leave a won value as the node's static value.
bool databasestep(SearchContext &ctx, Position &position, int depth, int gamma, NodeFacts &facts,
                  int &value) {
    const int cache_only = depth < DB_CACHE_ONLY_DEPTH && !facts.pv_mark ? 1 : 0;
    const int result = dblookup(position, cache_only, ctx.material);
    if (result == DB_UNAVAILABLE) {
        ctx.db_unavailable += 1;
        return false;
    }
    if (result == DB_NOT_COVERED)
        return false;
    ctx.db_hits += 1;
    if (result == DB_DRAW) {
        value = 0;
        return true;
    }
    if (result == DB_WIN) {
        // A win proves any bound below 300 at once; higher bounds need its size.
        if (gamma < DB_WIN_THRESHOLD) {
            value = DB_WIN_VALUE;
            return true;
        }
        const int v = winvalue(position, ctx.material);
        if (v > gamma) {
            value = v;
            return true;
        }
        facts.static_value = v;
    } else if (result == DB_LOSS) {
        if (gamma > -DB_WIN_THRESHOLD) {
            value = -DB_WIN_VALUE;
            return true;
        }
        position.side ^= SIDE_FLIP;
        const int v = -winvalue(position, ctx.material);
        position.side ^= SIDE_FLIP;
        if (v <= gamma) {
            value = v;
            return true;
        }
        facts.static_value = v;
    }
    return false;
}

// A child whose stored upper bound already proves this node's fail-high spares the
// whole move loop. Returns the best such bound (INT_MIN when none) and its move's index. The
// children's keys and locks are left in keys and locks for the move loop.
int transpositioncutoff(const SearchContext &ctx, const Position &position, const MoveList &list, int n,
                        int depth, uint32_t *keys, uint32_t *locks, int &index) {
    // The children's buckets are scattered over the table: ask for all of them first, so the
    // memory fetches overlap instead of following one another.
    for (int i = 0; i < n; ++i) {
        keys[i] = ctx.key;
        locks[i] = ctx.lock;
        hashupdate(list.moves[i], keys[i], locks[i]);
        hashprefetch(keys[i]);
    }
    int bound = INT_MIN;
    const int child_side = position.side ^ SIDE_FLIP;
    for (int i = 0; i < n; ++i) {
        const HashEntry *e = hashprobe(keys[i], locks[i], child_side);
        if (e == nullptr || entrydepth(*e) < depth - PLY || !entryupper(*e))
            continue;
        const int v = -entryvalue(*e);
        if (v > bound) {
            bound = v;
            index = i;
        }
    }
    return bound;
}

// Best first: the highest ordering value, the lowest index among equals. Searched moves are
// marked with -1. The scan keeps the best value in hand and chooses without a branch: which
// entry is higher is a coin toss for the branch predictor.
inline int pickmove(int32_t *values, int n) {
    int pick = 0;
    int32_t best = values[0];
    for (int i = 1; i < n; ++i) {
        const bool higher = values[i] > best;
        best = higher ? values[i] : best;
        pick = higher ? i : pick;
    }
    values[pick] = -1;
    return pick;
}

} // namespace

int alphabeta(SearchContext &ctx, Position &position, int depth, int gamma, uint32_t *killer, int *best_index,
              int carry_big, int carry_small, int iid) {
    assert(ctx.ply >= 0 && ctx.ply <= MAXPLY);
    assert(gamma > -2 * INFINITE_VALUE && gamma < 2 * INFINITE_VALUE);
    assert(consistent(ctx, position));

    // Clock and node count.
    checkclock(ctx);
    ctx.nodes += 1;

    // A side without pieces has lost, stop or no stop.
    int value;
    if (nopieces(ctx, position, value))
        return value;

    // After a stop request values no longer matter.
    if (stoprequested(ctx))
        return 0;

    const int database_pieces = ctx.database_pieces;

    // The path is as long as the history allows.
    if (ctx.ply >= MAXPLY) {
        ctx.leaf_count += 1;
        ctx.leaf_ply_sum += static_cast<uint32_t>(ctx.ply);
        return evaluate(position, ctx.material, gamma, 0, database_pieces);
    }

    // Transposition table.
    NodeFacts facts = {false, false, false, false, NO_STATIC};
    int hashmove = NO_RECOMMENDED_MOVE;
    if (depth >= 0 && iid == 0) {
        const HashEntry *e = hashprobe(ctx.key, ctx.lock, position.side);
        if (e != nullptr) {
            hashmove = entrymove(*e);
            facts.pv_mark = entrypv(*e);
            if (entrydepth(*e) >= depth) {
                const int v = entryvalue(*e);
                if (entryupper(*e) ? v <= gamma : v > gamma)
                    return v;
            }
        }
    }

    // Internal iterative deepening finds a move to try first.
    const int pieces = totalpieces(ctx.material);
    if (hashmove == NO_RECOMMENDED_MOVE && depth > IID_MIN_DEPTH && pieces > database_pieces)
        alphabeta(ctx, position, depth - IID_REDUCTION, gamma, killer, &hashmove, carry_big, carry_small, 1);

    // Repetition.
    if (isrepetition(ctx, position))
        return 0;

    // Captures are compulsory; without one, is the opponent threatening one?
    MoveList list;
    MoveValues values;
    int n = 0;
    facts.has_capture = cancapture(position) != 0;
    if (facts.has_capture) {
        n = generatecaptures(position, list, values, hashmove);
    } else {
        position.side ^= SIDE_FLIP;
        facts.threatened = cancapture(position) != 0;
        position.side ^= SIDE_FLIP;
    }
    ctx.capture_counts[ctx.ply] = n;

    // Endgame databases, in quiet positions only.
    facts.db_range = pieces <= database_pieces && ctx.material.bm + ctx.material.bk <= DB_SIDE_LIMIT &&
                     ctx.material.wm + ctx.material.wk <= DB_SIDE_LIMIT;
    if (facts.db_range && !facts.has_capture && !facts.threatened &&
        databasestep(ctx, position, depth, gamma, facts, value))
        return value;

    // Static phase: depth adjustment, static cutoffs and leaves.
    int f = depth;
    if (staticphase(ctx, position, depth, gamma, iid, facts, f, carry_big, carry_small, value))
        return value;

    // Ordinary moves.
    if (n == 0) {
        n = generatemoves(ctx.history, position, list, values, hashmove, *killer);
        if (n == 0)
            return ctx.ply - INFINITE_VALUE;
    }

    // A lone move is extended, unless it is a capture answering a quiet move.
    const int parent_captures = ctx.ply > 0 ? ctx.capture_counts[ctx.ply - 1] : 0;
    if (n == 1 && (ctx.capture_counts[ctx.ply] == 0 || parent_captures != 0))
        f += HALF_PLY;

    // Enhanced transposition cutoff. It computes every child's key; without it they
    // are computed as the move loop reaches them.
    uint32_t keys[MAXMOVES], locks[MAXMOVES];
    const bool known_keys = f > ETC_MIN_DEPTH;
    if (known_keys) {
        int index = 0;
        const int bound = transpositioncutoff(ctx, position, list, n, f, keys, locks, index);
        if (bound != INT_MIN && bound > gamma) {
            *best_index = index;
            return bound;
        }
    }

    // The move loop, with late-move reductions. Each move's successor is chosen, and
    // its bucket asked for, before the move is searched: the fetch then overlaps the whole
    // subtree instead of stalling the child's first probe. A child with a depth below zero
    // never probes, so its bucket is not fetched.
    const uint32_t key = ctx.key, lock = ctx.lock;
    const MaterialCount material = ctx.material;
    const bool children_probe = f - PLY >= 0;
    auto childkey = [&](int at) {
        if (!known_keys) {
            keys[at] = key;
            locks[at] = lock;
            hashupdate(list.moves[at], keys[at], locks[at]);
            if (children_probe)
                hashprefetch(keys[at]);
        }
    };
    uint32_t child_killer = 0;
    int scratch = NO_RECOMMENDED_MOVE;
    int best = -INFINITE_VALUE;
    int best_move = -1;
    int next = pickmove(values, n);
    childkey(next);
    for (int searched = 0; searched < n; ++searched) {
        const int i = next;
        const Move &m = list.moves[i];
        if (searched == 0)
            best_move = i;
        if (searched + 1 < n) {
            next = pickmove(values, n);
            childkey(next);
        }

        ctx.key = keys[i];
        ctx.lock = locks[i];
        Position child = position;
        makemove(child, m);
        ctx.ply += 1;
        updatematerial(ctx.material, m, position.side, facts.has_capture);
        ctx.game_history[HISTORY_ROOT + ctx.ply] = {ctx.key, m.bm | m.wm};

        int v;
        if (f > LMR_MIN_DEPTH && searched >= LMR_FULL_MOVES && !facts.pv_mark) {
            v = -alphabeta(ctx, child, f - 2 * PLY, -gamma - 1, &child_killer, &scratch, carry_big,
                           carry_small, 0);
            if (v > gamma)
                v = -alphabeta(ctx, child, f - PLY, -gamma - 1, &child_killer, &scratch, carry_big,
                               carry_small, 0);
        } else {
            v = -alphabeta(ctx, child, f - PLY, -gamma - 1, &child_killer, &scratch, carry_big, carry_small,
                           0);
        }

        ctx.ply -= 1;
        ctx.key = key;
        ctx.lock = lock;
        ctx.material = material;

        best = std::max(best, v);
        if (best > gamma) {
            best_move = i;
            ctx.cutoffs += 1;
            if (searched == 0)
                ctx.first_move_cutoffs += 1;
            break;
        }
    }

    // Report, store and remember the killer.
    *best_index = best_move;
    if (depth >= 0)
        storeresult(ctx, position, best, gamma, depth, list.moves[best_move], best_move);
    *killer = moverchange(list.moves[best_move], position.side);
    return best;
}

} // namespace quor
