// The two exported entries for calling tools: the value of a position, and a value for every
// move of a position (book building). Both run their own search context and history for the
// one call; they share the transposition table and the initialisation with getmove.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/context.h"

namespace quor {

// Search modes of analyze and bookgen.
constexpr int MODE_TIMED = 0;
constexpr int MODE_FIXED_DEPTH = 1;

// A timed analyze or bookgen call returns within this multiple of its budget, as a move of
// getmove does: an iteration that the clock cuts short is thrown away and the last completed
// one answers.
constexpr double ANALYSIS_HARD_LIMIT = 2.5;

// The search value of position for its side to move, deepening to maxdepth plies (mode 1),
// within time_budget seconds (mode 0) or until a decisive value (other modes). static_eval,
// when not null, receives the static evaluation before the search starts.
int analyze(const Position &position, int mode, int maxdepth, double time_budget, int32_t *static_eval);

// Scores every legal move of position with side_to_move to move: values[i] receives the value
// of move i in generator order (the caller provides room for MAXMOVES - 1 entries), move_count
// their number. Progress goes to standard output. Returns the best value, -2000 without moves.
int bookgen(const Position &position, int32_t side_to_move, int32_t *move_count, int32_t *values, int mode,
            int maxdepth, double time_budget);

// The context of one analyze or bookgen call: its own stop flag (the host cannot stop these
// calls), reply buffer and history, and the time limits of the budget.
inline SearchContext privatecontext(int mode, int32_t &stop_flag, char *reply, GameHistory &history,
                                    double time_budget, double hard_limit_factor) {
    SearchContext ctx = {};
    ctx.search_mode = mode;
    ctx.stop_flag = &stop_flag;
    ctx.reply = reply;
    ctx.game_history = history.entries;
    ctx.time_budget = time_budget;
    ctx.hard_limit = hard_limit_factor * time_budget;
    return ctx;
}

// The board as bookgen prints it: the log's picture and the side to move.
void printboard(const Position &position);

} // namespace quor
