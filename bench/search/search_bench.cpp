// Speed of the search's own parts: a whole fixed-depth search from the start position, and
// the safe-move count the static phase runs in endings without kings.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/movegen.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/search.h"

namespace quor {
namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// Nodes per second of iterations of 1, 3, 5 ... plies from an empty 16 MB table, deepened as
// every caller deepens.
void BM_SearchStart(benchmark::State &state) {
    installhashkeys();
    initeval();
    hashallocate(1u << 21);
    static SearchContext ctx;
    static GameHistory history;
    const int plies = static_cast<int>(state.range(0));
    uint64_t nodes = 0;
    for (auto _ : state) {
        int32_t stop = 0;
        Position position = START;
        MoveList root = {};
        legalmoves(position, root);
        hashclear();
        startsearch(ctx, history, position, &stop, nullptr);
        RootIterations step(position, root);
        Move best = {};
        benchmark::DoNotOptimize(deepen(ctx, fixeddepthlimits(plies), step, best).value);
        nodes += ctx.nodes;
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    // The nodes of one search: a change that should not alter the search leaves it as it is.
    state.counters["nodes"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
    hashrelease();
}
BENCHMARK(BM_SearchStart)->Arg(11)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_SafeMoves(benchmark::State &state) {
    std::mt19937 engine(3);
    std::vector<Position> positions;
    for (int i = 0; i < 1024; ++i) {
        const uint32_t black = engine() & engine() & ~BLACK_CROWN_ROW;
        const uint32_t white = engine() & engine() & ~WHITE_CROWN_ROW & ~black;
        positions.push_back({black, 0, white, 0, i % 2 == 0 ? BLACK : WHITE});
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(safemoves(positions[i]));
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_SafeMoves);

} // namespace
} // namespace quor
