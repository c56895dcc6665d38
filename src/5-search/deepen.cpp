/*
 * Drives a caller's search step through ever deeper iterations until a limit, the stop flag or the
 * iteration ceiling ends them. The loop keeps two results: the latest iteration's value and plies,
 * and a completed set copied only once an iteration has passed every check. When a stop request
 * cuts an iteration short, the completed set still holds the one before it, while best may already
 * have been overwritten.
 */
#include "search/deepen.h"

#include "search/params.h"
#include "search/timing.h"

namespace quor {

SearchLimits fixeddepthlimits(int plies) {
    // Zeroed fractions and flags leave the soft stop, the last-ply mark and the decisive rule off.
    // With plies 7 the limit below is 6, so iteration 5 goes on and iteration 7 ends the loop.
    SearchLimits limits = {};
    // The iteration after n plies would have n + 2.
    limits.last_iteration_plies = plies - 1;
    limits.rules_from = 1;
    limits.stop_on_request = true;
    limits.stop_first = true;
    return limits;
}

DeepeningResult deepen(SearchContext &ctx, const SearchLimits &limits, IterationStep &step, Move &best) {
    DeepeningResult result = {0, 0, DeepeningEnd::ITERATIONS, false, 0, 0, best};
    int n = 1;
    int depth = PLY;
    for (;;) {
        ctx.leaf_count = ctx.leaf_ply_sum = 0;
        result.value = step.search(ctx, n, depth, best);
        result.plies = n;
        if (limits.stop_on_request && limits.stop_first && stoprequested(ctx)) {
            result.end = DeepeningEnd::STOPPED;
            break;
        }
        if (n >= limits.rules_from) {
            const double elapsed = elapsedseconds(ctx);
            if (limits.soft_stop > 0.0 && elapsed > limits.soft_stop * limits.time_budget) {
                result.end = DeepeningEnd::SOFT_STOP;
                break;
            }
            // An even count is the extra ply after the last-ply mark.
            if (n % 2 == 0) {
                result.end = DeepeningEnd::LAST_PLY;
                break;
            }
            if (limits.last_ply > 0.0 && elapsed > limits.last_ply * limits.time_budget) {
                // Stepping back one ply makes the common step of two below land one ply deeper:
                // after 7, n becomes 6 and then 8, whose even count ends the loop.
                n -= 1;
                depth -= PLY;
            }
            if (limits.single_iteration) {
                result.end = DeepeningEnd::SINGLE;
                break;
            }
            if (step.enough(ctx, n, result.value, elapsed)) {
                result.end = DeepeningEnd::CALLER;
                break;
            }
            if (n >= limits.last_iteration_plies) {
                result.end = DeepeningEnd::DEPTH;
                break;
            }
            if (limits.stop_on_decisive &&
                (result.value > DECISIVE_VALUE || result.value < -DECISIVE_VALUE)) {
                result.end = DeepeningEnd::DECISIVE;
                break;
            }
        }
        if (limits.stop_on_request && stoprequested(ctx)) {
            result.end = DeepeningEnd::STOPPED;
            break;
        }
        result.completed = true;
        result.completed_value = result.value;
        result.completed_plies = n;
        result.completed_best = best;
        n += 2;
        depth += 2 * PLY;
        if (n >= LAST_ITERATION_NUMBER)
            break;
    }
    return result;
}

} // namespace quor
