#include <cstring>

#include "hash/hashkeys.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

namespace {
// A search that never reads the clock still shows an elapsed time; the limit is never reached.
constexpr double NO_LIMIT = 1e12;
} // namespace

void startsearch(SearchContext &ctx, GameHistory &history, const Position &position, int32_t *stop_flag,
                 char *reply) {
    std::memset(&ctx, 0, sizeof ctx);
    std::memset(capture_counts, 0, sizeof capture_counts);
    setstopflag(stop_flag, 0);
    ctx.stop_flag = stop_flag;
    ctx.reply = reply;
    ctx.search_mode = 1;
    ctx.hard_limit = NO_LIMIT;
    ctx.time_budget = NO_LIMIT;
    hashkey(position, ctx.key, ctx.lock);
    ctx.material = countmaterial(position);
    // No game before the root: a closed entry in front of it ends every repetition scan there.
    for (int i = 0; i < HISTORY_ROOT; ++i)
        history.entries[i] = {0, 1};
    history.entries[HISTORY_ROOT] = {ctx.key, 1};
    ctx.game_history = history.entries;
    ctx.start_time = clockms();
}

int searchiteration(SearchContext &ctx, Position &position, MoveList &root, int guess, int depth,
                    Move *best) {
    ctx.leaf_count = 0;
    ctx.leaf_ply_sum = 0;
    const int value = rootsearch(ctx, position, root, guess, depth, best);
    char pv[REPLY_SIZE];
    pvstring(ctx, position, pv);
    return value;
}

} // namespace quor
