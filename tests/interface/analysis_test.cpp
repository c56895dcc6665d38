// analyze and bookgen through the shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"

#include "host.h"
#include "sandbox.h"
#include "search/params.h"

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
    EXPECT_GT(engine.analyze(won, 0, 2, 0, 0.0, &evaluation), quor::DECISIVE_VALUE);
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
    std::vector<std::map<std::string, int>> values; // of every iteration, in order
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
            parsed.values.push_back(values);
        } else if (line.rfind("depth ", 0) == 0) {
            parsed.iterations.push_back(atoi(line.c_str() + strlen("depth ")));
            parsed.last_values = values;
            parsed.last_best = atoi(line.c_str() + line.find("value=") + strlen("value="));
        }
    }
    return parsed;
}

// The root moves in the order bookgen scores them: captures, else the ordinary moves.
int rootmoves(quor::Position root, quor::MoveList &list) {
    quor::MoveValues scores;
    const int n = quor::generatecaptures(root, list, scores, quor::NO_RECOMMENDED_MOVE);
    return n > 0 ? n : quor::generatemoves(quor::NO_HISTORY, root, list, scores, quor::NO_RECOMMENDED_MOVE, 0);
}

// The values bookgen handed back, by move text.
std::map<std::string, int> bymove(const quor::Position &root, const int *values) {
    quor::MoveList list;
    const int n = rootmoves(root, list);
    std::map<std::string, int> named;
    for (int i = 0; i < n; i++) {
        char text[quor::MOVETEXT_SIZE];
        quor::movetext(list.moves[i], root, text);
        named[text] = values[i];
    }
    return named;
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
        const int n = rootmoves(root, list);
        ASSERT_EQ(count, n) << c.name;
        ASSERT_EQ(out.last_values.size(), static_cast<size_t>(n)) << c.name;
        EXPECT_EQ(out.last_values, bymove(root, values)) << c.name;
        EXPECT_EQ(best, out.last_best) << c.name;
        EXPECT_EQ(best, *std::max_element(values, values + n)) << c.name;
    }
}

// Boards a host may send that no game reaches. Nineteen black pieces: every White move leaves
// material worth more than the search's infinite value, and the values handed back still lie
// within it, with the best among them. The same from analyze, for either side.
TEST_F(Analysis, BoardsBeyondAGameKeepTheirValuesInRange) {
    const Position crowded = {0x01000000u, 0xEE07EDFFu, 0x00001200u, 0x00E80000u, QUOR_WHITE};
    for (int side : {QUOR_WHITE, QUOR_BLACK}) {
        int values[64];
        int count = 0;
        testing::internal::CaptureStdout();
        const int best = engine.bookgen(crowded, side, &count, values, 1, 3, 0.0);
        testing::internal::GetCapturedStdout();
        ASSERT_GT(count, 0) << side;
        EXPECT_EQ(best, *std::max_element(values, values + count)) << side;
        for (int i = 0; i < count; i++)
            EXPECT_LE(std::abs(values[i]), 2000) << side << " move " << i;
        Position p = crowded;
        p.side = side;
        int evaluation = 0;
        EXPECT_LE(std::abs(engine.analyze(p, 0, 1, 3, 0.0, &evaluation)), 2000) << side;
        EXPECT_LT(std::abs(evaluation), quor::DECISIVE_VALUE) << side;
    }
}

// Timed bookgen calls whose iterations outgrow small budgets: thirteen black pieces, a board
// no game reaches, where with the default table warmed by earlier calls one iteration grows
// from milliseconds to seconds. The clock cuts it soon after 2.5 times the budget (the slack
// covers a loaded machine and the sanitizers, not the seconds it ran without the limit), and
// the values handed back are those of the last iteration that completed: the last printed,
// or the one before it when that was cut.
TEST_F(Analysis, TimedBookgenEndsSoonAfterItsLimit) {
    HostEngine warmed{sandbox.root};
    const Position thirteen = {0x1EBF0000u, 0x80400000u, 0x6000F4F0u, 0x00000001u, QUOR_WHITE};
    const quor::Position root = {thirteen.bm, thirteen.bk, thirteen.wm, thirteen.wk, QUOR_WHITE};
    constexpr double SLACK = 1.0;
    quor::MoveList list;
    const int n = rootmoves(root, list);
    warmed.analyze(START, 0, 1, 1, 0.0, nullptr); // initialisation outside the timed calls

    for (double budget : {0.08, 0.08, 0.0096, 0.02}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        int values[64];
        int count = 0;
        testing::internal::CaptureStdout();
        const auto started = std::chrono::steady_clock::now();
        const int best = warmed.bookgen(thirteen, QUOR_WHITE, &count, values, 0, 0, budget);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const BookgenOutput out = parsebookgen(testing::internal::GetCapturedStdout());
        EXPECT_LT(wall, quor::ANALYSIS_HARD_LIMIT * budget + SLACK);
        ASSERT_EQ(count, n);
        EXPECT_EQ(best, *std::max_element(values, values + count));
        ASSERT_FALSE(out.values.empty());
        const std::map<std::string, int> answer = bymove(root, values);
        const size_t printed = out.values.size();
        EXPECT_TRUE(answer == out.values[printed - 1] || (printed > 1 && answer == out.values[printed - 2]));
    }
}
