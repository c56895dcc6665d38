// The cost of one call of evaluate, on middle-game and endgame positions from random games,
// with the bound far from the value (the material exit) and at the value (every term).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/movegen.h"
#include "eval/evaluate.h"

namespace quor {
namespace {

constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};
constexpr int SAMPLE_SIZE = 1024;
constexpr int MIDDLE_GAME_MIN_PIECES = 14;
constexpr int ENDGAME_MAX_PIECES = 10;
constexpr int FAR = 1000; // beyond every window around any heuristic value

struct Probe {
    Position position;
    MaterialCount counts;
    int value; // a bound at which evaluate takes no exit (or its own result)
};

struct Sample {
    std::vector<Probe> middle, ending;
};

// Quiet positions (no capture pending, as at the search's leaves) from random games; fixed
// seed, so every run sees the same sample.
const Sample &sample() {
    static const Sample s = [] {
        initeval();
        Sample out;
        std::mt19937 rng(7);
        while (out.middle.size() < SAMPLE_SIZE || out.ending.size() < SAMPLE_SIZE) {
            Position p = START;
            for (int ply = 0; ply < 200; ply++) {
                MoveList list;
                const int n = legalmoves(p, list);
                if (n == 0)
                    break;
                const int pieces = popcount(occupied(p));
                if (!cancapture(p)) {
                    Probe probe = {p, countmaterial(p), 0};
                    probe.value = evaluate(probe.position, probe.counts, 0, 0, 0);
                    probe.value = evaluate(probe.position, probe.counts, probe.value, 0, 0);
                    if (pieces >= MIDDLE_GAME_MIN_PIECES && out.middle.size() < SAMPLE_SIZE)
                        out.middle.push_back(probe);
                    else if (pieces <= ENDGAME_MAX_PIECES && out.ending.size() < SAMPLE_SIZE)
                        out.ending.push_back(probe);
                }
                makemove(p, list.moves[rng() % n]);
            }
        }
        return out;
    }();
    return s;
}

void run(benchmark::State &state, const std::vector<Probe> &probes, bool far) {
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
