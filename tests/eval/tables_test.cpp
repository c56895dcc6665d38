// The tuned weights and the tables initeval derives from them.
#include <cstring>

#include <gtest/gtest.h>

#include "eval/evaltables.h"
#include "eval/evaluate.h"

namespace quor {
namespace {

class EvalTablesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initeval(), 1); }
    const EvalTables &t = eval_tables;
};

int material(int bm, int bk, int wm, int wk) {
    return materialvalue({bm, bk, wm, wk});
}

TEST_F(EvalTablesTest, WeightsAtTheirTunedValues) {
    const struct {
        int index;
        int value;
    } samples[] = {{MAN_VALUE, 186},         {KING_VALUE, 209},    {EXCHANGE_FACTOR, 45},
                   {GUARD_FIVE, 255},        {UNUSED_23, 12},      {RUNAWAY_BLOCKED_27, 33},
                   {CORNER_8_9_CAUGHT, 100}, {LONE_RUNAWAYS, 150}, {FORMATION_MORE_KINGS, 27},
                   {CONSTANT_24_PIECES, -2}};
    for (const auto &s : samples)
        EXPECT_EQ(t.eval_weights[s.index], s.value) << "w" << s.index;
}

TEST_F(EvalTablesTest, MaterialSamples) {
    const struct {
        int bm, bk, wm, wk, value;
    } samples[] = {
        {12, 0, 12, 0, 0}, {12, 0, 11, 0, 169}, {8, 0, 7, 0, 180},   {6, 0, 5, 0, 205},
        {5, 0, 4, 0, 230}, {4, 0, 5, 0, -230},  {2, 0, 1, 0, 300},   {1, 0, 0, 0, 600},
        {0, 1, 0, 0, 623}, {0, 1, 1, 0, 49},    {0, 2, 0, 1, 323},   {0, 3, 0, 1, 607},
        {2, 3, 4, 1, 48},  {12, 0, 0, 0, 2646}, {0, 12, 0, 0, 2922}, {0, 0, 0, 0, 0},
    };
    for (const auto &s : samples)
        EXPECT_EQ(material(s.bm, s.bk, s.wm, s.wk), s.value)
            << s.bm << "," << s.bk << "," << s.wm << "," << s.wk;
    // The table and the lookup agree.
    EXPECT_EQ(t.material_table[((12 * 13 + 0) * 13 + 11) * 13 + 0], 169);
}

// Five against five with two kings more for one side: the exchange rule gives 18 for a king's
// worth of lead among 10 pieces; w4 (-8) takes effect only with a lead of two kings.
TEST_F(EvalTablesTest, PieceCountAdjustments) {
    // (3,2,5,0): B = 976, W = 930, diff 46, 10*45*46/1906 = 10 -> 56, w4 -> 48.
    EXPECT_EQ(material(3, 2, 5, 0), 48);
    EXPECT_EQ(material(4, 1, 5, 0), 28); // one king more: 23 + 5, no adjustment
    // (4,2,6,0): B = 1162, W = 1116, diff 46, 10*45*46/2278 = 9 -> 55, w5 -> 66.
    EXPECT_EQ(material(4, 2, 6, 0), 66);
    // Six against five kings-only: 11 pieces, w3 (15) for the side with five.
    // B = 1254, W = 1045, diff 209, 10*45*209/2299 = 40 -> 249, pull 36 -> 213, w3 -> 228.
    EXPECT_EQ(material(0, 6, 0, 5), 228);
}

TEST_F(EvalTablesTest, MaterialIsAntisymmetricEverywhere) {
    for (int bm = 0; bm < MATERIAL_SIDE; bm++)
        for (int bk = 0; bk < MATERIAL_SIDE; bk++)
            for (int wm = 0; wm < MATERIAL_SIDE; wm++)
                for (int wk = 0; wk < MATERIAL_SIDE; wk++)
                    ASSERT_EQ(material(bm, bk, wm, wk), -material(wm, wk, bm, bk))
                        << bm << "," << bk << "," << wm << "," << wk;
}

// A host board can hold more pieces of a kind than a game ever has: the value follows the same
// rule and stays antisymmetric instead of reading past the table.
TEST_F(EvalTablesTest, CountsBeyondTheTable) {
    EXPECT_EQ(material(13, 0, 0, 0), 2832); // 2418 + 450 - 36
    EXPECT_EQ(material(0, 0, 20, 12), -material(20, 12, 0, 0));
    EXPECT_GT(material(0, 32, 0, 0), material(0, 12, 0, 0));
}

TEST_F(EvalTablesTest, BackRankGuard) {
    const struct {
        uint32_t byte;
        int value;
    } samples[] = {{0x0E, 54}, {0x1F, 54}, {0x2E, 76}, {0x4F, 76}, {0xBE, 76}, {0x6E, -1},
                   {0x7F, -1}, {0xA6, 67}, {0xEE, 67}, {0x00, 0},  {0x0C, 0}};
    for (const auto &s : samples)
        EXPECT_EQ(t.back_rank_guard_black[s.byte], s.value) << std::hex << s.byte;
    int nonzero = 0;
    for (int i = 0; i < 256; i++)
        nonzero += t.back_rank_guard_black[i] != 0;
    EXPECT_EQ(nonzero, 40);
    EXPECT_EQ(t.back_rank_guard_white[0x65], 67);
    EXPECT_EQ(t.back_rank_guard_white[0x76], -1);
    EXPECT_EQ(t.back_rank_guard_white[0x70], 54);
    EXPECT_EQ(t.back_rank_guard_white[0x72], 76);
}

TEST_F(EvalTablesTest, BackRankValuesAndMirrors) {
    EXPECT_EQ(t.back_rank_value_white[0x80], t.back_rank_source[1]);
    EXPECT_EQ(t.back_rank_value_white[0x80], -27);
    EXPECT_EQ(t.back_rank_value_black[0xFF], 34);
    for (uint32_t i = 0; i < 256; i++) {
        ASSERT_EQ(rev8(rev8(i)), i);
        ASSERT_EQ(t.back_rank_value_black[i], t.back_rank_value_white[rev8(i)]) << i;
        ASSERT_EQ(t.back_rank_guard_black[i], t.back_rank_guard_white[rev8(i)]) << i;
    }
}

TEST_F(EvalTablesTest, ConstantTables) {
    EXPECT_EQ(t.king_square_table[0], -20);
    EXPECT_EQ(t.king_square_table[31], -13);
    EXPECT_EQ(t.loose_men_table[12], 42);
    EXPECT_EQ(t.men_count_table[24], -23);
    EXPECT_EQ(t.king_mobility_table[9], 4);
}

TEST_F(EvalTablesTest, RebuildingGivesTheSameTables) {
    const EvalTables before = eval_tables;
    eval_tables.material_table[100] = 12345;
    eval_tables.back_rank_guard_white[3] = 99;
    ASSERT_EQ(initeval(), 1);
    EXPECT_EQ(memcmp(&before, &eval_tables, sizeof before), 0);
}

} // namespace
} // namespace quor
