// The analysis entry: iterative deepening on a position, with nothing played and nothing told
// to a host. Its search lines go to a private buffer.
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "common/diagnostic.h"
#include "db/database.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "interface/analysis.h"
#include "interface/engine.h"
#include "interface/hosttexts.h"
#include "search/search.h"

namespace quor {

int analyze(const Position &start, int mode, int maxdepth, double time_budget, int32_t *static_eval) {
    Position position = start;

    // The root list.
    MoveList root;
    memset(&root, 0, sizeof root);
    legalmoves(position, root);

    // The engine up.
    if (!engine.engine_ready) {
        char status[REPLY_SIZE];
        initengine(status);
    }

    // No result of an earlier search is reused.
    diagnostictext(CONSOLE_RESETTING_TABLE);
    flushdiagnostics();
    hashclear();

    // A private record; the host cannot stop an analysis. The history before the root
    // is empty, as it has always been for analyze.
    int32_t stop_flag = 0;
    char reply[REPLY_SIZE] = {};
    GameHistory history = {};
    SearchContext ctx;
    startsearch(ctx, position, privatesearch(mode, stop_flag, reply, history, time_budget));

    // The static evaluation.
    const int evaluation = evaluate(position, ctx.material, 0, 0, ctx.database_pieces);
    if (static_eval != nullptr)
        *static_eval = evaluation;

    // 1, 3, 5, ... plies.
    RootIterations step(position, root);
    Move best = {0, 0, 0, 0};
    const DeepeningResult result = deepen(ctx, privatelimits(mode, maxdepth, time_budget), step, best);
    return result.end == DeepeningEnd::STOPPED ? result.completed_value : result.value;
}

} // namespace quor
