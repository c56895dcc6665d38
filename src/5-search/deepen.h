// Iterative deepening, once for every caller: iterations of 1, 3, 5 ... plies, each searched
// by the caller's own step, with the rules that end the deepening in a limits record. The
// callers (getmove, analyze, bookgen, the tool) keep only what is theirs: the book, forced
// moves, claims and the texts.
#pragma once

#include "board/position.h"
#include "search/context.h"

namespace quor {

struct SearchLimits {
    int last_iteration_plies; // an iteration of this many plies or more is the last
    double time_budget;       // seconds; the fractions below are of it
    double soft_stop;         // an iteration that ends past this fraction is the last (0: none)
    double last_ply;          // one that ends past this one: go one ply deeper, then stop (0: none)
    int rules_from;           // the first iteration (plies) the rules look at
    bool single_iteration;    // one iteration is enough (a forced move)
    bool stop_on_decisive;    // a won or lost value ends the deepening
    bool stop_on_request;     // the stop flag ends it, keeping the last completed iteration...
    bool stop_first;          // ...checked before the other rules: a cut iteration has no value
};

// Why the deepening ended.
enum class DeepeningEnd { SOFT_STOP, LAST_PLY, SINGLE, CALLER, DEPTH, DECISIVE, STOPPED, ITERATIONS };

struct DeepeningResult {
    int value; // the last iteration's
    int plies; // the last iteration's depth
    DeepeningEnd end;
    bool completed;      // some iteration passed every rule before the end
    int completed_value; // the last such iteration's value, depth and move (0, 0 and the
    int completed_plies; // starting move when none)
    Move completed_best;
};

// One iteration of the caller's search.
class IterationStep {
  public:
    // Searches the root to depth (quarter plies; plies * PLY) and returns its value; best
    // receives the move the iteration found.
    virtual int search(SearchContext &ctx, int plies, int depth, Move &best) = 0;
    // The caller's own reason to stop after an iteration, asked after the soft stop.
    virtual bool enough(const SearchContext &, int /*plies*/, int /*value*/, double /*elapsed*/) {
        return false;
    }

  protected:
    ~IterationStep() = default;
};

// Iterations of 1, 3, 5 ... plies up to plies and no other rule but the stop flag: the
// tools, the bench and the tests.
SearchLimits fixeddepthlimits(int plies);

// Runs the iterations. best starts as the move to play when no iteration says otherwise and
// ends as the last iteration's move. The rules, after each iteration of rules_from plies or
// more, in this order: the soft stop, the iteration after the last-ply mark, a single
// iteration, the caller's own, the depth, a decisive value; then the stop flag (first of
// all with stop_first).
DeepeningResult deepen(SearchContext &ctx, const SearchLimits &limits, IterationStep &step, Move &best);

} // namespace quor
