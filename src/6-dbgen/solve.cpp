// The retrograde analysis of one material, a pair of ranks (the rows of the most advanced
// black and white man) at a time. A move inside a material never lowers a rank, so the pairs
// are solved from the highest ranks down, and a move to a higher pair, a capture or a
// crowning takes its result from what is finished already. Within a pair every position is
// first looked at forwards with the engine's own move list, counting the moves that stay in
// the pair; decided positions then spread backwards through un-made moves, level by level:
// a predecessor of a loss is a win, and a predecessor all of whose moves inside the pair lead
// to wins for the opponent is a loss unless a move leaving the pair reaches a draw. What is
// left undecided is a draw.
#include "dbgen/solve.h"

#include <array>
#include <atomic>
#include <mutex>

#include "board/movegen.h"
#include "db/database.h"
#include "dbgen/parallel.h"

namespace quor::dbgen {

namespace {

constexpr uint8_t UNKNOWN = 0;
constexpr uint8_t NO_POSITION = 4;  // an index whose black and white men share a square
constexpr uint8_t DRAW_EXIT = 0x80; // in the move count: a move leaving the pair draws
constexpr uint8_t COUNT_MASK = 0x7F;
constexpr uint64_t FORWARD_CHUNK = 1 << 14;
constexpr uint64_t BACKWARD_BLOCKS = 1;
// A level smaller than this is worked on the calling thread: starting threads would cost more.
constexpr uint64_t PARALLEL_LEVEL = 1 << 16;
// A working entry: its value and its move count; the lists of decided entries add at most four
// bytes for each entry of the pair.
constexpr uint64_t WORK_BYTES_PER_ENTRY = 1 + 1 + 4;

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
constexpr int MAX_PREDECESSORS = 4 * DB_MAX_COUNT;

bool samecounts(const MaterialCount &a, const MaterialCount &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

// The positions from which the side not to move in p reached p by a move that keeps the
// material: a king step back to any empty neighbour, a man step back against its direction.
// A predecessor in which that side had a capture never made the step, captures being forced.
int predecessors(const Position &p, Position *out) {
    const int32_t mover = p.side ^ SIDE_FLIP;
    const uint32_t empty = ~occupied(p);
    int n = 0;
    const bool black = mover == BLACK;
    const uint32_t kings = black ? p.bk : p.wk;
    const uint32_t men = black ? p.bm : p.wm;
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

// One pair of ranks of a material: its black-to-move slice, then its white-to-move slice.
struct Pair {
    MaterialCount counts;
    int rb, rw;
    uint32_t half; // entries of each slice
    SliceKey key(int side) const { return {counts.bm, counts.bk, counts.wm, counts.wk, rb, rw, side}; }
    bool position(uint64_t i, Position &p) const {
        const int side = i >= half ? 1 : 0;
        return dbposition(key(side), static_cast<uint32_t>(i - (side ? half : 0)), p);
    }
    // Whether a position of the pair's material lies in the pair.
    bool inside(const Position &p) const { return blackrank(p.bm) == rb && whiterank(p.wm) == rw; }
    // The entry of p when p lies in the pair, else -1.
    int64_t entry(const Position &p) const {
        if (!inside(p))
            return -1;
        const int side = p.side == WHITE ? 1 : 0;
        return static_cast<int64_t>(sliceindex(p, key(side))) + (side ? half : 0);
    }
};

using Blocks = std::vector<std::vector<uint32_t>>;

// Solves one pair into value (DB_WIN, DB_LOSS, DB_DRAW or NO_POSITION for every entry).
bool solvepair(const ResultStore &store, const Pair &pair, int threads, std::vector<uint8_t> &value) {
    // Fits size_t: the build refuses a peak beyond the address space before it starts.
    const size_t size = static_cast<size_t>(2 * static_cast<uint64_t>(pair.half));
    value.assign(size, UNKNOWN);
    std::vector<uint8_t> count(size, 0);
    Blocks frontier;
    std::mutex merge;
    std::atomic<bool> missing{false};

    // Forward: terminal positions, moves leaving the pair, and the count of moves inside it.
    parallelchunks(threads, size, FORWARD_CHUNK, [&](uint64_t begin, uint64_t end) {
        std::vector<uint32_t> decided;
        for (size_t i = static_cast<size_t>(begin); i < end; i++) {
            Position p;
            if (!pair.position(i, p)) {
                value[i] = NO_POSITION;
                continue;
            }
            MoveList list;
            const int n = legalmoves(p, list);
            bool win = false, draw = false;
            int inside = 0;
            for (int m = 0; m < n && !win; m++) {
                Position r = p;
                makemove(r, list.moves[m]);
                if (samecounts(countmaterial(r), pair.counts) && pair.inside(r)) {
                    inside++;
                    continue;
                }
                const uint8_t v = store.value(r);
                if (v == NO_RESULT)
                    missing = true;
                win = v == DB_LOSS;
                draw = draw || v == DB_DRAW;
            }
            if (win) {
                value[i] = DB_WIN;
            } else if (inside == 0) {
                value[i] = draw ? DB_DRAW : DB_LOSS;
            } else {
                count[i] = static_cast<uint8_t>(inside | (draw ? DRAW_EXIT : 0));
                continue;
            }
            decided.push_back(static_cast<uint32_t>(i));
        }
        if (decided.empty())
            return;
        decided.shrink_to_fit();
        std::lock_guard<std::mutex> hold(merge);
        frontier.push_back(std::move(decided));
    });
    if (missing)
        return false;

    // Backward, one level of decided positions at a time.
    while (!frontier.empty()) {
        Blocks next;
        uint64_t entries = 0;
        for (const std::vector<uint32_t> &b : frontier)
            entries += b.size();
        parallelchunks(entries < PARALLEL_LEVEL ? 1 : threads, frontier.size(), BACKWARD_BLOCKS, [&](uint64_t begin, uint64_t end) {
            std::vector<uint32_t> decided;
            Position before[MAX_PREDECESSORS];
            for (size_t b = static_cast<size_t>(begin); b < end; b++) {
                for (const uint32_t i : frontier[b]) {
                    Position p;
                    pair.position(i, p);
                    const uint8_t v = std::atomic_ref<uint8_t>(value[i]).load(std::memory_order_relaxed);
                    const int n = predecessors(p, before);
                    for (int m = 0; m < n; m++) {
                        const int64_t entry = pair.entry(before[m]);
                        if (entry < 0)
                            continue; // a lower pair, which reads this one's results when solved
                        const size_t j = static_cast<size_t>(entry);
                        std::atomic_ref<uint8_t> slot(value[j]);
                        if (slot.load(std::memory_order_relaxed) != UNKNOWN)
                            continue;
                        uint8_t unknown = UNKNOWN;
                        if (v == DB_LOSS) {
                            if (slot.compare_exchange_strong(unknown, DB_WIN))
                                decided.push_back(static_cast<uint32_t>(j));
                        } else if (v == DB_WIN) {
                            const uint8_t left = std::atomic_ref<uint8_t>(count[j]).fetch_sub(1);
                            if ((left & COUNT_MASK) == 1 && !(left & DRAW_EXIT) &&
                                slot.compare_exchange_strong(unknown, DB_LOSS))
                                decided.push_back(static_cast<uint32_t>(j));
                        }
                    }
                }
                std::vector<uint32_t>().swap(frontier[b]);
            }
            if (decided.empty())
                return;
            decided.shrink_to_fit();
            std::lock_guard<std::mutex> hold(merge);
            next.push_back(std::move(decided));
        });
        frontier.swap(next);
    }
    for (uint8_t &v : value)
        if (v == UNKNOWN)
            v = DB_DRAW;
    return true;
}

// Copies a solved pair into the material's packed results. Chunks start on whole bytes of
// the packed array, so no two threads write one byte.
void storepair(const MaterialLayout &t, const Pair &pair, const std::vector<uint8_t> &value, int threads,
               PackedResults &results) {
    for (int side = 0; side < 2; side++) {
        const uint64_t offset = t.offsets[pair.rb][pair.rw][side];
        const uint64_t from = side ? pair.half : 0;
        // The first entries up to a byte boundary, then whole bytes in parallel.
        uint64_t lead = (RESULTS_PER_BYTE - offset % RESULTS_PER_BYTE) % RESULTS_PER_BYTE;
        if (lead > pair.half)
            lead = pair.half;
        auto put = [&](uint64_t k) {
            const uint8_t v = value[static_cast<size_t>(from + k)];
            results.set(offset + k, v == NO_POSITION ? NO_RESULT : v);
        };
        for (uint64_t k = 0; k < lead; k++)
            put(k);
        parallelchunks(threads, pair.half - lead, FORWARD_CHUNK * RESULTS_PER_BYTE, [&](uint64_t b, uint64_t e) {
            for (uint64_t k = b; k < e; k++)
                put(lead + k);
        });
    }
}

} // namespace

uint64_t solveworkbytes(const MaterialLayout &t) {
    uint64_t largest = 0;
    for (const Segment &s : t.segments)
        largest = s.size > largest ? s.size : largest;
    return 2 * largest * WORK_BYTES_PER_ENTRY;
}

bool solvematerial(ResultStore &store, const MaterialCount &c, int threads, const SolveProgress &progress,
                   std::string &error) {
    ResultStore::Entry &e = store.add(c);
    e.results.assign(e.layout.size);
    std::vector<uint8_t> value;
    uint64_t done = 0;
    for (int rb = c.bm > 0 ? DB_RANKS - 1 : 0; rb >= 0; rb--)
        for (int rw = c.wm > 0 ? DB_RANKS - 1 : 0; rw >= 0; rw--) {
            const Pair pair{c, rb, rw, slicesize({c.bm, c.bk, c.wm, c.wk, rb, rw, 0})};
            if (pair.half == 0)
                continue;
            if (!solvepair(store, pair, threads, value)) {
                char text[96];
                snprintf(text, sizeof text, "material %i%i%i%i reads a result that is not finished", c.bm,
                         c.bk, c.wm, c.wk);
                error = text;
                store.drop(c);
                return false;
            }
            storepair(e.layout, pair, value, threads, e.results);
            done += 2 * static_cast<uint64_t>(pair.half);
            if (progress)
                progress(done);
        }
    e.complete = true;
    return true;
}

} // namespace quor::dbgen
