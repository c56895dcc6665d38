// Small positions for the evaluation tests, written as lists of bit numbers.
#pragma once

#include <initializer_list>
#include <random>
#include <vector>

#include "board/movegen.h"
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

// Positions from random playouts of the start position and from random placements (men
// never on their crowning row, at most twelve pieces a side).
inline std::vector<Position> randompositions(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Position> positions;
    const Position start = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};
    for (int game = 0; game < 400; game++) {
        Position p = start;
        for (int ply = 0; ply < 120; ply++) {
            MoveList list;
            const int n = legalmoves(p, list);
            if (n == 0)
                break;
            makemove(p, list.moves[rng() % n]);
            if (ply % 6 == 5)
                positions.push_back(p);
        }
    }
    for (int i = 0; i < 3000; i++) {
        Position p = {0, 0, 0, 0, rng() % 2 ? BLACK : WHITE};
        const int pieces = 2 + static_cast<int>(rng() % 23);
        for (int k = 0; k < pieces; k++) {
            const int bit = static_cast<int>(rng() % 32);
            const uint32_t s = 1u << bit;
            if (occupied(p) & s)
                continue;
            const int kind = static_cast<int>(rng() % 4);
            if (kind == 0 && bit < 28 && popcount(p.bm | p.bk) < 12)
                p.bm |= s;
            else if (kind == 1 && popcount(p.bm | p.bk) < 12)
                p.bk |= s;
            else if (kind == 2 && bit > 3 && popcount(p.wm | p.wk) < 12)
                p.wm |= s;
            else if (kind == 3 && popcount(p.wm | p.wk) < 12)
                p.wk |= s;
        }
        positions.push_back(p);
    }
    return positions;
}

} // namespace quor::evaltest
