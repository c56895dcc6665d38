// Move generation. The order in which each generator lists its moves is fixed: the
// transposition table and the opening book store moves as indices into these lists.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/context.h"

namespace quor {

// Every capture sequence of the side to move, with ordering values; adds the
// recommended-move bonus to values[recommended] whatever the count (none for an index
// outside 0..MAXMOVES-1, such as NO_BONUS_INDEX). Returns the count.
int generatecaptures(const Position &position, MoveList &list, int32_t *values, int recommended);

// The ordinary steps of the side to move (callers call it only when there is no capture),
// ordered and scored for the search. position is used as scratch and restored.
int generatemoves(const SearchContext &ctx, Position &position, MoveList &list, int32_t *values,
                  int recommended, uint32_t killer);

// All legal moves, best first, closed by an all-zero move. Returns the count; with no legal move
// the list is left as it was, so callers that walk it clear it first.
int legalmoves(const Position &position, MoveList &list);

// Adds the number of leaves of the legal-move tree of the given depth to ctx.nodes (a 32-bit
// counter that wraps). Depth 0 or less counts like depth 1; depths above PERFT_MAX_DEPTH count
// like PERFT_MAX_DEPTH, which bounds the stack; trees that deep are beyond counting anyway.
// position is scratch and restored.
void perft(SearchContext &ctx, Position &position, int depth);

constexpr int PERFT_MAX_DEPTH = 64;

// The same count in 64 bits, without ordering scores: for the tools. Equal to what perft
// adds for every position and depth.
uint64_t perftcount(const Position &position, int depth);

// 1 when the side to move has a capture.
int cancapture(const Position &position);

// Man steps that offer a man for a two-for-one shot, and quiet steps that make a capture
// threat the opponent cannot simply parry. No ordering values, no closing entry.
int exchangemoves(const Position &position, MoveList &list);
int threatmoves(const Position &position, MoveList &list);

} // namespace quor
