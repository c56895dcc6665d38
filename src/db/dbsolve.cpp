// The retrograde analysis of one material. Every position is first looked at forwards with the
// engine's own move list: moves that leave the material (captures, crownings) take their
// results from tables already finished, and the moves that stay inside are counted. Decided
// positions then spread backwards through un-made moves, level by level: a predecessor of a
// loss is a win, and a predecessor all of whose moves inside the material lead to wins for
// the opponent is a loss unless a move leaving the material reaches a draw. What is left
// undecided is a draw.
#include <array>
#include <mutex>

#include "board/movegen.h"
#include "db/dbgensolve.h"

namespace quor::dbgen {

namespace {

constexpr uint8_t DRAW_EXIT = 0x80; // in the move count: a move leaving the material draws
constexpr uint8_t COUNT_MASK = 0x7F;
constexpr uint64_t FORWARD_CHUNK = 1 << 14;
constexpr uint64_t BACKWARD_CHUNK = 1 << 12;

// The diagonal neighbours of every square: [0], [1] one row up (towards Black's crowning
// row), [2], [3] one row down; -1 off the board.
struct Neighbours {
    std::array<std::array<int8_t, 4>, 32> square;
};
constexpr Neighbours makeneighbours() {
    Neighbours n{};
    for (int b = 0; b < 32; b++) {
        const int row = rowof(b), column = columnof(b);
        const int rows[4] = {row + 1, row + 1, row - 1, row - 1};
        const int columns[4] = {column - 1, column + 1, column - 1, column + 1};
        for (int d = 0; d < 4; d++) {
            const bool on = rows[d] >= 0 && rows[d] < 8 && columns[d] >= 0 && columns[d] < 8;
            n.square[b][d] = on ? static_cast<int8_t>(4 * rows[d] + (columns[d] >> 1)) : -1;
        }
    }
    return n;
}
constexpr Neighbours NEIGHBOURS = makeneighbours();
constexpr int UP_FIRST = 0, DOWN_FIRST = 2;

bool samecounts(const MaterialCount &a, const MaterialCount &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

// The positions from which the side not to move in p reached p by a move that stays inside the
// material: a king step back to any empty neighbour, a man step back against its direction.
// A predecessor in which that side had a capture never made the step, captures being forced.
int predecessors(const Position &p, Position *out) {
    const int32_t mover = p.side ^ SIDE_FLIP;
    const uint32_t empty = ~occupied(p);
    int n = 0;
    const bool black = mover == BLACK;
    uint32_t kings = black ? p.bk : p.wk;
    uint32_t men = black ? p.bm : p.wm;
    for (int pass = 0; pass < 2; pass++) {
        uint32_t pieces = pass == 0 ? kings : men;
        const bool king = pass == 0;
        // Black men move up, so they came from below; white men the other way.
        const int first = king ? 0 : (black ? DOWN_FIRST : UP_FIRST);
        const int last = king ? 4 : first + 2;
        for (; pieces != 0; pieces &= pieces - 1) {
            const int to = lowestbit(pieces);
            for (int d = first; d < last; d++) {
                const int from = NEIGHBOURS.square[to][d];
                if (from < 0 || !(empty & (1u << from)))
                    continue;
                const uint32_t step = (1u << to) | (1u << from);
                Position q = p;
                q.side = mover;
                if (black)
                    (king ? q.bk : q.bm) ^= step;
                else
                    (king ? q.wk : q.wm) ^= step;
                if (cancapture(q))
                    continue;
                out[n++] = q;
            }
        }
    }
    return n;
}

constexpr int MAX_PREDECESSORS = 4 * DB_MAX_COUNT;

} // namespace

bool solvematerial(Tables &tables, MaterialTable &t, int threads) {
    t.ready = 0;
    t.value.assign(t.size, UNKNOWN);
    std::vector<uint8_t> count(t.size, 0);
    std::vector<uint32_t> frontier;
    std::mutex merge;
    bool missing = false;

    // Forward: terminal positions, captures and crownings, and the count of inner moves.
    parallelchunks(threads, t.size, FORWARD_CHUNK, [&](uint64_t begin, uint64_t end) {
        std::vector<uint32_t> decided;
        bool lost_track = false;
        for (uint64_t i = begin; i < end; i++) {
            Position p;
            if (!entryposition(t, i, p)) {
                t.value[i] = NO_POSITION;
                continue;
            }
            MoveList list;
            const int n = legalmoves(p, list);
            bool win = false, draw = false;
            int inside = 0;
            for (int m = 0; m < n; m++) {
                Position r = p;
                makemove(r, list.moves[m]);
                if (samecounts(countmaterial(r), t.counts)) {
                    inside++;
                    continue;
                }
                const uint8_t v = tablevalue(tables, r);
                if (v == UNKNOWN)
                    lost_track = true;
                win = win || v == DB_LOSS;
                draw = draw || v == DB_DRAW;
            }
            if (win) {
                t.value[i] = DB_WIN;
            } else if (inside == 0) {
                t.value[i] = draw ? DB_DRAW : DB_LOSS;
            } else {
                count[i] = static_cast<uint8_t>(inside | (draw ? DRAW_EXIT : 0));
                continue;
            }
            decided.push_back(static_cast<uint32_t>(i));
        }
        std::lock_guard<std::mutex> hold(merge);
        missing = missing || lost_track;
        frontier.insert(frontier.end(), decided.begin(), decided.end());
    });
    if (missing)
        return false;

    // Backward, one level of decided positions at a time.
    while (!frontier.empty()) {
        std::vector<uint32_t> next;
        parallelchunks(threads, frontier.size(), BACKWARD_CHUNK, [&](uint64_t begin, uint64_t end) {
            std::vector<uint32_t> decided;
            Position before[MAX_PREDECESSORS];
            for (uint64_t k = begin; k < end; k++) {
                const uint64_t i = frontier[k];
                Position p;
                entryposition(t, i, p);
                const uint8_t v = std::atomic_ref<uint8_t>(t.value[i]).load(std::memory_order_relaxed);
                const int n = predecessors(p, before);
                for (int m = 0; m < n; m++) {
                    const uint64_t j = entryof(t, before[m]);
                    std::atomic_ref<uint8_t> value(t.value[j]);
                    if (value.load(std::memory_order_relaxed) != UNKNOWN)
                        continue;
                    uint8_t unknown = UNKNOWN;
                    if (v == DB_LOSS) {
                        if (value.compare_exchange_strong(unknown, DB_WIN))
                            decided.push_back(static_cast<uint32_t>(j));
                    } else if (v == DB_WIN) {
                        const uint8_t left = std::atomic_ref<uint8_t>(count[j]).fetch_sub(1);
                        if ((left & COUNT_MASK) == 1 && !(left & DRAW_EXIT) &&
                            value.compare_exchange_strong(unknown, DB_LOSS))
                            decided.push_back(static_cast<uint32_t>(j));
                    }
                }
            }
            std::lock_guard<std::mutex> hold(merge);
            next.insert(next.end(), decided.begin(), decided.end());
        });
        frontier.swap(next);
    }

    for (uint8_t &v : t.value)
        if (v == UNKNOWN)
            v = DB_DRAW;
    t.ready = 1;
    return true;
}

} // namespace quor::dbgen
