// What the alpha-beta node shares with its static phase and the tactical searches: the facts
// a node learns before it generates its moves, and the value constants of the search.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/context.h"
#include "search/params.h"

namespace quor {

constexpr int INFINITE_VALUE = 2000; // no pieces or no moves: ply - 2000
constexpr int NO_STATIC = 2000;      // the static value is not known yet

// The node's facts, gathered by alphabeta before its static phase.
struct NodeFacts {
    bool has_capture; // the side to move has a capture
    bool threatened;  // it has none, but the opponent would have one if it were to move
    bool pv_mark;     // the table entry carries the principal-variation mark
    bool db_range;    // few enough pieces for the databases
    int static_value; // NO_STATIC, or a value from the database step
};

// The static phase: returns true when the node is settled, with its value in value;
// otherwise leaves the effective depth and the carries for the move loop.
bool staticphase(SearchContext &ctx, Position &position, int depth, int gamma, int iid, NodeFacts &facts,
                 int &effective_depth, int &carry_big, int &carry_small, int &value);

// In the static phase: the effective depth f and the carries after a static value
// margin away from the window.
void adjustdepth(int margin, int &f, int &carry_big, int &carry_small);
// Kings shut in behind their own men on their crowning row: searched half a ply deeper.
bool jammed(const Position &position);

// True when a side has no pieces left; value is then the node's value for the side to move.
inline bool nopieces(const SearchContext &ctx, const Position &position, int &value) {
    if ((position.bm | position.bk) == 0) {
        value = position.side == BLACK ? ctx.ply - INFINITE_VALUE : INFINITE_VALUE - ctx.ply;
        return true;
    }
    if ((position.wm | position.wk) == 0) {
        value = position.side == WHITE ? ctx.ply - INFINITE_VALUE : INFINITE_VALUE - ctx.ply;
        return true;
    }
    return false;
}

// The context describes the node's position: what every step into a child must keep true.
// Checked at the top of the searches in builds with assertions.
bool consistent(const SearchContext &ctx, const Position &position);

// The number of moves in a root list: up to its all-zero closing move.
int rootmovecount(const MoveList &root);

inline int totalpieces(const MaterialCount &m) {
    return m.bm + m.bk + m.wm + m.wk;
}

// The squares a move changes for the side that makes it.
inline uint32_t moverchange(const Move &m, int side) {
    return side == BLACK ? (m.bm | m.bk) : (m.wm | m.wk);
}

// Material after a capture or a crowning by the side to move, without recounting.
inline void updatematerial(MaterialCount &material, const Move &m, int side, bool capture) {
    if (side == BLACK) {
        if (capture) {
            material.wm -= popcount(m.wm);
            material.wk -= popcount(m.wk);
        }
        if (m.bk != 0 && m.bm != 0) {
            material.bk += 1;
            material.bm -= 1;
        }
    } else {
        if (capture) {
            material.bm -= popcount(m.bm);
            material.bk -= popcount(m.bk);
        }
        if (m.wk != 0 && m.wm != 0) {
            material.wk += 1;
            material.wm -= 1;
        }
    }
}

} // namespace quor
