// The cost of one call of evaluate, on middle-game and endgame positions from random games,
// with the bound far from the value (the material exit) and at the value (every term).
#include <benchmark/benchmark.h>

#include <vector>

#include "evalsample.h"

namespace quor {
namespace {

using evalsample::Probe;
constexpr int FAR = 1000; // beyond every window around any heuristic value

const evalsample::Sample &sample() {
    initeval();
    return evalsample::sample();
}

// Kept out of line, so that a profile can collect this loop alone (bench/eval/profile.sh).
[[gnu::noinline]] void run(benchmark::State &state, const std::vector<Probe> &probes, bool far) {
    std::vector<Probe> work = probes;
    size_t i = 0;
    for (auto _ : state) {
        Probe &p = work[i];
        benchmark::DoNotOptimize(evaluate(p.position, p.counts, far ? p.value + FAR : p.value, 0, 0));
        i = (i + 1) % work.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateMiddleGameLazy(benchmark::State &state) {
    run(state, sample().middle, true);
}
void BM_EvaluateMiddleGameFull(benchmark::State &state) {
    run(state, sample().middle, false);
}
void BM_EvaluateEndgameLazy(benchmark::State &state) {
    run(state, sample().ending, true);
}
void BM_EvaluateEndgameFull(benchmark::State &state) {
    run(state, sample().ending, false);
}

BENCHMARK(BM_EvaluateMiddleGameLazy);
BENCHMARK(BM_EvaluateMiddleGameFull);
BENCHMARK(BM_EvaluateEndgameLazy);
BENCHMARK(BM_EvaluateEndgameFull);

} // namespace
} // namespace quor
