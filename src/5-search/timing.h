// The search's clock: the time since a search started, and the hard limit a timed search
// stops itself at.
#pragma once

#include "search/context.h"

namespace quor {

// Seconds since the search's start_time.
double elapsedseconds(const SearchContext &ctx);

// Sets the stop flag when a timed search has passed its hard limit; reads the clock only
// every CLOCK_CHECK_MASK + 1 nodes.
void checkclock(SearchContext &ctx);

} // namespace quor
