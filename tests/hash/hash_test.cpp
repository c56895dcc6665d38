#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "hash/hashkeys.h"
#include "hash/table.h"

namespace quor {
namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

TEST(HashKeys, KnownValues) {
    installhashkeys();
    uint32_t key = 1, lock = 1;
    hashkey({1u, 0, 0, 0, BLACK}, key, lock);
    EXPECT_EQ(key, 0x2923BE84u);
    EXPECT_EQ(lock, 0xE16CD6ACu);

    hashkey(START, key, lock);
    EXPECT_EQ(key, 0x71296609u);
    EXPECT_EQ(lock, 0x0BE0510Cu);
    EXPECT_EQ((key & (DEFAULT_HASH_ENTRIES - 1)) & ~3u, 0x296608u);

    hashkey({0, 0, 0, 0, WHITE}, key, lock);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(lock, 0u);

    // The last value of every kind row, key and lock, reaches the right square.
    hashkey({0, 0, 0, 1u << 31, WHITE}, key, lock);
    EXPECT_EQ(key, 0x858E81B0u);
    EXPECT_EQ(lock, 0x7DBFEEB0u);
    // The side to move is not hashed.
    uint32_t key2, lock2;
    hashkey({0, 0, 0, 1u << 31, BLACK}, key2, lock2);
    EXPECT_EQ(key, key2);
    EXPECT_EQ(lock, lock2);
}

// Incremental update against recomputation: any XOR masks, applied to any position, give the
// pair of the resulting position, and applying them again gives the original pair back.
TEST(HashKeys, UpdateMatchesRecomputation) {
    installhashkeys();
    std::mt19937 engine(7);
    auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    for (int trial = 0; trial < 2000; ++trial) {
        const Position p = {random(), random(), random(), random(), BLACK};
        const Move m = {random() & random(), random() & random(), random() & random(), random() & random()};
        uint32_t key, lock;
        hashkey(p, key, lock);
        const uint32_t key0 = key, lock0 = lock;
        hashupdate(m, key, lock);
        Position q = p;
        makemove(q, m);
        uint32_t fresh_key, fresh_lock;
        hashkey(q, fresh_key, fresh_lock);
        ASSERT_EQ(key, fresh_key);
        ASSERT_EQ(lock, fresh_lock);
        hashupdate(m, key, lock);
        ASSERT_EQ(key, key0);
        ASSERT_EQ(lock, lock0);
    }
}

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(hashallocate(1024), 1024u);
        generation = 0;
    }
    void TearDown() override { hashrelease(); }

    // Stores as the search does, at the current generation.
    void store(uint32_t key, uint32_t lock, int side, int value, int gamma, int depth, int index) {
        hashstore({key, lock, generation}, side, value, gamma, depth, index);
    }
    HashEntry *slots(uint32_t key) { return transposition_table.entries + (key & 1023u & ~3u); }

    int32_t generation = 0;
};

TEST_F(TableTest, AllocationIsZeroedAndAligned) {
    EXPECT_EQ(transposition_table.bytes, hashtablebytes(1024));
    EXPECT_EQ(hashtablebytes(1u << 24), 134217824u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(transposition_table.entries) % 64, 0u);
    for (uint32_t i = 0; i < 1024 + 4; ++i)
        ASSERT_EQ(transposition_table.entries[i].lock | transposition_table.entries[i].info, 0u);
    store(5, 77, BLACK, 3, 0, 8, 1);
    hashclear();
    EXPECT_EQ(hashprobe(5, 77, BLACK), nullptr);
    // Below the minimum the count is raised to it.
    EXPECT_EQ(hashallocate(1), HASH_MIN_ENTRIES);
    hashrelease();
    EXPECT_EQ(transposition_table.hash_entries, 0u);
    EXPECT_EQ(hashprobe(5, 77, BLACK), nullptr);
    store(5, 77, BLACK, 3, 0, 8, 1); // no table: dropped, no crash
}

TEST_F(TableTest, BitFieldsRoundTrip) {
    struct Case {
        int value, gamma, depth, side, index;
        uint32_t info;
    };
    const Case cases[] = {
        // value -1 is 0xFFF in bits 5-16; a fail-low sets bit 28 only.
        {-1, 0, 0, WHITE, 0, (0xFFFu << 5) | (1u << 28)},
        {2000, 0, 511, BLACK, 26, 26u | (2000u << 5) | (1u << 17) | (511u << 19)},
        {-2000, -2000, 4, WHITE, 27, 27u | ((4096u - 2000u) << 5) | (4u << 19) | (1u << 28)},
        {2047, 2046, 1, BLACK, 3, 3u | (2047u << 5) | (1u << 17) | (1u << 19)},
        {-2048, -2049, 100, WHITE, 31, 31u | (2048u << 5) | (100u << 19)},
    };
    for (const Case &c : cases) {
        hashclear();
        store(0x40, 99, c.side, c.value, c.gamma, c.depth, c.index);
        const HashEntry *e = hashprobe(0x40, 99, c.side);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->info, c.info) << c.value;
        EXPECT_EQ(entryvalue(*e), c.value);
        EXPECT_EQ(entrydepth(*e), c.depth);
        EXPECT_EQ(entrymove(*e), c.index);
        EXPECT_EQ(entryside(*e), c.side);
        EXPECT_EQ(entryupper(*e), c.value <= c.gamma);
        EXPECT_FALSE(entrypv(*e));
        EXPECT_EQ(entryage(*e), 0);
    }
}

TEST_F(TableTest, ProbeRules) {
    HashEntry *b = slots(8);
    b[0] = {11, 0};             // White to move
    b[1] = {22, HASH_SIDE_BIT}; // Black to move
    b[2] = {11, HASH_SIDE_BIT}; // same lock as slot 0, Black to move
    EXPECT_EQ(hashprobe(8, 11, WHITE), &b[0]);
    EXPECT_EQ(hashprobe(8, 11, BLACK), &b[2]); // the other side's slot is passed over
    EXPECT_EQ(hashprobe(8, 22, WHITE), nullptr);
    EXPECT_EQ(hashprobe(8, 33, BLACK), nullptr); // stops at the empty slot 3
    b[3] = {33, HASH_SIDE_BIT};
    EXPECT_EQ(hashprobe(8, 33, BLACK), &b[3]);
    // The probe stops at the first empty slot even when a match lies behind it.
    b[1] = {0, 0};
    EXPECT_EQ(hashprobe(8, 11, BLACK), nullptr);
    // Keys differing only in their two low bits share the bucket; bits above the mask don't matter.
    EXPECT_EQ(hashprobe(11 + 4096, 11, WHITE), &b[0]);
}

TEST_F(TableTest, UpdateInPlaceKeepsMarkAndAge) {
    HashEntry *b = slots(0);
    b[0] = {10, HASH_PV_BIT | (2u << HASH_AGE_SHIFT) | HASH_SIDE_BIT};
    generation = 3;
    // Same lock, other side to move: overwritten in place with the new side bit.
    store(0, 10, WHITE, 50, 60, 12, 4);
    EXPECT_EQ(b[0].lock, 10u);
    EXPECT_EQ(entryside(b[0]), WHITE);
    EXPECT_TRUE(entrypv(b[0]));
    EXPECT_EQ(entryage(b[0]), 2);
    EXPECT_EQ(entryvalue(b[0]), 50);
    EXPECT_TRUE(entryupper(b[0]));
    EXPECT_EQ(b[1].lock, 0u);
    // A free slot is filled with age 0, not the current generation.
    store(0, 20, BLACK, 70, 60, 8, 2);
    EXPECT_EQ(b[1].lock, 20u);
    EXPECT_EQ(entryage(b[1]), 0);
    EXPECT_FALSE(entryupper(b[1]));
}

TEST_F(TableTest, ReplacementByKeepScore) {
    struct Case {
        int generation;
        int depth[4], age[4];
        int victim;
    };
    const Case cases[] = {
        {0, {12, 4, 4, 20}, {0, 0, 0, 0}, 1},    // shallowest, earlier on a tie
        {1, {12, 4, 4, 20}, {1, 1, 1, 0}, 3},    // previous generation goes first
        {0, {400, 4, 4, 20}, {1, 0, 0, 0}, 0},   // three generations old: 400 + 480 < 4 + 1920
        {2, {0, 0, 0, 0}, {3, 0, 1, 2}, 0},      // (2 - 3) & 3 = 3 is the oldest
        {3, {511, 10, 10, 10}, {0, 3, 3, 3}, 0}, // 511 + 480 < 10 + 1920
        {3, {5, 479, 0, 0}, {3, 2, 3, 3}, 1},    // 479 + 1440 < 0 + 1920
        {3, {5, 481, 0, 7}, {3, 2, 3, 3}, 2},    // 481 + 1440 > 0 + 1920
    };
    for (const Case &c : cases) {
        hashclear();
        HashEntry *b = slots(0);
        for (int i = 0; i < 4; ++i)
            b[i] = {static_cast<uint32_t>(100 + i), (static_cast<uint32_t>(c.depth[i]) << HASH_DEPTH_SHIFT) |
                                                        HASH_PV_BIT |
                                                        (static_cast<uint32_t>(c.age[i]) << HASH_AGE_SHIFT)};
        generation = c.generation;
        store(0, 555, BLACK, -7, 0, 16, 5);
        for (int i = 0; i < 4; ++i) {
            if (i == c.victim) {
                EXPECT_EQ(b[i].lock, 555u);
                EXPECT_FALSE(entrypv(b[i]));
                EXPECT_EQ(entryage(b[i]), c.generation);
                EXPECT_EQ(entrydepth(b[i]), 16);
                EXPECT_EQ(entryvalue(b[i]), -7);
            } else {
                EXPECT_EQ(b[i].lock, static_cast<uint32_t>(100 + i)) << "victim " << c.victim;
            }
        }
    }
}

} // namespace
} // namespace quor
