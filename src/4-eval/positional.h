// The two halves of positional: the terms that depend on the men, and those that depend on
// the kings (or on their absence). Internal to the evaluation.
#pragma once

#include <cstdint>

#include "eval/evaltables.h"
#include "eval/evaluate.h"
#include "eval/sideview.h"

namespace quor::evalbits {

// The weights, w0..w71, read only by the names of Weight: a square mask can never be taken
// for a weight's index by mistake. They are the constants eval_weights is set from, so each
// is an immediate in the code and a rule whose weight is 0 costs nothing.
struct WeightVector {
    constexpr int32_t operator[](Weight index) const { return TUNED_WEIGHTS[index]; }
};
inline constexpr WeightVector w{};

constexpr int BLACK_HALF = 0;
constexpr int WHITE_HALF = 1;

// Both sides' views, the piece counts, and what the men's terms hand on to the king terms.
// Per-side sets are in the orientation of that side's view.
struct PositionalState {
    SideView views[2];
    int32_t pieces; // N
    int32_t men;    // Nm
    uint32_t loose[2];
    int32_t runaways[2]; // men counted as running through to the crowning row
    bool formation[2];   // the runaway formation against two enemy men
    int32_t runaway;     // the Runaway term, Black's point of view
};

// Men, Cramp, Hold and Runaway, from Black's point of view, added into terms. Returns their
// sum for the running total, which also carries the blocked-man adjustment of Runaway.
int menterms(PositionalState &state, EvalTerms &terms);

// King and King-Man when there are kings, else Compensation; added into terms and returned.
// Reduces free_kings.
int kingterms(const PositionalState &state, FreeKings &free_kings, EvalTerms &terms);
int compensationterm(const PositionalState &state, EvalTerms &terms);

// Black's back-rank byte as seen from a view: the own men on rows 0 and 1.
inline uint32_t backrankbyte(const SideView &v) {
    return v.men & 0xFFu;
}

} // namespace quor::evalbits
