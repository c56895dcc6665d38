// The search: null-window alpha-beta below an MTD-style root, with the tactical searches at
// its leaves. Values are from the side to move's point of view; depths in quarter plies.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "hash/table.h"
#include "search/context.h"
#include "search/deepen.h"
#include "search/params.h"
#include "search/timing.h"

namespace quor {

// Stores a node's result under the context's key and age, crediting the history scores when
// it failed high.
[[gnu::flatten]] inline void storeresult(SearchContext &ctx, const Position &position, int value, int gamma,
                                         int depth, const Move &best, int index) {
    if (value > gamma)
        credithistory(ctx.history, position, depth, best);
    hashstore({ctx.key, ctx.lock, ctx.generation}, position.side, value, gamma, depth, index);
}

bool isrepetition(const SearchContext &ctx, const Position &position);

int alphabeta(SearchContext &ctx, Position &position, int depth, int gamma, uint32_t *killer, int *best_index,
              int carry_big, int carry_small, int iid);
int tacticsearch(SearchContext &ctx, Position &position, int a, int b);
int capturesearch(SearchContext &ctx, Position &position, int a, int b);
int safemoves(const Position &position);

// One null-window pass over the root moves with bounds lower = g - 1 and upper = g.
int roottest(SearchContext &ctx, Position &position, MoveList &root, int depth, int lower, int upper,
             Move *best);
// The value of the root at one depth, by repeated null-window tests from guess.
int rootsearch(SearchContext &ctx, Position &position, MoveList &root, int guess, int depth, Move *best);
// Scores every root move (all-scores mode) into ctx.allscore_values, sorts the root list by
// them (best first, together with the scores) and shows them in the reply; returns 1. The
// scores are the caller's and persist between iterations and calls: the line shows the
// previous ones in parentheses.
int allscoresearch(SearchContext &ctx, Position &position, MoveList &root, int depth, Move *best);

// A search that never reads the clock, so no limit is ever reached; it still shows an
// elapsed time.
constexpr double NO_LIMIT = 1e12;

// A search with no game behind it, for the tools, the bench and the tests: the history closed
// before the root, then startsearch with the clock never read (the caller decides when to
// stop). stop_flag and reply (REPLY_SIZE characters, or null) are the caller's.
void startsearch(SearchContext &ctx, GameHistory &history, const Position &position, int32_t *stop_flag,
                 char *reply);

// The plain iteration step: rootsearch from the last iteration's value, then the principal
// variation marked for the next one.
class RootIterations final : public IterationStep {
  public:
    RootIterations(Position &at, MoveList &moves) : position(at), root(moves) {}
    int search(SearchContext &ctx, int plies, int depth, Move &best) override;

  private:
    Position &position;
    MoveList &root;
    int guess = 0;
};

// The principal variation is the chain of stored best moves from the root. markpv sets the
// mark on every entry of it, which makes the next search look at it more thoroughly; pvtext
// only reads it: "pv " and up to eight moves (text: REPLY_SIZE characters).
void markpv(const SearchContext &ctx, const Position &position);
void pvtext(const SearchContext &ctx, const Position &position, char *text);
void searchinfo(char *text, int depth, double elapsed, const char *valuetext, const char *pv,
                const SearchContext &ctx); // text: REPLY_SIZE

} // namespace quor
