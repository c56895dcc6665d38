// The cost of each board generator, over positions taken from random games, and the counting
// perft from the initial position. `quor perft start 12` gives the leaves per second of the
// whole tree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "board/movegen.h"

namespace quor {
namespace {

// Times each move generator over a shared sample of positions, and two perft counts over the whole
// tree from START. The sample is built once, by the first benchmark that asks for it and before
// its timed loop, then only read. The generator benchmarks walk one of its two lists in a circle
// and report positions as items, while the perft ones report the count that their tree walk
// yields.
constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};

// Positions met in random games from the initial position, split by whether the side to
// move must capture. Fixed seed: the same sample in every run.
struct Sample {
    std::vector<Position> quiet, capturing;
};

const Sample &sample() {
    static const Sample s = [] {
        Sample out;
        std::mt19937 rng(1);
        // Both lists must fill, and the test is made only between games, so either list can end up
        // longer than 4096.
        while (out.quiet.size() < 4096 || out.capturing.size() < 4096) {
            // Each game restarts from START, but the generator runs on from game to game, so the
            // games differ.
            Position p = START;
            for (int ply = 0; ply < 120; ply++) {
                MoveList list;
                const int n = legalmoves(p, list);
                // A side without a move ends the game here, which also keeps the modulo below from
                // dividing by zero.
                if (n == 0)
                    break;
                (cancapture(p) ? out.capturing : out.quiet).push_back(p);
                makemove(p, list.moves[rng() % n]);
            }
        }
        // Cutting both lists to exactly 4096, a power of two, lets the benchmarks wrap their index
        // with a mask of 4095: index 4096 becomes 0.
        out.quiet.resize(4096);
        out.capturing.resize(4096);
        return out;
    }();
    return s;
}

void BM_generatecaptures(benchmark::State &state) {
    const std::vector<Position> &positions = sample().capturing;
    MoveList list;
    int32_t values[MAXMOVES];
    size_t i = 0;
    for (auto _ : state) {
        // The result is kept alive here, and the clobber after it makes the compiler treat the
        // writes to the list as seen, so neither is optimized away.
        benchmark::DoNotOptimize(generatecaptures(positions[i++ & 4095], list, values, NO_RECOMMENDED_MOVE));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_generatecaptures);

void BM_generatemoves(benchmark::State &state) {
    const std::vector<Position> &positions = sample().quiet;
    MoveList list;
    int32_t values[MAXMOVES];
    size_t i = 0;
    for (auto _ : state) {
        // The copy is made inside the timed loop, so its small cost is part of the figure.
        Position p = positions[i++ & 4095];
        benchmark::DoNotOptimize(generatemoves(NO_HISTORY, p, list, values, NO_RECOMMENDED_MOVE, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_generatemoves);

void BM_legalmoves(benchmark::State &state) {
    const std::vector<Position> &positions = sample().quiet;
    MoveList list;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(legalmoves(positions[i++ & 4095], list));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_legalmoves);

void BM_cancapture(benchmark::State &state) {
    const std::vector<Position> &positions = sample().quiet;
    size_t i = 0;
    // No list is filled here, so keeping the result alive is enough, without a clobber.
    for (auto _ : state)
        benchmark::DoNotOptimize(cancapture(positions[i++ & 4095]));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_cancapture);

void BM_exchangemoves(benchmark::State &state) {
    const std::vector<Position> &positions = sample().quiet;
    MoveList list;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchangemoves(positions[i++ & 4095], list));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_exchangemoves);

void BM_threatmoves(benchmark::State &state) {
    const std::vector<Position> &positions = sample().quiet;
    MoveList list;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(threatmoves(positions[i++ & 4095], list));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_threatmoves);

// Items are leaves: the rate is leaves per second.
void BM_perftcount(benchmark::State &state) {
    const int depth = static_cast<int>(state.range(0));
    uint64_t leaves = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(leaves = perftcount(START, depth));
    // Every iteration counts the same tree, so the last count times the iterations is the total.
    state.SetItemsProcessed(static_cast<int64_t>(leaves * state.iterations()));
}
BENCHMARK(BM_perftcount)->Arg(9)->Arg(11)->Unit(benchmark::kMillisecond);

// The search's perft, every list generated and scored as the search does.
void BM_perft_scored(benchmark::State &state) {
    const int depth = static_cast<int>(state.range(0));
    static uint32_t nodes;
    for (auto _ : state) {
        // Reset for each pass, so that after the loop it holds the count of one pass, not a
        // running sum.
        nodes = 0;
        Position p = START;
        perft(nodes, p, depth);
        benchmark::DoNotOptimize(nodes);
    }
    // Widened before multiplying, as the product over many iterations can exceed 32 bits.
    state.SetItemsProcessed(static_cast<int64_t>(nodes) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_perft_scored)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor
