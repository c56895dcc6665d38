#include <gtest/gtest.h>

#include <random>

#include "board/position.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {
namespace {

TEST(StaticPhase, DepthFollowsTheMargin) {
    struct Case {
        int margin;
        int f, carry_big, carry_small; // after, starting from f 40 with carries 5 and 3
    };
    const Case cases[] = {
        {0, 48, 0, 0},                  // everything given back
        {MARGIN_CLOSE, 48, 0, 0},       // still close
        {MARGIN_CLOSE + 1, 44, 0, 4},   // carry_big back, 31 / MEDIUM_DIVISOR = 1 taken
        {MARGIN_MEDIUM, 39, 0, 9},      // 100 / MEDIUM_DIVISOR = 6 taken
        {MARGIN_MEDIUM + 1, 32, 13, 3}, // 101 / LARGE_DIVISOR = 8 taken into carry_big
        {MARGIN_CAP - 1, 29, 16, 3},    // 11
        {MARGIN_CAP, 28, 17, 3},        // 12
        {5000, 28, 17, 3},
    };
    for (const Case &c : cases) {
        int f = 40, big = 5, small = 3;
        adjustdepth(c.margin, f, big, small);
        EXPECT_EQ(f, c.f) << c.margin;
        EXPECT_EQ(big, c.carry_big) << c.margin;
        EXPECT_EQ(small, c.carry_small) << c.margin;
    }
    // A small carry from an ancestor comes back as soon as a node is close again.
    int f = 16, big = 0, small = 3;
    adjustdepth(20, f, big, small);
    EXPECT_EQ(f, 19);
    EXPECT_EQ(small, 0);
}

TEST(StaticPhase, JammedPatterns) {
    const uint32_t bk = 0xF0000000u, bm = 0x0E000000u;
    EXPECT_TRUE(jammed({bm, bk, 1u << 24, 0, WHITE}));          // any piece on 24
    EXPECT_TRUE(jammed({bm | 1u << 24 | 1u, bk, 0, 0, BLACK})); // more men elsewhere are fine
    EXPECT_FALSE(jammed({bm, bk, 0, 0, WHITE}));                // 24 empty
    EXPECT_FALSE(jammed({bm, bk | 1u, 1u << 24, 0, WHITE}));    // a king elsewhere
    EXPECT_FALSE(jammed({0x0C000000u, bk, 1u << 24, 0, WHITE}));
    const uint32_t wk = 0x0000000Fu, wm = 0x00000070u;
    EXPECT_TRUE(jammed({1u << 7, 0, wm, wk, BLACK}));
    EXPECT_FALSE(jammed({0, 0, wm, wk, WHITE})); // 7 empty
    EXPECT_TRUE(jammed({0, 1u << 7, wm, wk, BLACK}));
    EXPECT_FALSE(jammed({1u << 7, 0, 0x30u, wk, BLACK}));
}

TEST(StaticPhase, SafeMoves) {
    struct Case {
        const char *name;
        Position position;
        int expected;
    };
    const Case cases[] = {
        {"start, black", {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK}, 7},
        {"start, white", {0x00000FFFu, 0, 0xFFF00000u, 0, WHITE}, 7},
        // The step to 25 counts although the man on 21 could jump it to 28; 26 is not safe.
        {"back-rank exception", {1u << 21, 0, 1u << 29, 0, WHITE}, 1},
        // Mirror of the above for Black: no exception, neither step is safe.
        {"no exception for black", {1u << 2, 0, 1u << 10, 0, BLACK}, 0},
        // Blocked men and men on the crowning row have no steps.
        {"blocked", {1u << 24, 0, 1u << 28, 0, BLACK}, 0},
        // A step that leaves the neighbour behind open to a jump landing on the old square.
        // 12-16 leaves the man on 17 to be jumped from 21 onto 12; 17-20 is safe.
        {"exposes the neighbour", {(1u << 12) | (1u << 17), 0, (1u << 21) | (1u << 26), 0, BLACK}, 1},
        {"lone man, open board", {1u << 9, 0, 0, 0, BLACK}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safemoves(c.position), c.expected) << c.name;
}

// The safe-move rule square by square, with the geometry computed from rows and columns:
// the engine's table-driven count must agree with it everywhere.
int safemovesreference(const Position &p) {
    auto at = [](int s, int drow, int dcol) {
        const int row = rowof(s) + drow, col = columnof(s) + dcol;
        return row < 0 || row > 7 || col < 0 || col > 7 ? -1 : 4 * row + col / 2;
    };
    auto holds = [](uint32_t set, int s) { return s >= 0 && (set >> s & 1u) != 0; };
    const bool black = p.side == BLACK;
    const uint32_t own = black ? p.bm : p.wm, enemy = black ? p.wm : p.bm;
    const int up = black ? 1 : -1;
    int count = 0;
    for (int s = 0; s < 32; ++s) {
        if (!holds(own, s))
            continue;
        for (int dcol : {-1, 1}) {
            const int d = at(s, up, dcol);
            if (d < 0 || holds(occupied(p), d))
                continue;
            const uint32_t after = (occupied(p) & ~(1u << s)) | (1u << d);
            bool safe = true;
            for (int side : {-1, 1}) {
                const int attacker = at(d, up, -side), landing = at(d, -up, side);
                const bool exception =
                    !black && s >= 28 && d == s - 4 && attacker == s - 8 && landing == s - 1;
                if (!exception && holds(enemy, attacker) && landing >= 0 && !holds(after, landing))
                    safe = false;
            }
            const int other = at(s, up, -dcol);
            if (holds(own, other) && holds(enemy, other < 0 ? -1 : at(other, up, -dcol)))
                safe = false;
            count += safe;
        }
    }
    return count;
}

TEST(StaticPhase, SafeMovesAgreeWithReference) {
    std::mt19937 engine(11);
    for (int trial = 0; trial < 20000; ++trial) {
        // Men only, anywhere but on their own crowning row, overlapping squares dropped.
        const uint32_t black = engine() & engine() & ~BLACK_CROWN_ROW;
        const uint32_t white = engine() & engine() & ~WHITE_CROWN_ROW & ~black;
        for (int side : {BLACK, WHITE}) {
            const Position p = {black, 0, white, 0, side};
            ASSERT_EQ(safemoves(p), safemovesreference(p))
                << std::hex << black << " " << white << " " << side;
        }
    }
}

} // namespace
} // namespace quor
