// analyze and bookgen through the shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host.h"
#include "sandbox.h"

using quortest::HostEngine;
using quortest::Sandbox;

namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, QUOR_BLACK};
constexpr int NO_MOVES = -2000;

struct Analysis : ::testing::Test {
    Sandbox sandbox;
    HostEngine engine{sandbox.root};
    void SetUp() override {
        ASSERT_TRUE(engine.loaded());
        engine.smalltable();
    }
    int total(const std::string &position) {
        const std::string report = engine.command("staticevaluation " + position);
        return atoi(report.c_str() + report.find("Total:\t") + 7);
    }
};

} // namespace

TEST_F(Analysis, ValueAndTheStaticEvaluationOfTheCommand) {
    int evaluation = 12345;
    const int value = engine.analyze(START, 0, 1, 3, 0.0, &evaluation);
    EXPECT_LT(std::abs(value), 400);
    EXPECT_EQ(evaluation, total(quortest::START_POSITION));

    // White to move in a position with more white pieces.
    const Position ahead = {0x0000000Cu, 0, 0x00C00000u, 0x40000000u, QUOR_WHITE};
    EXPECT_GT(engine.analyze(ahead, 0, 1, 1, 0.0, &evaluation), 0);
    EXPECT_EQ(evaluation, total("W:W21,22,K30:B1,2"));
}

TEST_F(Analysis, NoMovesAndDecisivePositionsEndTheDeepening) {
    int evaluation = 0;
    const Position none = {0, 0, 0x00300000u, 0, QUOR_BLACK};
    EXPECT_EQ(engine.analyze(none, 0, 2, 0, 0.0, &evaluation), NO_MOVES);
    // Mode 2 ignores depth and time: a lone king against nothing is decided at once.
    const Position won = {0, 0x00010000u, 0, 0, QUOR_BLACK};
    EXPECT_GT(engine.analyze(won, 0, 2, 0, 0.0, &evaluation), 1900);
    // Bitboards that overlap and an unknown side are taken in, not trusted.
    const Position tangled = {0x0000FFFFu, 0x000000FFu, 0x0000FF00u, 0xFFFFFFFFu, 7};
    const int value = engine.analyze(tangled, 0, 1, 3, 0.0, nullptr);
    EXPECT_LE(std::abs(value), 2000);
}

TEST_F(Analysis, BookgenScoresEveryMove) {
    int values[64];
    std::fill(std::begin(values), std::end(values), 777777);
    int count = -1;
    const int best = engine.bookgen(START, QUOR_BLACK, &count, values, 1, 3, 0.0);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(best, *std::max_element(values, values + count));
    for (int i = 0; i < count; i++)
        EXPECT_LT(std::abs(values[i]), 400) << i;
    EXPECT_EQ(values[count], 777777); // nothing written beyond the moves
    // The side argument wins over the record's: White's seven moves.
    Position start = START;
    start.side = QUOR_BLACK;
    const int white = engine.bookgen(start, QUOR_WHITE, &count, values, 1, 1, 0.0);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(white, *std::max_element(values, values + count));

    const Position none = {0, 0, 0x00300000u, 0, QUOR_BLACK};
    EXPECT_EQ(engine.bookgen(none, QUOR_BLACK, &count, values, 1, 3, 0.0), NO_MOVES);
    EXPECT_EQ(count, 0);
}
