// The two halves of positional: the terms that depend on the men, and those that depend on
// the kings (or on their absence). Internal to the evaluation.
#pragma once

#include <array>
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

// The terms that interpolate between a weight at 24 pieces and one at 8, by the piece count
// alone: the constant, the Cramp of the man on 15 and the factor of the edge files. Read from
// a table for every count a board of 32 squares can hold, worked out for any other (a host
// board may hold two pieces on a square).
struct PieceCountTerms {
    int32_t constant;
    int32_t cramp_15;
    int32_t edge_files; // the outer columns' factor, before it is divided down
};
constexpr PieceCountTerms piececountrule(int pieces) {
    return {((pieces - 8) * w[CONSTANT_24_PIECES] + (24 - pieces) * w[CONSTANT_8_PIECES]) / 16,
            ((24 - pieces) * w[CRAMP_15_19_8_PIECES] + (pieces - 8) * w[CRAMP_15_19_24_PIECES]) / 16,
            (pieces - 8) * w[EDGE_FILES_24_PIECES] + (24 - pieces) * w[EDGE_FILES_8_PIECES]};
}
constexpr int PIECE_COUNT_TERMS_MAX = 32;
inline constexpr std::array<PieceCountTerms, PIECE_COUNT_TERMS_MAX + 1> PIECE_COUNT_TERMS = [] {
    std::array<PieceCountTerms, PIECE_COUNT_TERMS_MAX + 1> terms{};
    for (int pieces = 0; pieces <= PIECE_COUNT_TERMS_MAX; pieces++)
        terms[pieces] = piececountrule(pieces);
    return terms;
}();
inline PieceCountTerms piececountterms(int pieces) {
    return static_cast<uint32_t>(pieces) <= PIECE_COUNT_TERMS_MAX ? PIECE_COUNT_TERMS[pieces] : piececountrule(pieces);
}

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

// Men, Cramp, Hold and Runaway, from Black's point of view, and the sum for the running total,
// which also carries the blocked-man adjustment of Runaway. Returned rather than added into
// the report's terms, so that the evaluation, which shows no terms, keeps them in registers.
struct MenTerms {
    int32_t men;
    int32_t cramp;
    int32_t hold;
    int32_t runaway;
    int32_t sum;
};
MenTerms menterms(PositionalState &state);

// King and King-Man when there are kings (reducing free_kings), else Compensation.
struct KingTerms {
    int32_t king;
    int32_t king_man;
};
KingTerms kingterms(const PositionalState &state, FreeKings &free_kings);
int compensationterm(const PositionalState &state);

// Black's back-rank byte as seen from a view: the own men on rows 0 and 1.
inline uint32_t backrankbyte(const SideView &v) {
    return v.men & 0xFFu;
}

} // namespace quor::evalbits
