// Position indexing: the fixed examples, and index and position as each other's inverse over
// every slice of the small sets.
#include <gtest/gtest.h>

#include <random>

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

// The index written plainly from its definition, square by square: each colour's men numbered as
// a set (White's from White's side) less the sets below their rank, each colour's kings numbered
// among the squares the men (and for White the black kings) leave free.
uint32_t plainsetnumber(uint32_t squares) {
    uint32_t number = 0;
    for (int s = 0, j = 0; s < 32; s++)
        if (squares & (1u << s))
            number += binomial[s][++j];
    return number;
}

uint32_t plainkingnumber(uint32_t kings, uint32_t taken) {
    uint32_t number = 0;
    for (int s = 0, j = 0, free = 0; s < 32; s++) {
        if (taken & (1u << s))
            continue;
        if (kings & (1u << s))
            number += binomial[free][++j];
        free++;
    }
    return number;
}

uint32_t plainmenrange(int count, int rank) {
    return count == 0 ? 1 : binomial[4 * rank + 4][count] - binomial[4 * rank][count];
}

uint32_t plainindex(const Position &p, const SliceKey &k) {
    const uint32_t ibm = plainsetnumber(p.bm) - (k.rb > 0 ? binomial[4 * k.rb][k.bm] : 0);
    const uint32_t iwm = plainsetnumber(reverse32(p.wm)) - (k.rw > 0 ? binomial[4 * k.rw][k.wm] : 0);
    const uint32_t ibk = plainkingnumber(p.bk, p.bm | p.wm);
    const uint32_t iwk = plainkingnumber(p.wk, p.bm | p.wm | p.bk);
    const uint32_t nbk = binomial[32 - k.bm - k.wm][k.bk];
    return ((iwk * nbk + ibk) * plainmenrange(k.wm, k.rw) + iwm) * plainmenrange(k.bm, k.rb) + ibm;
}

// Random placements of every material of up to four pieces a side, the eight-piece ones
// included, either side to move: the reader's index is the plain one of the stored orientation.
TEST(PositionIndex, EqualsThePlainIndexOnRandomPositionsOfEveryMaterial) {
    constexpr int PLACEMENTS = 400;
    std::mt19937 random(19);
    uint64_t checked = 0;
    for (int bm = 0; bm <= 4; bm++)
        for (int bk = 0; bm + bk <= 4; bk++)
            for (int wm = 0; wm <= 4; wm++)
                for (int wk = 0; wm + wk <= 4; wk++) {
                    if (bm + bk == 0 || wm + wk == 0)
                        continue;
                    for (int n = 0; n < PLACEMENTS; n++) {
                        // Men off their crowning rows, every piece on a square of its own.
                        uint32_t taken = 0, sets[4] = {};
                        const int counts[4] = {bm, bk, wm, wk};
                        for (int kind = 0; kind < 4; kind++)
                            for (int j = 0; j < counts[kind]; j++) {
                                uint32_t square;
                                do {
                                    square = 1u << (random() % 32);
                                } while ((taken & square) || (kind == 0 && (square & BLACK_CROWN_ROW)) ||
                                         (kind == 2 && (square & WHITE_CROWN_ROW)));
                                taken |= square;
                                sets[kind] |= square;
                            }
                        const Position p{sets[0], sets[1], sets[2], sets[3], n % 2 ? WHITE : BLACK};
                        const MaterialCount c = countmaterial(p);
                        int32_t exchanged = 0;
                        const SliceKey stored = canonicalslice(positionslice(p, c), exchanged);
                        const Position as_stored = exchanged ? exchange(p) : p;
                        const PositionIndex at = positionindex(p, c);
                        ASSERT_EQ(at.slice, slicenumber(stored)) << bm << bk << wm << wk << " " << n;
                        ASSERT_EQ(at.exchanged, exchanged) << bm << bk << wm << wk << " " << n;
                        ASSERT_EQ(at.index, plainindex(as_stored, stored))
                            << bm << bk << wm << wk << " " << n;
                        ASSERT_EQ(sliceindex(p, positionslice(p, c)), plainindex(p, positionslice(p, c)));
                        checked++;
                    }
                }
    EXPECT_GT(checked, 50000u);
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
