// The search's tuning in one place: depth rules, the margins that give back or take away
// depth, the static cutoffs, and the time rules of the callers of the deepening loop. Depths
// are in quarter plies (PLY to a ply), values in the evaluation's units. The tests read these
// names rather than restating the numbers.
#pragma once

namespace quor {

constexpr int PLY = 4; // depth units per ply
constexpr int HALF_PLY = 2;

// --- depth rules of the alpha-beta node
constexpr int IID_MIN_DEPTH = 24;       // internal iterative deepening above this depth
constexpr int IID_REDUCTION = 16;       // ...searching four plies shallower
constexpr int DB_CACHE_ONLY_DEPTH = 20; // shallower nodes never read database blocks from disk
constexpr int DB_SIDE_LIMIT = 4;        // databases are consulted with at most 4 pieces a side
constexpr int ETC_MIN_DEPTH = 8;        // enhanced transposition cutoffs above this depth
constexpr int LMR_MIN_DEPTH = 40;       // late-move reductions above this depth...
constexpr int LMR_FULL_MOVES = 3;       // ...after this many moves searched at full depth

// Database wins and losses are returned as bounds; beyond DB_WIN_THRESHOLD a win is evaluated.
constexpr int DB_WIN_VALUE = 400;
constexpr int DB_WIN_THRESHOLD = 300;

// --- the static phase: margins from the window that give back or take away depth
constexpr int MARGIN_CLOSE = 30;   // give back everything taken
constexpr int MARGIN_MEDIUM = 100; // give back the large reductions, take a little
constexpr int MEDIUM_DIVISOR = 16; // 31..100 takes 1 to 6 quarter plies
constexpr int MARGIN_CAP = 144;
constexpr int LARGE_DIVISOR = 12; // 101..144 and beyond take 8 to 12

// Static cutoffs: 40 plus 8 per remaining ply above the bound, below ten plies of depth.
constexpr int CUT_BASE = 40;
constexpr int CUT_PER_DEPTH = 2;
constexpr int CUT_MAX_DEPTH = 40;

// A quiet leaf this far below the bound may still be saved by a tactic.
constexpr int TACTIC_WINDOW = 150;
// A threatened leaf is settled statically outside this window around the bound.
constexpr int THREAT_ABOVE = 201;
constexpr int THREAT_BELOW = 60;

// Fewer safe moves than this in an ending without kings: never trust the static value.
constexpr int MIN_MOBILITY = 3;
constexpr int MOBILITY_UNKNOWN = 16;

// --- deepening
// A value beyond this is a won or lost game: deepening further cannot change the move.
constexpr int DECISIVE_VALUE = 1900;
// The iteration counter's last value: deepening always ends before it.
constexpr int LAST_ITERATION_NUMBER = 99;

// The clock is read when the low 16 bits of the node count are zero.
constexpr unsigned CLOCK_CHECK_MASK = 0xFFFFu;

// getmove, as fractions of the budget: stop after an iteration that ends past the soft stop;
// after one that ends past the last-iteration mark, go one ply deeper and stop. The search
// itself is stopped at the hard limit: 2.5 budgets, exactly one, or ten, by the host's flags.
constexpr double GETMOVE_SOFT_STOP = 0.57;
constexpr double GETMOVE_LAST_ITERATION = 0.38;
constexpr double GETMOVE_HARD_LIMIT = 2.5;
constexpr double GETMOVE_EXTENDED_HARD_LIMIT = 10.0;

// analyze and bookgen stop deepening past half the budget. A timed call returns within
// ANALYSIS_HARD_LIMIT budgets, as a move of getmove does: an iteration that the clock cuts
// short is thrown away and the last completed one answers.
constexpr double ANALYSIS_SOFT_STOP = 0.5;
constexpr double ANALYSIS_HARD_LIMIT = 2.5;

// bookgen: a long run of draws is taken as settled once the search is deep and an eighth of
// the budget has gone; a move proved this much below the best so far is not refined further.
constexpr double BOOKGEN_EARLY_BREAK_TIME = 0.125;
constexpr int BOOKGEN_EARLY_BREAK_ZEROS = 4;
constexpr int BOOKGEN_EARLY_BREAK_DEPTH = 84;
constexpr int BOOKGEN_REFINE_MARGIN = 120;

} // namespace quor
