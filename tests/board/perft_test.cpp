#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/movegen.h"
#include "reference.h"

namespace quor {
namespace {

constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};
constexpr uint64_t START_COUNTS[] = {7, 49, 302, 1469, 7361, 36768, 179740, 845931, 3963680};

uint32_t engineperft(Position p, int depth) {
    static uint32_t nodes;
    nodes = 0;
    perft(nodes, p, depth);
    return nodes;
}

TEST(Perft, InitialPosition) {
    for (int depth = 1; depth <= 9; depth++) {
        const uint64_t expected = START_COUNTS[depth - 1];
        EXPECT_EQ(perftcount(START, depth), expected) << "depth " << depth;
        if (depth <= 8) {
            EXPECT_EQ(engineperft(START, depth), expected) << "depth " << depth;
        }
    }
    // Depth 0 and below count like depth 1.
    EXPECT_EQ(engineperft(START, 0), 7u);
    EXPECT_EQ(engineperft(START, -3), 7u);
    EXPECT_EQ(perftcount(START, 0), 7u);
}

// Two routes that take the same pieces and end on the same square count twice.
TEST(Perft, EqualCaptureRoutesCountTwice) {
    const Position ring{0, 1u << squarebit(11),
                        (1u << squarebit(15)) | (1u << squarebit(16)) | (1u << squarebit(23)) |
                            (1u << squarebit(24)),
                        0, BLACK};
    EXPECT_EQ(engineperft(ring, 1), 2u);
    EXPECT_EQ(perftcount(ring, 1), 2u);
}

// The search's perft (scored lists), the tools' counting perft and the coordinate
// generator count the same trees, kings and long captures included.
TEST(Perft, ThreeCountersAgreeOnRandomPositions) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 300; trial++) {
        const Position p = reference::randomposition(rng, 2 + trial % 6);
        const int depth = 1 + trial % 4;
        const uint64_t expected = reference::perft(p, depth);
        ASSERT_EQ(perftcount(p, depth), expected) << "trial " << trial;
        ASSERT_EQ(engineperft(p, depth), static_cast<uint32_t>(expected)) << "trial " << trial;
    }
}

// Boards from a host may give two pieces one square; both perfts still walk the same bounded
// lists.
TEST(Perft, OverlappingHostBoardsCountAlike) {
    std::mt19937 rng(17);
    uint64_t total = 0;
    for (int trial = 0; trial < 300; trial++) {
        auto sparse = [&] { return static_cast<uint32_t>(rng() & rng() & rng()); };
        const Position p{sparse() & ~BLACK_CROWN_ROW, sparse(), sparse() & ~WHITE_CROWN_ROW, sparse(),
                         (trial & 1) ? BLACK : WHITE};
        const int depth = 1 + trial % 4;
        const uint64_t leaves = perftcount(p, depth);
        ASSERT_EQ(leaves, engineperft(p, depth)) << "trial " << trial;
        total += leaves;
    }
    EXPECT_GT(total, 5000u);
}

bool disjoint(const Position &p) {
    return (p.bm & p.bk) == 0 && (p.bm & p.wm) == 0 && (p.bm & p.wk) == 0 && (p.bk & p.wm) == 0 &&
           (p.bk & p.wk) == 0 && (p.wm & p.wk) == 0;
}

// Every legal move keeps the boards disjoint, leaves no man on its crowning row, moves
// exactly one own piece, changes the side, and taken back by the same XOR restores the
// position.
TEST(MakeMove, EveryLegalMoveIsSoundAndUndoes) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 5000; trial++) {
        const Position p = reference::randomposition(rng, 1 + trial % 10);
        MoveList list;
        const int n = legalmoves(p, list);
        for (int i = 0; i < n; i++) {
            const Move &m = list.moves[i];
            Position child = p;
            makemove(child, m);
            ASSERT_TRUE(disjoint(child)) << "trial " << trial << " move " << i;
            ASSERT_EQ(child.bm & BLACK_CROWN_ROW, 0u);
            ASSERT_EQ(child.wm & WHITE_CROWN_ROW, 0u);
            ASSERT_EQ(child.side, p.side ^ SIDE_FLIP);
            const bool black = p.side == BLACK;
            const uint32_t own_before = black ? (p.bm | p.bk) : (p.wm | p.wk);
            const uint32_t own_after = black ? (child.bm | child.bk) : (child.wm | child.wk);
            ASSERT_EQ(popcount(own_before), popcount(own_after));
            ASSERT_LE(popcount(own_before ^ own_after), 2);
            const uint32_t opp_after = black ? (child.wm | child.wk) : (child.bm | child.bk);
            const uint32_t opp_before = black ? (p.wm | p.wk) : (p.bm | p.bk);
            ASSERT_EQ(opp_after & ~opp_before, 0u) << "a move never adds an opponent piece";
            makemove(child, m);
            ASSERT_EQ(std::memcmp(&child, &p, sizeof p), 0);
        }
    }
}

} // namespace
} // namespace quor
