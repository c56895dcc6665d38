// positional: the men's terms, then the kings' terms (or, without kings, Compensation), a
// small constant by piece count and the flag that halves balanced endings.
#include "eval/positional.h"

namespace quor {

namespace {

using namespace evalbits;

constexpr int HALVE_PIECES_MAX = 10;
// Men a side may have beyond its runaways for the ending still to count as balanced.
constexpr int HALVE_SPARE_MEN = 1;

// The terms are added into *terms when the report asks for them; the evaluation passes none,
// and the copy built for it keeps every term in registers.
[[gnu::always_inline]] inline int positionalterms(EvalTerms *terms, const Position &position, const MaterialCount &counts,
                                                  FreeKings &free_kings, int32_t &halve) {
    // Every member set one by one, none cleared first: a state this size cleared as a whole
    // (or built as one aggregate) can become a string store, slow to start.
    PositionalState state;
    state.views[BLACK_HALF] = blackview(position, counts);
    state.views[WHITE_HALF] = whiteview(position, counts);
    state.pieces = counts.bm + counts.bk + counts.wm + counts.wk;
    state.men = counts.bm + counts.wm;
    state.loose[BLACK_HALF] = state.loose[WHITE_HALF] = 0;
    state.runaways[BLACK_HALF] = state.runaways[WHITE_HALF] = 0;
    state.formation[BLACK_HALF] = state.formation[WHITE_HALF] = false;
    state.runaway = 0;

    // Men, Cramp, Hold, Runaway (nothing at all without men).
    int d = 0;
    if (state.men > 0) {
        const MenTerms men = menterms(state);
        d += men.sum;
        if (terms != nullptr) {
            terms->men += men.men;
            terms->cramp += men.cramp;
            terms->hold += men.hold;
            terms->runaway += men.runaway;
        }
    }
    // The kings, or the compensation for having none.
    if (counts.bk + counts.wk > 0) {
        const KingTerms kings = kingterms(state, free_kings);
        d += kings.king + kings.king_man;
        if (terms != nullptr) {
            terms->king += kings.king;
            terms->king_man += kings.king_man;
        }
    } else {
        const int compensation = compensationterm(state);
        d += compensation;
        if (terms != nullptr)
            terms->compensation += compensation;
    }
    // The constant (Black's point of view, like every term), and the halve flag.
    d += piececountterms(state.pieces).constant;
    if (state.pieces <= HALVE_PIECES_MAX && counts.bm + counts.bk == counts.wm + counts.wk &&
        counts.wm - state.runaways[WHITE_HALF] <= HALVE_SPARE_MEN &&
        counts.bm - state.runaways[BLACK_HALF] <= HALVE_SPARE_MEN)
        halve = 1;
    return forsidetomove(d, position);
}

} // namespace

int positional(EvalTerms &terms, const Position &position, const MaterialCount &counts, FreeKings &free_kings,
               int32_t &halve) {
    return positionalterms(&terms, position, counts, free_kings, halve);
}

// Every rule built into this one function: left to itself, a link-time build inlines the men's
// terms in one program and calls them in another, where the state they share then goes
// through memory and the search's evaluation runs slower than the benchmark's.
[[gnu::flatten]] int positionalvalue(const Position &position, const MaterialCount &counts, FreeKings &free_kings,
                                     int32_t &halve) {
    return positionalterms(nullptr, position, counts, free_kings, halve);
}

} // namespace quor
