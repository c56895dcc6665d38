// Move generation. The order in which each generator lists its moves is fixed: the
// transposition table and the opening book store moves as indices into these lists.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor {

// What move ordering learns during a search: every fail-high credits its move's origin and
// destination with the depth of the proof. The search owns one; generators only read it.
struct HistoryScores {
    uint32_t total;
    uint32_t scores[32][32]; // [origin bit][destination bit]
};
// Nothing learnt: every step gets the base score.
inline constexpr HistoryScores NO_HISTORY = {};

// Credits a move that failed high at depth (quarter plies) in position.
void credithistory(HistoryScores &history, const Position &position, int depth, const Move &best);

// Every capture sequence of the side to move, with ordering values; adds the
// recommended-move bonus to values[recommended] whatever the count (none for an index
// outside 0..MAXMOVES-1, such as NO_BONUS_INDEX). Returns the count.
int generatecaptures(const Position &position, MoveList &list, int32_t *values, int recommended);

// The ordinary steps of the side to move (callers call it only when there is no capture),
// ordered and scored for the search. position is used as scratch and restored.
int generatemoves(const HistoryScores &history, Position &position, MoveList &list, int32_t *values,
                  int recommended, uint32_t killer);

// All legal moves, best first, closed by an all-zero move. Returns the count; with no legal move
// the list is left as it was, so callers that walk it clear it first.
int legalmoves(const Position &position, MoveList &list);

// Adds the number of leaves of the legal-move tree of the given depth to nodes (a 32-bit
// counter that wraps). Depth 0 or less counts like depth 1; depths above PERFT_MAX_DEPTH count
// like PERFT_MAX_DEPTH, which bounds the stack; trees that deep are beyond counting anyway.
// position is scratch and restored.
void perft(uint32_t &nodes, Position &position, int depth);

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
