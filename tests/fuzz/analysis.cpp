// analyze and bookgen with any four bitboards, either side, fixed depths and tiny budgets.
// Values stay within +-2000, the static evaluation out of the decisive band, bookgen scores
// exactly the legal moves and returns the best of the values it wrote, and it writes nothing
// past them. (The mode that runs until a decisive value is left out: it may run for hours.)
#include <algorithm>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzing.h"
#include "quor.h"
#include "search/params.h"

namespace {

constexpr int VALUE_LIMIT = 2000;
constexpr int VALUES_ROOM = 64; // the room the interface asks of a host for many moves
constexpr int UNTOUCHED = 0x13572468;
constexpr int DEPTH_MAX = 5;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::startengine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    Position raw;
    raw.bm = input.ConsumeIntegral<uint32_t>();
    raw.bk = input.ConsumeIntegral<uint32_t>();
    raw.wm = input.ConsumeIntegral<uint32_t>();
    raw.wk = input.ConsumeIntegral<uint32_t>();
    raw.side = input.PickValueInArray({QUOR_BLACK, QUOR_WHITE, 0, 7});
    const int mode = input.ConsumeIntegralInRange(0, 1);
    const int maxdepth = input.ConsumeIntegralInRange(-1, DEPTH_MAX);
    const double budget = input.PickValueInArray({0.0, 0.001, 0.003, -2.0});

    // The position the engine works on: overlapping squares go to the first board.
    quor::Position p;
    p.bm = raw.bm;
    p.bk = raw.bk & ~p.bm;
    p.wm = raw.wm & ~(p.bm | p.bk);
    p.wk = raw.wk & ~(p.bm | p.bk | p.wm);
    p.side = raw.side == QUOR_WHITE ? quor::WHITE : quor::BLACK;

    if (input.ConsumeBool()) {
        int evaluation = UNTOUCHED;
        const int value = analyze(raw, 0, mode, maxdepth, budget, &evaluation);
        FUZZ_CHECK(value >= -VALUE_LIMIT && value <= VALUE_LIMIT, "analyze %d", value);
        FUZZ_CHECK(evaluation > -quor::DECISIVE_VALUE && evaluation < quor::DECISIVE_VALUE,
                   "static evaluation %d", evaluation);
        return 0;
    }

    const int moves = static_cast<int>(quorfuzz::legalmoves(p).size());
    quorfuzz::Guarded<int> values(VALUES_ROOM);
    std::fill(values.data(), values.data() + VALUES_ROOM, UNTOUCHED);
    int count = -1;
    const int best = bookgen(raw, raw.side, &count, values.data(), mode, maxdepth, budget);
    FUZZ_CHECK(count == moves, "bookgen counted %d moves, the rules give %d", count, moves);
    if (count == 0) {
        FUZZ_CHECK(best == -VALUE_LIMIT, "best %d without moves", best);
    } else {
        FUZZ_CHECK(best == *std::max_element(values.data(), values.data() + count), "best %d", best);
    }
    for (int i = 0; i < count; i++)
        FUZZ_CHECK(values.data()[i] >= -VALUE_LIMIT && values.data()[i] <= VALUE_LIMIT, "value %d of move %d",
                   values.data()[i], i);
    for (int i = std::max(count, 0); i < VALUES_ROOM; i++)
        FUZZ_CHECK(values.data()[i] == UNTOUCHED, "entry %d written past %d moves", i, count);
    return 0;
}
