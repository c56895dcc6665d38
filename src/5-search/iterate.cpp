/*
 * Prepares the search context and its repetition history, and runs one root iteration for the
 * deepening loop. The context stores pointers to the caller's stop flag, history and buffers, not
 * copies, so these must outlive the search.
 */
#include <cstring>

#include "db/database.h"
#include "hash/hashkeys.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

void startsearch(SearchContext &ctx, const Position &root, const SearchStart &start) {
    std::memset(&ctx, 0, sizeof ctx);
    setstopflag(start.stop_flag, 0);
    ctx.stop_flag = start.stop_flag;
    ctx.reply = start.reply;
    ctx.game_history = start.game_history;
    ctx.allscore_values = start.allscore_values;
    ctx.generation = start.generation;
    ctx.all_scores = start.all_scores;
    ctx.search_mode = start.timed ? 0 : 1;
    ctx.time_budget = start.time_budget;
    ctx.hard_limit = start.hard_limit;
    ctx.database_pieces = dbpieces();
    hashkey(root, ctx.key, ctx.lock);
    ctx.material = countmaterial(root);
    ctx.start_time = clockms();
}

void nogamebefore(GameHistory &history, const Position &root) {
    uint32_t key, lock;
    hashkey(root, key, lock);
    // A non-zero second field stops isrepetition before it compares keys, so neither these zero
    // keys nor the root's own entry, closed the same way, can match.
    for (int i = 0; i < HISTORY_ROOT; ++i)
        history.entries[i] = {0, 1};
    history.entries[HISTORY_ROOT] = {key, 1};
}

void startsearch(SearchContext &ctx, GameHistory &history, const Position &position, int32_t *stop_flag,
                 char *reply) {
    nogamebefore(history, position);
    startsearch(ctx, position, {stop_flag, reply, history.entries, nullptr, 0, 0, false, NO_LIMIT, NO_LIMIT});
}

int RootIterations::search(SearchContext &ctx, int, int depth, Move &best) {
    // The value returned is kept in guess and handed to the next iteration's root search as its
    // starting point.
    guess = rootsearch(ctx, position, root, guess, depth, &best);
    markpv(ctx, position);
    return guess;
}

} // namespace quor
