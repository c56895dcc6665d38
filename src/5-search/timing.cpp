/*
 * Measures search time in seconds and raises the stop flag past the hard limit.
 */
#include "search/timing.h"

#include "platform/platform.h"
#include "search/params.h"

namespace quor {

double elapsedseconds(const SearchContext &ctx) {
    return (clockms() - ctx.start_time) / 1000.0;
}

void checkclock(SearchContext &ctx) {
    // With a nonzero search_mode the hard limit is never applied, whatever the node count.
    if ((ctx.nodes & CLOCK_CHECK_MASK) != 0 || ctx.search_mode != 0)
        return;
    if (elapsedseconds(ctx) > ctx.hard_limit)
        setstopflag(ctx.stop_flag, 1);
}

} // namespace quor
