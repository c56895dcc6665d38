// Position indexing: the fixed examples, and index and position as each other's inverse over
// every slice of the small sets.
#include <gtest/gtest.h>

#include "db/positionindex.h"
#include "dbfixture.h"

namespace quor {
namespace {

using quortest::bits;

struct IndexCase {
    const char *name;
    Position position;
    int32_t slice;
    uint32_t index;
    int32_t exchanged;
};

TEST(PositionIndex, FixedExamples) {
    const IndexCase cases[] = {
        {"kings, black to move", {0, bits({5}), 0, bits({20}), BLACK}, 2548, 613, 0},
        {"kings, white to move", {0, bits({5}), 0, bits({20}), WHITE}, 2548, 811, 1},
        {"men", {bits({9}), 0, bits({22}), 0, BLACK}, 12772, 5, 0},
        {"mixed", {bits({2, 13}), bits({30}), bits({25}), bits({0}), WHITE}, 27583, 5954, 0},
        {"white ahead", {0, bits({3}), 0, bits({7, 28}), BLACK}, 4999, 13175, 1},
    };
    for (const IndexCase &c : cases) {
        const PositionIndex at = positionindex(c.position, countmaterial(c.position));
        EXPECT_EQ(at.slice, c.slice) << c.name;
        EXPECT_EQ(at.index, c.index) << c.name;
        EXPECT_EQ(at.exchanged, c.exchanged) << c.name;
    }
}

TEST(PositionIndex, ReversalAndBinomialTables) {
    for (uint32_t x : {0u, 1u, 0x80000000u, 0x12345678u, 0xF0000001u, 0xFFFFFFFFu})
        EXPECT_EQ(rev32(x), reverse32(x)) << x;
    EXPECT_EQ(binomial[0][0], 1u);
    EXPECT_EQ(binomial[0][1], 0u);
    EXPECT_EQ(binomial[32][16], 601080390u);
    EXPECT_EQ(binomial[5][6], 0u);
}

Position exchange(const Position &p) {
    return {rev32(p.wm), rev32(p.wk), rev32(p.bm), rev32(p.bk), p.side ^ SIDE_FLIP};
}

bool same(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk && a.side == b.side;
}

// Every index of every 2- to 4-piece slice names either no position (two men on one square)
// or a position of that slice which indexes back to it; through positionindex the position reaches
// its stored twin.
TEST(PositionIndex, IndexToPositionToIndexOverSmallSets) {
    uint64_t checked = 0;
    for (int s = 0; s < SLICE_COUNT; s++) {
        const SliceKey k = slicekey(s);
        const int black = k.bm + k.bk, white = k.wm + k.wk;
        if (black + white < 2 || black + white > 4 || black > 3 || white > 3)
            continue;
        ASSERT_EQ(slicenumber(k), s);
        int32_t exchanged = 0;
        const SliceKey stored = canonicalslice(k, exchanged);
        const uint32_t size = slicesize(k);
        // Plain comparisons in the loop, one failure reported per slice: millions of
        // positions go through it.
        for (uint32_t i = 0; i < size; i++) {
            Position p;
            if (!dbposition(k, i, p))
                continue;
            checked++;
            const MaterialCount c = countmaterial(p);
            const SliceKey again = positionslice(p, c);
            const PositionIndex at = positionindex(p, c);
            Position twin{};
            const bool found = dbposition(stored, at.index, twin);
            const bool ok = c.bm == k.bm && c.bk == k.bk && c.wm == k.wm && c.wk == k.wk &&
                            popcount(occupied(p)) == black + white && (p.bm & BLACK_CROWN_ROW) == 0 &&
                            (p.wm & WHITE_CROWN_ROW) == 0 && slicenumber(again) == s &&
                            sliceindex(p, k) == i && at.exchanged == exchanged &&
                            at.slice == slicenumber(stored) && found &&
                            same(twin, exchanged ? exchange(p) : p);
            if (!ok) {
                ADD_FAILURE() << "slice " << s << " index " << i;
                break;
            }
        }
    }
    EXPECT_GT(checked, 10000000u);
}

// The other way round: every placement of a material's pieces is found in its slice.
TEST(PositionIndex, EveryPlacementHasItsIndex) {
    const MaterialCount materials[] = {{1, 1, 1, 1}, {2, 0, 1, 1}, {0, 2, 2, 0}};
    for (const MaterialCount &m : materials) {
        uint64_t placed = 0;
        for (int a = 0; a < 32; a++)
            for (int b = 0; b < 32; b++)
                for (int c = 0; c < 32; c++)
                    for (int d = 0; d < 32; d++) {
                        const int sq[4] = {a, b, c, d};
                        uint32_t set[4] = {};
                        int n = 0;
                        bool ordered = true;
                        for (int kind = 0; kind < 4; kind++) {
                            int last = -1;
                            for (int j = 0; j < (&m.bm)[kind]; j++, n++) {
                                ordered = ordered && sq[n] > last;
                                last = sq[n];
                                set[kind] |= 1u << sq[n];
                            }
                        }
                        if (!ordered || popcount(set[0] | set[1] | set[2] | set[3]) != 4 ||
                            (set[0] & BLACK_CROWN_ROW) || (set[2] & WHITE_CROWN_ROW))
                            continue;
                        const Position p{set[0], set[1], set[2], set[3], BLACK};
                        const SliceKey k = positionslice(p, m);
                        Position back;
                        ASSERT_TRUE(dbposition(k, sliceindex(p, k), back));
                        ASSERT_TRUE(same(back, p));
                        placed++;
                    }
        EXPECT_GT(placed, 0u);
    }
}

} // namespace
} // namespace quor
