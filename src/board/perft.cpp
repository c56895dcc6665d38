// Move counting to a depth: the engine's perft, which walks the tree exactly as the search's
// generators list it, and a counting perft for the tools that gets the same numbers faster.
//
// Convention: a capture list holds one entry per route, so two routes that take the same
// pieces and end on the same square are counted twice.
#include <cstdint>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/movegen.h"

namespace quor {

void perft(SearchContext &ctx, Position &position, int depth) {
    MoveList list;
    int32_t values[MAXMOVES];
    values[0] = 0; // receives the bonus of "recommended" 0 even when nothing is listed
    int count = 0;
    if (cancapture(position))
        count = generatecaptures(position, list, values, 0);
    else
        count = generatemoves(ctx, position, list, values, 0, 0);
    if (depth > 1) {
        for (int i = 0; i < count; i++) {
            Position child = position;
            makemove(child, list.moves[i]);
            perft(ctx, child, depth - 1);
        }
    } else {
        ctx.nodes += static_cast<uint32_t>(count);
    }
}

namespace {

using namespace board;

uint64_t countleaves(const Position &position, int depth);

// The last ply is counted without listing it: the number of steps is a population count, and
// captures are followed only as far as needed to count them. Neither changes a count, and no
// move is scored, which perft does not need.
template <int32_t SIDE> uint64_t countnode(const Position &p, int depth) {
    const uint32_t empty = ~occupied(p);
    const uint32_t men = SIDE == BLACK ? p.bm : p.wm;
    const uint32_t kings = SIDE == BLACK ? p.bk : p.wk;
    const bool capture = SIDE == BLACK ? hascapture(p.bm | p.bk, p.bk, p.wm | p.wk, empty)
                                       : hascapture(p.wk, p.wm | p.wk, p.bm | p.bk, empty);
    if (depth <= 1)
        return static_cast<uint64_t>(capture ? capturecount(p) : stepcount<SIDE>(men, kings, empty));
    Move moves[MAXMOVES];
    const int count = capture ? capturemoves(p, moves) : stepsof<SIDE>(men, kings, empty, moves);
    uint64_t leaves = 0;
    for (int i = 0; i < count; i++) {
        const Move &m = moves[i];
        const Position child{p.bm ^ m.bm, p.bk ^ m.bk, p.wm ^ m.wm, p.wk ^ m.wk, p.side ^ SIDE_FLIP};
        leaves += countleaves(child, depth - 1);
    }
    return leaves;
}

// Like every generator, a side other than BLACK moves as White.
uint64_t countleaves(const Position &position, int depth) {
    return position.side == BLACK ? countnode<BLACK>(position, depth) : countnode<WHITE>(position, depth);
}

} // namespace

uint64_t perftcount(const Position &position, int depth) { return countleaves(position, depth); }

} // namespace quor
