// Small positions for the evaluation tests, written as lists of bit numbers.
#pragma once

#include <initializer_list>

#include "board/position.h"
#include "eval/evaluate.h"

namespace quor::evaltest {

inline uint32_t bits(std::initializer_list<int> list) {
    uint32_t set = 0;
    for (int b : list)
        set |= 1u << b;
    return set;
}

struct Pieces {
    std::initializer_list<int> bm, bk, wm, wk;
    int32_t side = BLACK;
};

inline Position makeposition(const Pieces &p) {
    return {bits(p.bm), bits(p.bk), bits(p.wm), bits(p.wk), p.side};
}

// The half-turned board with the colours exchanged and the other side to move: the same
// position seen by the other player.
inline Position mirrored(const Position &p) {
    return {reverse32(p.wm), reverse32(p.wk), reverse32(p.bm), reverse32(p.bk), p.side ^ SIDE_FLIP};
}

// Everything the report shows, Black's point of view except Selftrap, with what positional
// returns and the state it leaves behind.
struct Evaluation {
    EvalTerms terms;
    int positional;
    FreeKings free_kings;
    int32_t halve;
};

inline Evaluation evaluateterms(const Position &position) {
    const MaterialCount counts = countmaterial(position);
    Evaluation e = {};
    e.terms.selftrap = selftrap(position, counts, e.free_kings);
    e.positional = positional(e.terms, position, counts, e.free_kings, e.halve);
    return e;
}

} // namespace quor::evaltest
