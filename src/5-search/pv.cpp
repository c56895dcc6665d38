#include <cstdio>
#include <cstring>
#include <utility>

#include "board/movegen.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/node.h"
#include "search/search.h"
#include "search/searchtexts.h"

namespace quor {

namespace {

constexpr int PV_SHOWN_MOVES = 8;

// Follows the stored best moves from the root, calling visit(entry, move, position before
// it, ply) for each; a cycle of entries ends at the ply limit.
template <typename Visit> void walkpv(const SearchContext &ctx, const Position &position, Visit visit) {
    Position p = position;
    uint32_t key, lock;
    hashkey(p, key, lock);
    MoveList list;
    MoveValues values;
    for (int ply = 0; ply < MAXPLY; ++ply) {
        HashEntry *e = hashprobe(key, lock, p.side);
        if (e == nullptr)
            break;
        const int m = entrymove(*e);
        int n = generatecaptures(p, list, values, m);
        if (n == 0)
            n = generatemoves(ctx.history, p, list, values, m, 0);
        visit(*e, m < n ? &list.moves[m] : nullptr, p, ply);
        if (m >= n)
            break;
        makemove(p, list.moves[m]);
        hashkey(p, key, lock);
    }
}

} // namespace

// Every entry on the way gets the mark, the last one too when its move is not in the list,
// so the next test searches the variation more thoroughly.
void markpv(const SearchContext &ctx, const Position &position) {
    walkpv(ctx, position, [](HashEntry &e, const Move *, const Position &, int) { e.info |= HASH_PV_BIT; });
}

void pvtext(const SearchContext &ctx, const Position &position, char *text) {
    int length = snprintf(text, REPLY_SIZE, SEARCHTEXT_PV);
    walkpv(ctx, position, [&](HashEntry &, const Move *m, const Position &p, int ply) {
        if (m == nullptr || ply >= PV_SHOWN_MOVES)
            return;
        char move[MOVETEXT_SIZE];
        movetext(*m, p, move);
        length += snprintf(text + length, static_cast<size_t>(REPLY_SIZE - length), SEARCHTEXT_PV_MOVE, move);
    });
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
        ctx.allscore_values[i] = -v;
        makemove(position, m);
        ctx.key = key;
        ctx.lock = lock;
        ctx.material = material;

        // Scores of this iteration plain, the previous iteration's in parentheses.
        int length = snprintf(line, sizeof line, SEARCHTEXT_ALLSCORES_DEPTH, depth / PLY);
        for (int k = 0; k < n && length < REPLY_SIZE; ++k) {
            movetext(root.moves[k], position, move);
            length += snprintf(line + length, static_cast<size_t>(REPLY_SIZE - length),
                               k <= i ? SEARCHTEXT_ALLSCORES_NEW : SEARCHTEXT_ALLSCORES_OLD, move,
                               ctx.allscore_values[k]);
        }
        if (ctx.reply != nullptr)
            snprintf(ctx.reply, REPLY_SIZE, "%s", line);
    }

    // Highest score first; a stable exchange sort keeps equal scores in their order.
    for (int pass = 0; pass < n; ++pass)
        for (int k = 0; k + 1 < n; ++k)
            if (ctx.allscore_values[k] < ctx.allscore_values[k + 1]) {
                std::swap(root.moves[k], root.moves[k + 1]);
                std::swap(ctx.allscore_values[k], ctx.allscore_values[k + 1]);
            }
    *best = root.moves[0];
    return 1;
}

} // namespace quor
