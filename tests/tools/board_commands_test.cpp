// quor perft and quor moves run as a user runs them: the real executable, its output and its
// exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolrun.h"

namespace {

// Each test passes words to runwords, which runs the tool through the fixture's run and folds the
// result into an Outcome. The checks then read the exit status and the joined text, so they can't
// tell which stream a message came from.
struct Outcome {
    int status;
    std::string out; // standard output and standard error together
};

class BoardCommands : public quor::tools::testing::Tool {
protected:
    Outcome runwords(const std::vector<std::string> &args) {
        const quor::tools::testing::ToolRun r = run(args);
        return Outcome{r.status, r.out + r.err};
    }
};

TEST_F(BoardCommands, PerftPrintsOneLinePerDepth) {
    const Outcome r = runwords({"perft", "start", "5"});
    ASSERT_EQ(r.status, 0) << r.out;
    const char *counts[] = {" 7 leaves", " 49 leaves", " 302 leaves", " 1469 leaves", " 7361 leaves"};
    // The search resumes where the last count was found, so the depths must appear in ascending
    // order. The leading space in each pattern keeps 49 from matching the tail of a longer number
    // such as 149.
    size_t at = 0;
    for (const char *c : counts) {
        at = r.out.find(c, at);
        ASSERT_NE(at, std::string::npos) << c << " in\n" << r.out;
    }
    EXPECT_NE(r.out.find("leaves/s"), std::string::npos);

    // The search's scored perft counts the same; both capture routes round a ring count.
    const Outcome scored = runwords({"perft", "B:W15,16,23,24:BK11", "1", "--scored"});
    EXPECT_EQ(scored.status, 0);
    EXPECT_NE(scored.out.find(" 2 leaves"), std::string::npos) << scored.out;
}

TEST_F(BoardCommands, MovesInGeneratorOrder) {
    const Outcome r = runwords({"moves", "start"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The whole text is compared, so a change in spacing, move order or the last column fails
    // here, as does anything written to standard error.
    EXPECT_EQ(r.out, "black to move, 7 moves\n"
                     "  0  11-16       126\n"
                     "  1  10-15       130\n"
                     "  2  9-14        130\n"
                     "  3  12-16       128\n"
                     "  4  11-15       130\n"
                     "  5  10-14       128\n"
                     "  6  9-13        128\n");
    // The man on 1 jumps 6 to land on 10, then 15 to land on 19: one double capture, shown by its
    // end squares.
    const Outcome captures = runwords({"moves", "B:W6,15:B1"});
    EXPECT_EQ(captures.out, "black to move, 1 capture\n  0  1x19         21\n");
}

TEST_F(BoardCommands, BadArgumentsAreRefused) {
    // Every case needs at least one word, because the failure messages call back() on it.
    const std::vector<std::vector<std::string>> cases = {
        {"perft"},
        {"perft", "start"},
        {"perft", "start", "0"},
        {"perft", "start", "41"},
        {"perft", "start", "x"},
        {"perft", "W:W33:B1", "2"},
        {"perft", "B:W1:W21", "2"},
        {"perft", "W:W21", "2"},
        {"perft", "", "2"},
        {"perft", "start", "2", "3"},
        {"moves"},
        {"moves", "W:W21,21:B1"},
        {"moves", "Q:W21:B1"},
        {"moves", "start", "start"},
    };
    for (const std::vector<std::string> &c : cases) {
        const Outcome r = runwords(c);
        EXPECT_EQ(r.status, 2) << c.back() << "\n" << r.out;
        EXPECT_FALSE(r.out.empty()) << c.back();
    }
}

} // namespace
