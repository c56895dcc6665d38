// The generator's in-memory results: one table per material (numbers of black men, black
// kings, white men and white kings), holding every position of that material with either
// side to move, in the slices' own orientation. Shared by the solver and the file writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/positionindex.h"

namespace quor::dbgen {

constexpr int MATERIAL_COUNT = 5 * 5 * 5 * 5;
// Entry values besides DB_WIN, DB_LOSS and DB_DRAW.
constexpr uint8_t UNKNOWN = 0;
constexpr uint8_t NO_POSITION = 4; // an index whose black and white men share a square

constexpr int materialid(int bm, int bk, int wm, int wk) {
    return ((bm * 5 + bk) * 5 + wm) * 5 + wk;
}
inline int materialid(const MaterialCount &c) {
    return materialid(c.bm, c.bk, c.wm, c.wk);
}

// One slice of a material: the positions with the same ranks and side to move.
struct Segment {
    SliceKey key;
    uint64_t offset; // of the slice's index 0 in the material's table
    uint32_t size;
};

struct MaterialTable {
    MaterialCount counts;
    std::vector<Segment> segments;
    uint64_t size = 0;
    std::vector<uint8_t> value;
    int32_t ready = 0; // 1 once every entry holds its final value
    uint64_t offsets[DB_RANKS][DB_RANKS][2] = {};
};

struct Tables {
    MaterialTable *material[MATERIAL_COUNT] = {};
    std::vector<MaterialTable *> owned;
    ~Tables() {
        for (MaterialTable *t : owned)
            delete t;
    }
};

// Lays out the slices of a material; the table's values are not allocated.
void layout(MaterialTable &table, const MaterialCount &counts);

// The position at global entry i of a table; false for NO_POSITION entries.
bool entryposition(const MaterialTable &table, uint64_t i, Position &position);

// The entry of a position of the table's material.
uint64_t entryof(const MaterialTable &table, const Position &position);

// The result for the side to move of any position the tables hold (either orientation), or
// UNKNOWN when its table is missing or not finished. A side without pieces has lost.
uint8_t tablevalue(const Tables &tables, const Position &position);

// Runs work(begin, end) over [0, count) in chunks on threads workers.
template <typename Work> void parallelchunks(int threads, uint64_t count, uint64_t chunk, Work work) {
    std::atomic<uint64_t> next{0};
    auto run = [&] {
        for (;;) {
            const uint64_t begin = next.fetch_add(chunk);
            if (begin >= count)
                return;
            work(begin, begin + chunk < count ? begin + chunk : count);
        }
    };
    if (threads <= 1) {
        run();
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back(run);
    for (std::thread &t : pool)
        t.join();
}

} // namespace quor::dbgen
