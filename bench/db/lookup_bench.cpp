// The cost of a database lookup: from a block in the cache, and from a block read from the
// data file (the operating system's file cache usually holds it, so this is the cost of the
// read call and the decoding, not of a disk seek). The set is the 2- to 4-piece one, built
// into a scratch folder on first use, or the one in QUOR_DB_FOLDER when that is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbgen/dbgen.h"
#include "db/dbstate.h"

namespace {

using namespace quor;

constexpr size_t SAMPLE_SIZE = 4096;
constexpr int SLICE_SAMPLE = 32;

struct Sample {
    std::vector<Position> positions;
    bool ready = false;
};

const Sample &sample() {
    static Sample s;
    if (s.ready)
        return s;
    std::string folder;
    if (const char *given = getenv("QUOR_DB_FOLDER")) {
        folder = given;
    } else {
        char name[] = "/tmp/quor-dbbench-XXXXXX";
        folder = mkdtemp(name);
        DbGenOptions options{folder.c_str(), 4, 0, 2, nullptr};
        DbGenReport report[DBGEN_LAST_PIECES + 1];
        char error[256];
        if (!dbgenerate(options, report, error, sizeof error))
            return s;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    char status[1024];
    const int pieces = dbinit(folder.c_str(), 0, status, nullptr);
    std::filesystem::current_path(here);
    // Positions of the largest block-coded slices of the set, drawn at random, each also with
    // the colours exchanged: a search looks up both orientations, and the files hold one.
    std::mt19937 random(1);
    for (int n = 0; n < SLICE_COUNT && s.positions.size() < SAMPLE_SIZE; n++) {
        const SliceKey k = slicekey(n);
        const DbSlice &slice = database_state.slice_table[n];
        if (!slice.present || slice.value != 0 || k.bm + k.bk + k.wm + k.wk != pieces)
            continue;
        for (int i = 0; i < SLICE_SAMPLE; i++) {
            Position p;
            if (!dbposition(k, static_cast<uint32_t>(random() % slicesize(k)), p))
                continue;
            s.positions.push_back(p);
            s.positions.push_back({rev32(p.wm), rev32(p.wk), rev32(p.bm), rev32(p.bk), p.side ^ SIDE_FLIP});
        }
    }
    std::shuffle(s.positions.begin(), s.positions.end(), random);
    s.ready = !s.positions.empty();
    return s;
}

void BM_LookupCached(benchmark::State &state) {
    const Sample &s = sample();
    if (!s.ready) {
        state.SkipWithError("no database set");
        return;
    }
    for (const Position &p : s.positions)
        dblookup(p, 0, countmaterial(p)); // everything in memory
    size_t i = 0;
    for (auto _ : state) {
        const Position &p = s.positions[i++ % s.positions.size()];
        benchmark::DoNotOptimize(dblookup(p, 0, countmaterial(p)));
    }
}
BENCHMARK(BM_LookupCached);

void BM_LookupFromFile(benchmark::State &state) {
    const Sample &s = sample();
    if (!s.ready) {
        state.SkipWithError("no database set");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const Position &p = s.positions[i++ % s.positions.size()];
        state.PauseTiming();
        dbdropblockof(p); // this block only: emptying the whole cache would cost more than the read
        state.ResumeTiming();
        benchmark::DoNotOptimize(dblookup(p, 0, countmaterial(p)));
    }
}
BENCHMARK(BM_LookupFromFile);

void BM_DbIndex(benchmark::State &state) {
    const Sample &s = sample();
    if (!s.ready) {
        state.SkipWithError("no database set");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const Position &p = s.positions[i++ % s.positions.size()];
        benchmark::DoNotOptimize(positionindex(p, countmaterial(p)));
    }
}
BENCHMARK(BM_DbIndex);

} // namespace
