#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"
#include "search/searchtexts.h"

namespace quor {

namespace {

// The index of move in the list the generators give for the position, which is what the table
// stores; the list's length when it is not there.
int generatorindex(SearchContext &ctx, Position &position, const Move &move) {
    MoveList list;
    MoveValues values;
    int n = generatecaptures(position, list, values, 0);
    ctx.capture_counts[ctx.ply] = n;
    if (n == 0)
        n = generatemoves(ctx.history, position, list, values, 0, 0);
    int index = 0;
    while (index < n && !(list.moves[index] == move))
        ++index;
    return index;
}

} // namespace

int rootmovecount(const MoveList &root) {
    const Move none = {0, 0, 0, 0};
    int n = 0;
    while (n < MOVELIST_BOUND && !(root.moves[n] == none))
        ++n;
    return n;
}

int roottest(SearchContext &ctx, Position &position, MoveList &root, int depth, int lower, int upper,
             Move *best) {
    (void)lower; // the window is always (upper - 1, upper)
    const int g = upper;
    // After a stop request values no longer matter.
    if (stoprequested(ctx))
        return 0;
    ctx.nodes += 1;
    // A side without moves has lost.
    const int n = rootmovecount(root);
    if (n == 0)
        return ctx.ply - INFINITE_VALUE;

    // One pass, stopping at the first move that reaches g.
    *best = root.moves[0];
    int best_value = -INFINITE_VALUE;
    int cut = 0;
    const uint32_t key = ctx.key, lock = ctx.lock;
    const MaterialCount material = ctx.material;
    uint32_t killer = 0;
    int scratch = NO_RECOMMENDED_MOVE;
    for (int i = 0; i < n; ++i) {
        const Move m = root.moves[i];
        makemove(position, m);
        ctx.material = countmaterial(position);
        ctx.ply += 1;
        hashupdate(m, ctx.key, ctx.lock);
        ctx.game_history[HISTORY_ROOT + ctx.ply] = {ctx.key, m.bm | m.wm};
        const int v = -alphabeta(ctx, position, depth - PLY, -g, &killer, &scratch, 0, 0, 0);
        ctx.ply -= 1;
        makemove(position, m);
        ctx.key = key;
        ctx.lock = lock;
        ctx.material = material;
        best_value = std::max(best_value, v);
        if (v >= g) {
            *best = m;
            cut = i;
            break;
        }
    }

    // Store under the index the generators give the best move.
    const int index = generatorindex(ctx, position, *best);
    if (depth >= 0)
        storeresult(ctx, position, best_value, g - 1, depth, *best, index);

    // The move that proved the bound goes first.
    if (cut > 0) {
        const Move front = root.moves[cut];
        std::memmove(&root.moves[1], &root.moves[0], sizeof(Move) * static_cast<size_t>(cut));
        root.moves[0] = front;
    }
    return best_value;
}

int rootsearch(SearchContext &ctx, Position &position, MoveList &root, int guess, int depth, Move *best) {
    int lower = -INFINITE_VALUE, upper = INFINITE_VALUE;
    char valuetext[REPLY_SIZE] = {};
    char pv[REPLY_SIZE] = {};
    double elapsed = 0.0;
    int v = guess;
    do {
        const int g = guess == lower ? guess + 1 : guess;
        v = roottest(ctx, position, root, depth, g - 1, g, best);
        if (v < g) {
            upper = v;
            snprintf(valuetext, sizeof valuetext, SEARCHTEXT_VALUE_BELOW, g);
        } else {
            lower = v;
            snprintf(valuetext, sizeof valuetext, SEARCHTEXT_VALUE_ABOVE, g - 1);
        }
        guess = v;
        elapsed = (clockms() - ctx.start_time) / 1000.0;
        markpv(ctx, position);
        pvtext(ctx, position, pv);
        searchinfo(ctx.reply, depth, elapsed, valuetext, pv, ctx);
    } while (lower < upper);
    snprintf(valuetext, sizeof valuetext, SEARCHTEXT_VALUE, v);
    searchinfo(ctx.reply, depth, elapsed, valuetext, pv, ctx);
    return v;
}

void searchinfo(char *text, int depth, double elapsed, const char *valuetext, const char *pv,
                const SearchContext &ctx) {
    if (text == nullptr)
        return;
    const double average_ply = static_cast<double>(static_cast<float>(ctx.leaf_ply_sum)) /
                               (static_cast<double>(static_cast<float>(ctx.leaf_count)) + 0.01);
    const int knps =
        static_cast<int>(static_cast<double>(static_cast<float>(ctx.nodes)) / (elapsed + 0.01) / 1000.0);
    const float hits = static_cast<float>(ctx.db_hits);
    const float db_percent = hits / (hits + static_cast<float>(ctx.db_unavailable) + 1.0f) * 100.0f;
    // Before the first cutoff there is no share to show; say 0 rather than print a NaN.
    const float cut_percent = ctx.cutoffs == 0 ? 0.0f
                                               : static_cast<float>(ctx.first_move_cutoffs) * 100.0f /
                                                     static_cast<float>(ctx.cutoffs);
    snprintf(text, REPLY_SIZE, SEARCHTEXT_INFO, depth / PLY, ctx.max_ply, average_ply, elapsed, valuetext,
             ctx.nodes, knps, static_cast<double>(db_percent), '%', static_cast<double>(cut_percent), '%',
             pv);
}

} // namespace quor
