// analyze and bookgen through the shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"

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

namespace {

struct BookgenCase {
    const char *name;
    Position position;
    int side;
    int mode;
    int maxdepth;
    std::vector<int> iterations; // plies of the iterations printed
};

// What bookgen prints: the board, then per iteration a line of "[move value] " items and the
// search-information line "depth n/...".
struct BookgenOutput {
    std::string board; // everything before the first iteration
    std::vector<int> iterations;
    std::map<std::string, int> last_values; // move text -> value, of the last iteration
    int last_best = 0;
};

BookgenOutput parsebookgen(const std::string &out) {
    BookgenOutput parsed;
    parsed.board = out.substr(0, out.find("\n["));
    std::istringstream lines(out);
    std::string line;
    std::map<std::string, int> values;
    while (std::getline(lines, line)) {
        if (line.rfind("[", 0) == 0) {
            values.clear();
            for (size_t at = 0; (at = line.find('[', at)) != std::string::npos; at++) {
                const size_t end = line.find(']', at);
                const size_t blank = line.rfind(' ', end);
                values[line.substr(at + 1, blank - at - 1)] = atoi(line.c_str() + blank + 1);
            }
        } else if (line.rfind("depth ", 0) == 0) {
            parsed.iterations.push_back(atoi(line.c_str() + strlen("depth ")));
            parsed.last_values = values;
            parsed.last_best = atoi(line.c_str() + line.find("value=") + strlen("value="));
        }
    }
    return parsed;
}

} // namespace

TEST_F(Analysis, BookgenIterationsAndWhatItPrints) {
    // Black's king takes White's last piece at once: decided in the first iteration.
    const Position capture = {0, 1u << 3, 0, 1u << 6, QUOR_BLACK};
    const BookgenCase cases[] = {
        // The stopping rules are looked at from the second iteration on.
        {"fixed depth 1", START, QUOR_BLACK, 1, 1, {1, 3}},
        {"fixed depth 0", START, QUOR_BLACK, 1, 0, {1, 3}},
        {"fixed depth 4", START, QUOR_WHITE, 1, 4, {1, 3, 5}},
        {"no time", START, QUOR_BLACK, 0, 99, {1, 3}},
        {"decided", capture, QUOR_BLACK, 2, 99, {1, 3}},
    };
    for (const BookgenCase &c : cases) {
        int values[64] = {};
        int count = -1;
        testing::internal::CaptureStdout();
        const int best = engine.bookgen(c.position, c.side, &count, values, c.mode, c.maxdepth, 0.0);
        const BookgenOutput out = parsebookgen(testing::internal::GetCapturedStdout());
        EXPECT_EQ(out.iterations, c.iterations) << c.name;

        // The board as the log draws it, with the side given (not the record's) to move.
        quor::Position root = {c.position.bm, c.position.bk, c.position.wm, c.position.wk, c.side};
        char picture[quor::BOARDPICTURE_SIZE];
        quor::boardpicture(root, picture);
        const std::string shown =
            std::string(picture) + (c.side == QUOR_BLACK ? "\nblack to move" : "\nwhite to move");
        EXPECT_TRUE(out.board.ends_with(shown)) << c.name << ":" << out.board;

        // The last iteration's printed values are the ones handed back, in generator order.
        quor::MoveList list;
        quor::MoveValues scores;
        int n = quor::generatecaptures(root, list, scores, quor::NO_RECOMMENDED_MOVE);
        if (n == 0)
            n = quor::generatemoves(quor::NO_HISTORY, root, list, scores, quor::NO_RECOMMENDED_MOVE, 0);
        ASSERT_EQ(count, n) << c.name;
        ASSERT_EQ(out.last_values.size(), static_cast<size_t>(n)) << c.name;
        for (int i = 0; i < n; i++) {
            char text[quor::MOVETEXT_SIZE];
            quor::movetext(list.moves[i], root, text);
            ASSERT_EQ(out.last_values.count(text), 1u) << c.name << " " << text;
            EXPECT_EQ(out.last_values.at(text), values[i]) << c.name << " " << text;
        }
        EXPECT_EQ(best, out.last_best) << c.name;
        EXPECT_EQ(best, *std::max_element(values, values + n)) << c.name;
    }
}
