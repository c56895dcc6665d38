#include <cassert>

#include "hash/hashkeys.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

bool consistent(const SearchContext &ctx, const Position &position) {
    uint32_t key, lock;
    hashkey(position, key, lock);
    const MaterialCount m = countmaterial(position);
    return key == ctx.key && lock == ctx.lock && m.bm == ctx.material.bm && m.bk == ctx.material.bk &&
           m.wm == ctx.material.wm && m.wk == ctx.material.wk &&
           (position.side == BLACK || position.side == WHITE) &&
           ((position.bm | position.bk) & (position.wm | position.wk)) == 0 &&
           (position.bm & position.bk) == 0 && (position.wm & position.wk) == 0;
}

// Only positions with the same side to move can be equal, so the scan steps two plies at a
// time, and it ends at the first entry reached by a man move: nothing before it can recur.
// With kings on one side only, every move of the other side moves a man, so no repetition is
// possible at all.
bool isrepetition(const SearchContext &ctx, const Position &position) {
    if (position.bk == 0 || position.wk == 0)
        return false;
    assert(ctx.ply >= 0 && ctx.ply <= MAXPLY);
    const HistoryEntry *history = ctx.game_history;
    for (int i = ctx.ply + HISTORY_ROOT - 2; i >= 0 && history[i].irreversible == 0; i -= 2)
        if (history[i].key == ctx.key)
            return true;
    return false;
}

} // namespace quor
