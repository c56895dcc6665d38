#include <cstdio>
#include <cstring>
#include <utility>

#include "board/movegen.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

int32_t allscore_values[MAXMOVES];

namespace {
constexpr int PV_SHOWN_MOVES = 8;
} // namespace

// Follows the stored best moves from the root. Every entry on the way gets the PV mark, so the
// next test searches the variation more thoroughly; the walk goes on past the shown moves only
// to mark, and a cycle of entries ends at the ply limit.
void pvstring(SearchContext &ctx, const Position &position, char *text) {
    Position p = position;
    hashkey(p, ctx.key, ctx.lock);
    int length = snprintf(text, REPLY_SIZE, "pv ");
    MoveList list;
    MoveValues values;
    for (int ply = 0; ply < MAXPLY; ++ply) {
        HashEntry *e = hashprobe(ctx.key, ctx.lock, p.side);
        if (e == nullptr)
            break;
        e->info |= HASH_PV_BIT;
        const int m = entrymove(*e);
        int n = generatecaptures(p, list, values, m);
        if (n == 0)
            n = generatemoves(ctx.history, p, list, values, m, 0);
        if (m >= n)
            break;
        if (ply < PV_SHOWN_MOVES) {
            char move[MOVETEXT_SIZE];
            movetext(list.moves[m], p, move);
            length += snprintf(text + length, static_cast<size_t>(REPLY_SIZE - length), "%s ", move);
        }
        makemove(p, list.moves[m]);
        ctx.material = countmaterial(p);
        hashkey(p, ctx.key, ctx.lock);
    }
    hashkey(position, ctx.key, ctx.lock);
    ctx.material = countmaterial(position);
}

// Every root move gets a value of its own: the position after it is searched as a root, to the
// full depth, and the moves are then sorted by their scores.
int allscoresearch(SearchContext &ctx, Position &position, MoveList &root, int depth, Move *best) {
    const int n = rootmovecount(root);
    *best = root.moves[0];
    const uint32_t key = ctx.key, lock = ctx.lock;
    const MaterialCount material = ctx.material;
    char line[REPLY_SIZE];
    char move[MOVETEXT_SIZE];
    for (int i = 0; i < n; ++i) {
        const Move m = root.moves[i];
        makemove(position, m);
        ctx.material = countmaterial(position);
        ctx.ply += 1;
        hashupdate(m, ctx.key, ctx.lock);
        MoveList replies = {}; // a position without moves gets an empty, closed list
        legalmoves(position, replies);
        ctx.game_history[HISTORY_ROOT + ctx.ply] = {ctx.key, m.bm | m.wm};
        const int v = rootsearch(ctx, position, replies, 0, depth, best);
        ctx.ply -= 1;
        allscore_values[i] = -v;
        makemove(position, m);
        ctx.key = key;
        ctx.lock = lock;
        ctx.material = material;

        // Scores of this iteration plain, the previous iteration's in parentheses.
        int length = snprintf(line, sizeof line, "d%i  ", depth / PLY);
        for (int k = 0; k < n && length < REPLY_SIZE; ++k) {
            movetext(root.moves[k], position, move);
            length += snprintf(line + length, static_cast<size_t>(REPLY_SIZE - length),
                               k <= i ? "%s: %i   " : "%s:(%i)  ", move, allscore_values[k]);
        }
        if (ctx.reply != nullptr)
            snprintf(ctx.reply, REPLY_SIZE, "%s", line);
    }

    // Highest score first; a stable exchange sort keeps equal scores in their order.
    for (int pass = 0; pass < n; ++pass)
        for (int k = 0; k + 1 < n; ++k)
            if (allscore_values[k] < allscore_values[k + 1]) {
                std::swap(root.moves[k], root.moves[k + 1]);
                std::swap(allscore_values[k], allscore_values[k + 1]);
            }
    *best = root.moves[0];
    return 1;
}

} // namespace quor
