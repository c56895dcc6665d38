// The search driver: one getmove request turned into one move.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/context.h"

namespace quor {

// Prepares ctx, keeps the game history, tries the book, detects forced captures, deepens
// under the time rules and the stop flag, plays the chosen move on position and returns the
// claim (RESULT_*). reply holds REPLY_SIZE characters; stop_flag is the host's.
// When the side to move has no legal move, position is left as it is and RESULT_LOSS returned.
int choosemove(SearchContext &ctx, Position &position, double time_budget, char *reply, int32_t *stop_flag,
               int search_flags);

// The claim after the engine's move, appended to reply: a repetition (with a king on each side,
// the new position at least twice in the game history), a win or a loss (value beyond 160),
// a database draw. ctx holds the new position's key and history; returns RESULT_*.
int claim(const SearchContext &ctx, const Position &position, int value, char *reply);

// 1 when exactly one capture is available, or two that lead, after three more plies of
// single captures each, to the same position: then there is nothing to think about.
int forcedmove(const Position &position);

} // namespace quor
