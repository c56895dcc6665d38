// Positions as text: the forms the tools read, and what they refuse.
#include <gtest/gtest.h>

#include <string>

#include "board/movegen.h"
#include "fen.h"
#include "pdn.h"

using namespace quor;
using namespace quor::tools;

TEST(Fen, ReadsTheUsualFormsAndWritesOne) {
    const struct {
        const char *text;
        const char *written;
    } CASES[] = {
        {"W:W21,K30:B1,2", "W:W21,K30:B1,2"},
        {"B:W21-32:B1-12", "B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12"},
        {" b:bK5, 9 :wk26,24. ", "B:W24,K26:BK5,9"}, // either field order, case, blanks, full stop
        {"W:W:B", "W:W:B"},
    };
    for (const auto &c : CASES) {
        Position position{};
        std::string reason;
        ASSERT_TRUE(parsefen(c.text, position, reason)) << c.text << ": " << reason;
        char text[FEN_SIZE];
        writefen(position, text);
        EXPECT_STREQ(text, c.written) << c.text;
        Position again{};
        ASSERT_TRUE(parsefen(text, again, reason)) << text;
        EXPECT_TRUE(again.bm == position.bm && again.bk == position.bk && again.wm == position.wm &&
                    again.wk == position.wk && again.side == position.side)
            << text;
    }
    Position start{};
    std::string reason;
    ASSERT_TRUE(parsefen("B:W21-32:B1-12", start, reason));
    const Position initial = initialposition();
    EXPECT_TRUE(start.bm == initial.bm && start.wm == initial.wm && start.side == initial.side);
}

TEST(Fen, RefusesWhatNoBoardHolds) {
    const char *const BAD[] = {
        "",
        "W",
        "W:W21",
        "X:W21:B1",
        "W:W21:B1:B2",
        "W:W21:W22",  // two white lists
        "W:W33:B1",   // off the board
        "W:W0:B1",
        "W:W21:B21",  // one square, two pieces
        "W:W21,21:B1",
        "W:W2:B1",    // a white man on its crowning row
        "W:W21:B30",  // a black man on its crowning row
        "W:W21-19:B1", // empty range
        "W:W21a:B1",
        "W:W1234567890123:B1",
    };
    for (const char *text : BAD) {
        Position position{};
        std::string reason;
        EXPECT_FALSE(parsefen(text, position, reason)) << "\"" << text << "\"";
        EXPECT_FALSE(reason.empty()) << text;
    }
}
