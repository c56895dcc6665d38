// The two exported entries for calling tools: the value of a position, and a value for every
// move of a position (book building). Both run their own search context and history for the
// one call; they share the transposition table and the initialisation with getmove.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search.h"

namespace quor {

// Search modes of analyze and bookgen.
constexpr int MODE_TIMED = 0;
constexpr int MODE_FIXED_DEPTH = 1;

// The search value of position for its side to move, deepening to maxdepth plies (mode 1),
// within time_budget seconds (mode 0) or until a decisive value (other modes). static_eval,
// when not null, receives the static evaluation before the search starts.
int analyze(const Position &position, int mode, int maxdepth, double time_budget, int32_t *static_eval);

// Scores every legal move of position with side_to_move to move: values[i] receives the value
// of move i in generator order (the caller provides room for MAXMOVES - 1 entries), move_count
// their number. Progress goes to standard output. Returns the best value, -2000 without moves.
int bookgen(const Position &position, int32_t side_to_move, int32_t *move_count, int32_t *values, int mode,
            int maxdepth, double time_budget);

// The search of one analyze or bookgen call: its own stop flag (the host cannot stop these
// calls), reply buffer and history; only a timed one reads the clock.
inline SearchStart privatesearch(int mode, int32_t &stop_flag, char *reply, GameHistory &history,
                                 double time_budget) {
    return {&stop_flag,
            reply,
            history.entries,
            nullptr,
            0,
            0,
            mode == MODE_TIMED,
            time_budget,
            ANALYSIS_HARD_LIMIT * time_budget};
}

// Their deepening: the soft stop in timed mode, the depth in fixed-depth mode, a decisive
// value in every mode, each from the second iteration on; an iteration the clock cut short
// ends it, and the last completed one answers.
inline SearchLimits privatelimits(int mode, int maxdepth, double time_budget) {
    SearchLimits limits = {};
    limits.last_iteration_plies = mode == MODE_FIXED_DEPTH ? maxdepth : LAST_ITERATION_NUMBER;
    limits.time_budget = time_budget;
    limits.soft_stop = mode == MODE_TIMED ? ANALYSIS_SOFT_STOP : 0.0;
    limits.rules_from = 3;
    limits.stop_on_decisive = true;
    limits.stop_on_request = true;
    limits.stop_first = true;
    return limits;
}

// The board as bookgen prints it: the log's picture and the side to move.
void printboard(const Position &position);

} // namespace quor
