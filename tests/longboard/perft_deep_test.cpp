#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/movegen.h"

namespace quor {
namespace {

constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};

// Both capture routes of a ring count, which is where published counts that merge them
// (388617999 at depth 12) part from these.
TEST(PerftDeep, InitialPosition) {
    const struct {
        int depth;
        uint64_t leaves;
    } cases[] = {{10, 18391564}, {11, 85242128}, {12, 388623673}, {13, 1766623630}};
    for (const auto &c : cases)
        EXPECT_EQ(perftcount(START, c.depth), c.leaves) << "depth " << c.depth;
}

// The search's perft, whose every list is scored, against the counting one, deep enough
// for kings to appear.
TEST(PerftDeep, ScoredPerftAgrees) {
    static uint32_t nodes;
    nodes = 0;
    Position p = START;
    perft(nodes, p, 10);
    EXPECT_EQ(nodes, 18391564u);

    // Kings on both sides, men still to crown.
    const Position kings{0x00000A05, 0x00400000, 0x50A00000, 0x00000200, WHITE};
    for (int depth = 6; depth <= 8; depth++) {
        nodes = 0;
        p = kings;
        perft(nodes, p, depth);
        EXPECT_EQ(nodes, static_cast<uint32_t>(perftcount(kings, depth))) << "depth " << depth;
    }
}

} // namespace
} // namespace quor
