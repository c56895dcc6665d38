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

using board::sidecancapture;

void perft(uint32_t &nodes, Position &position, int depth) {
    if (depth > PERFT_MAX_DEPTH)
        depth = PERFT_MAX_DEPTH;
    MoveList list;
    int32_t values[MAXMOVES];
    values[0] = 0; // receives the bonus of "recommended" 0 even when nothing is listed
    int count = 0;
    if (sidecancapture(position.side, position.bm, position.bk, position.wm, position.wk))
        count = generatecaptures(position, list, values, 0);
    else
        count = generatemoves(NO_HISTORY, position, list, values, 0, 0);
    if (depth > 1) {
        for (int i = 0; i < count; i++) {
            Position child = position;
            makemove(child, list.moves[i]);
            perft(nodes, child, depth - 1);
        }
    } else {
        nodes += static_cast<uint32_t>(count);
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
template <int32_t SIDE>
[[gnu::always_inline]] inline uint32_t leafcount(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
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
    uint32_t slow = 0;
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
    const uint32_t jumps = jump_left | jump_right;
    const uint32_t again = manjumpsfrom<SIDE>(opp, empty);
    uint32_t count = 0;
    if ((jumps & again) == 0) {
        const uint32_t single = popcount(jump_left) + popcount(jump_right);
        count = single != 0 ? single : steps;
    } else {
        count = popcount(jump_left & ~again) + popcount(jump_right & ~again);
        for (uint32_t x = jump_left & again; x != 0; x &= x - 1)
            count += static_cast<uint32_t>(mansequences<SIDE>(x & (0u - x), opp, empty));
        for (uint32_t x = jump_right & again; x != 0; x &= x - 1)
            count += static_cast<uint32_t>(mansequences<SIDE>(x & (0u - x), opp, empty));
    }
    return count < MOVELIST_BOUND ? count : MOVELIST_BOUND;
}

// The leaves below a node two plies above them whose side to move has no capture, without
// listing its moves. Each step changes only the squares it leaves and enters, so the
// opponent's forward squares are found once for all of them; each child then needs a few
// masks to count its steps, and the full count only when it has a capture or kings.
template <int32_t SIDE> uint64_t quietbeforeleaves(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
    constexpr int32_t OTHER = SIDE ^ SIDE_FLIP;
    const uint32_t empty = ~(bm | bk | wm | wk);
    const uint32_t men = SIDE == BLACK ? bm : wm;
    const uint32_t kings = SIDE == BLACK ? bk : wk;
    const uint32_t their_men = OTHER == BLACK ? bm : wm;
    const uint32_t their_kings = OTHER == BLACK ? bk : wk;
    const uint32_t their_left = forwardleft<OTHER>(their_men);
    const uint32_t their_right = forwardright<OTHER>(their_men);
    const uint32_t mine = men | kings;
    uint64_t leaves = 0;
    eachstep<SIDE>(
        men, kings, empty, [&](const Move &m, auto...) __attribute__((always_inline)) {
            const uint32_t changed = m.bm | m.bk | m.wm | m.wk;
            const uint32_t e = empty ^ changed;
            const uint32_t o = mine ^ changed;
            const uint32_t jump_left = forwardleft<OTHER>(their_left & o) & e;
            const uint32_t jump_right = forwardright<OTHER>(their_right & o) & e;
            if (their_kings == 0) {
                const uint32_t jumps = jump_left | jump_right;
                if (jumps == 0) {
                    leaves += popcount(their_left & e) + popcount(their_right & e);
                    return;
                }
                // Usually no piece stands ahead of a landing square, and no man can go on.
                const uint32_t ahead_left = forwardleft<OTHER>(jumps) & o;
                const uint32_t ahead_right = forwardright<OTHER>(jumps) & o;
                if ((ahead_left | ahead_right) == 0 ||
                    ((forwardleft<OTHER>(ahead_left) | forwardright<OTHER>(ahead_right)) & e) == 0) {
                    leaves += popcount(jump_left) + popcount(jump_right);
                    return;
                }
            }
            leaves += leafcount<OTHER>(bm ^ m.bm, bk ^ m.bk, wm ^ m.wm, wk ^ m.wk);
        });
    return leaves;
}

template <int32_t SIDE> uint64_t countnode(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk, int depth) {
    if (depth <= 1)
        return leafcount<SIDE>(bm, bk, wm, wk);
    constexpr int32_t OTHER = SIDE ^ SIDE_FLIP;
    const uint32_t empty = ~(bm | bk | wm | wk);
    const uint32_t men = SIDE == BLACK ? bm : wm;
    const uint32_t kings = SIDE == BLACK ? bk : wk;
    const bool capture = sidecancapture(SIDE, bm, bk, wm, wk);
    // Boards a host put two pieces on one square take the listed way, which bounds the list.
    if (depth == 2 && !capture && disjointboards(bm, bk, wm, wk))
        return quietbeforeleaves<SIDE>(bm, bk, wm, wk);
    Move moves[MAXMOVES];
    const int count = capture ? capturemoves(Position{bm, bk, wm, wk, SIDE}, moves)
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
