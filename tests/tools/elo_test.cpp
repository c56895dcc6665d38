// The match statistics: score, Elo and its 95% interval from game pairs.
#include <gtest/gtest.h>

#include <cmath>

#include "elo.h"

using namespace quor::tools;

TEST(Elo, FromPairScores) {
    // Ten pairs, symmetric about an even score: mean 1/2, pair-score variance 0.75 / 9.
    const EloEstimate even = estimateelo(PairCounts{{1, 2, 4, 2, 1}});
    EXPECT_EQ(even.pair_count, 10);
    EXPECT_DOUBLE_EQ(even.score, 0.5);
    EXPECT_NEAR(even.elo, 0.0, 1e-9);
    ASSERT_TRUE(even.has_interval);
    EXPECT_NEAR(even.score_low, 0.5 - 1.959964 * std::sqrt(0.75 / 9 / 10), 1e-6);
    EXPECT_NEAR(even.elo_low, -130.08, 0.05);
    EXPECT_NEAR(even.elo_high, 130.08, 0.05);

    // Three of four pairs won 1.5 to 0.5, one drawn: 68.75%, about +137.
    const EloEstimate ahead = estimateelo(PairCounts{{0, 0, 1, 3, 0}});
    EXPECT_DOUBLE_EQ(ahead.score, 0.6875);
    EXPECT_NEAR(ahead.elo, 137.0, 0.5);
    EXPECT_TRUE(ahead.has_interval);
    EXPECT_LT(ahead.elo_low, ahead.elo);
    EXPECT_GT(ahead.elo_high, ahead.elo);

    // No spread, no interval; a clean sweep is an infinite difference.
    EXPECT_FALSE(estimateelo(PairCounts{{0, 0, 5, 0, 0}}).has_interval);
    EXPECT_FALSE(estimateelo(PairCounts{{0, 0, 0, 1, 0}}).has_interval);
    const EloEstimate sweep = estimateelo(PairCounts{{0, 0, 0, 0, 3}});
    EXPECT_TRUE(std::isinf(sweep.elo) && sweep.elo > 0);
    EXPECT_EQ(estimateelo(PairCounts{{0, 0, 0, 0, 0}}).pair_count, 0);

    char text[16];
    formatelo(-sweep.elo, text, sizeof text);
    EXPECT_STREQ(text, "-inf");
    formatelo(43.21, text, sizeof text);
    EXPECT_STREQ(text, "+43.2");
}
