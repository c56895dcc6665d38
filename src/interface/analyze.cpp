// The analysis entry: iterative deepening on a position, with nothing played and nothing told
// to a host. Its search lines go to a private buffer.
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "db/database.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "interface/analysis.h"
#include "interface/engine.h"
#include "platform/platform.h"
#include "search/search.h"

namespace quor {

namespace {

constexpr double ANALYSIS_SOFT_STOP = 0.5;

} // namespace

int analyze(const Position &start, int mode, int maxdepth, double time_budget, int32_t *static_eval) {
    Position position = start;

    // step 1: the root list.
    MoveList root;
    memset(&root, 0, sizeof root);
    legalmoves(position, root);

    // step 2: a private context; the host cannot stop an analysis.
    int32_t stop_flag = 0;
    char reply[REPLY_SIZE] = {};
    GameHistory history = {};
    SearchContext ctx = privatecontext(mode, stop_flag, reply, history, time_budget, ANALYSIS_HARD_LIMIT);

    // step 3
    if (!engine.engine_ready) {
        char status[REPLY_SIZE];
        initengine(status);
    }

    // step 4: no result of an earlier search is reused.
    printf("\nresetting hashtable");
    fflush(stdout);
    hashclear();

    // step 5-6
    hashkey(position, ctx.key, ctx.lock);
    ctx.material = countmaterial(position);
    ctx.start_time = clockms();
    const int evaluation = evaluate(position, ctx.material, 0, 0, engine.database_pieces);
    if (static_eval != nullptr)
        *static_eval = evaluation;

    // step 7: 1, 3, 5, ... plies.
    int value = 0;
    int completed_value = 0;
    int guess = 0;
    for (int n = 1; n < LAST_ITERATION_NUMBER; n += 2) {
        ctx.leaf_count = ctx.leaf_ply_sum = 0;
        Move best = {0, 0, 0, 0};
        value = rootsearch(ctx, position, root, guess, n * PLY, &best);
        guess = value;
        // An iteration the clock cut short has no value of its own.
        if (stop_flag != 0) {
            value = completed_value;
            break;
        }
        if (n > 1) {
            const double elapsed = (clockms() - ctx.start_time) / 1000.0;
            if (mode == MODE_TIMED && elapsed > ANALYSIS_SOFT_STOP * time_budget)
                break;
            if (mode == MODE_FIXED_DEPTH && n >= maxdepth)
                break;
            if (value > DECISIVE_VALUE || value < -DECISIVE_VALUE)
                break;
        }
        completed_value = value;
    }
    return value;
}

} // namespace quor
