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
    if (depth > PERFT_MAX_DEPTH)
        depth = PERFT_MAX_DEPTH;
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

// The last ply is counted without listing it. Where the side to move has no capture the count
// is a population count of step destinations; where every capture is a single jump by a man
// it is a population count of landing squares. Only multiple jumps and kings' captures are
// followed one by one. No move is scored, which changes no count. Both counts are formed
// before choosing between them, since which one applies is a coin toss for the branch
// predictor.
template <int32_t SIDE> inline uint32_t leafcount(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
    const uint32_t men = SIDE == BLACK ? bm : wm;
    const uint32_t kings = SIDE == BLACK ? bk : wk;
    const uint32_t opp = SIDE == BLACK ? (wm | wk) : (bm | bk);
    const uint32_t empty = ~(bm | bk | wm | wk);
    const uint32_t left = SIDE == BLACK ? stepupleft(men) : stepdownleft(men);
    const uint32_t right = SIDE == BLACK ? stepupright(men) : stepdownright(men);
    const uint32_t jump_left = (SIDE == BLACK ? stepupleft(left & opp) : stepdownleft(left & opp)) & empty;
    const uint32_t jump_right =
        (SIDE == BLACK ? stepupright(right & opp) : stepdownright(right & opp)) & empty;
    uint32_t steps = popcount(left & empty) + popcount(right & empty);
    // Landing squares from which a man could jump again.
    const uint32_t again =
        SIDE == BLACK ? stepdownright(stepdownright(empty) & opp) | stepdownleft(stepdownleft(empty) & opp)
                      : stepupright(stepupright(empty) & opp) | stepupleft(stepupleft(empty) & opp);
    uint32_t slow = (jump_left | jump_right) & again;
    if (kings != 0) {
        const uint32_t ul = stepupleft(kings), ur = stepupright(kings);
        const uint32_t dl = stepdownleft(kings), dr = stepdownright(kings);
        slow |= (stepupleft(ul & opp) | stepupright(ur & opp) | stepdownleft(dl & opp) |
                 stepdownright(dr & opp)) &
                empty;
        steps += popcount(ul & empty) + popcount(ur & empty) + popcount(dl & empty) + popcount(dr & empty);
    }
    if (slow != 0)
        return static_cast<uint32_t>(capturecount(Position{bm, bk, wm, wk, SIDE}));
    const uint32_t jumps = popcount(jump_left) + popcount(jump_right);
    const uint32_t count = jumps != 0 ? jumps : steps;
    return count < MOVELIST_BOUND ? count : MOVELIST_BOUND;
}

template <int32_t SIDE> uint64_t countnode(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk, int depth) {
    if (depth <= 1)
        return leafcount<SIDE>(bm, bk, wm, wk);
    constexpr int32_t OTHER = SIDE ^ SIDE_FLIP;
    const uint32_t empty = ~(bm | bk | wm | wk);
    const uint32_t men = SIDE == BLACK ? bm : wm;
    const uint32_t kings = SIDE == BLACK ? bk : wk;
    Move moves[MAXMOVES];
    const int count = sidecancapture(SIDE, bm, bk, wm, wk)
                          ? capturemoves(Position{bm, bk, wm, wk, SIDE}, moves)
                          : stepsof<SIDE>(men, kings, empty, moves);
    uint64_t leaves = 0;
    if (depth == 2) {
        for (int i = 0; i < count; i++) {
            const Move &m = moves[i];
            leaves += leafcount<OTHER>(bm ^ m.bm, bk ^ m.bk, wm ^ m.wm, wk ^ m.wk);
        }
        return leaves;
    }
    for (int i = 0; i < count; i++) {
        const Move &m = moves[i];
        leaves += countnode<OTHER>(bm ^ m.bm, bk ^ m.bk, wm ^ m.wm, wk ^ m.wk, depth - 1);
    }
    return leaves;
}

// Like every generator, a side other than BLACK moves as White.
uint64_t countleaves(const Position &p, int depth) {
    return p.side == BLACK ? countnode<BLACK>(p.bm, p.bk, p.wm, p.wk, depth)
                           : countnode<WHITE>(p.bm, p.bk, p.wm, p.wk, depth);
}

} // namespace

uint64_t perftcount(const Position &position, int depth) {
    return countleaves(position, depth < PERFT_MAX_DEPTH ? depth : PERFT_MAX_DEPTH);
}

} // namespace quor
