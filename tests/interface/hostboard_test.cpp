/*
 * Checks the two forms in which a position reaches the engine: the host's 8x8 board and position
 * text. The board tests pin a few bits by hand, then send random boards through readhostboard and
 * writehostboard and compare them with a copy taken before. The text tests run a table through
 * readpositionstring, comparing the piece sets, the side and the fault code, and finish with
 * parsepositionstring, which fills a board directly. Expected pieces in the table go through
 * squarebit, so those tests rest on its numbering instead of checking it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "interface/hostboard.h"
#include "interface/positionstring.h"

namespace quor {
namespace {

// number must be one that squarebit maps to 0..31, since a shift by 32 or more is undefined.
uint32_t sq(int number) {
    return 1u << squarebit(number);
}

// Pieces stand where x + y is even: (0,0) and (7,7) are playing squares, (1,0) is not.
bool playing(int x, int y) {
    return ((x + y) & 1) == 0;
}

TEST(HostBoard, SquareOfEachBit) {
    // The bit is 4 * y + x / 2: (7,1) gives 4 + 3 = 7 and (7,7) gives 28 + 3 = 31.
    const struct {
        int x, y, bit;
    } cases[] = {{0, 0, 0}, {6, 0, 3}, {1, 1, 4}, {7, 1, 7}, {0, 2, 8}, {7, 7, 31}};
    for (const auto &c : cases) {
        HostBoard board = {};
        board[c.x][c.y] = SQUARE_BLACK_KING;
        // The piece sets start nonzero, so a reader that only added bits would fail below, while
        // WHITE has to survive the read.
        Position p{1, 2, 3, 4, WHITE};
        readhostboard(board, p);
        EXPECT_EQ(p.bk, 1u << c.bit) << c.x << "," << c.y;
        EXPECT_EQ(p.bm | p.wm | p.wk, 0u);
        EXPECT_EQ(p.side, WHITE) << "the side is not the board's";
    }
}

// Reading and writing back gives the playing squares again and leaves the host's other
// squares exactly as they were, whatever they hold; codes that are no piece read as empty
// and are written back as 0.
TEST(HostBoard, RoundTripKeepsTheHostsSquares) {
    // The fixed seed makes a failing trial come back on the next run.
    std::mt19937 rng(3);
    const int32_t codes[] = {SQUARE_EMPTY,
                             SQUARE_WHITE_MAN,
                             SQUARE_BLACK_MAN,
                             SQUARE_WHITE_KING,
                             SQUARE_BLACK_KING,
                             MAN,
                             12,
                             -1,
                             7,
                             0x7FFFFFFF};
    for (int trial = 0; trial < 200; trial++) {
        HostBoard board;
        for (int x = 0; x < 8; x++)
            for (int y = 0; y < 8; y++)
                board[x][y] = playing(x, y) ? codes[rng() % 10] : static_cast<int32_t>(rng());
        // writehostboard changes the board in place, so the comparison needs this copy.
        HostBoard before;
        std::memcpy(before, board, sizeof board);
        Position p{};
        readhostboard(board, p);
        EXPECT_EQ(p.bm & p.bk, 0u);
        writehostboard(p, board);
        for (int x = 0; x < 8; x++)
            for (int y = 0; y < 8; y++) {
                const int32_t was = before[x][y];
                const bool piece = was == SQUARE_WHITE_MAN || was == SQUARE_BLACK_MAN ||
                                   was == SQUARE_WHITE_KING || was == SQUARE_BLACK_KING;
                const int32_t expected = !playing(x, y) ? was : piece ? was : SQUARE_EMPTY;
                ASSERT_EQ(board[x][y], expected) << x << "," << y;
            }
    }
}

// Expected positions list bm, bk, wm, wk and side. A faulty text still yields a position next to
// its fault code: "W:W21:B21" leaves 21 to Black alone, because the black field is read second.
TEST(PositionString, ReadsAsTheEngineDoes) {
    const struct {
        const char *text;
        Position expected;
        int fault;
    } cases[] = {
        {"W:W21,K30:B1,2", {sq(1) | sq(2), 0, sq(21), sq(30), WHITE}, POSITION_STRING_OK},
        {"B:W21:B1", {sq(1), 0, sq(21), 0, BLACK}, POSITION_STRING_OK},
        {"B:W21:BK1,K 5", {0, sq(1) | sq(5), sq(21), 0, BLACK}, POSITION_STRING_OK},
        {"W:W21:B1.", {sq(1), 0, sq(21), 0, WHITE}, POSITION_STRING_OK},
        // A side other than exactly "W" is Black.
        {"WHITE:W21:B1", {sq(1), 0, sq(21), 0, BLACK}, POSITION_STRING_BAD_SIDE},
        // Runs of separators count as one; leading ones are skipped.
        {"::W:::W21,,,:B1", {sq(1), 0, sq(21), 0, WHITE}, POSITION_STRING_OK},
        // Squares outside 1..32 are skipped.
        {"W:W0,33,21,99:B1", {sq(1), 0, sq(21), 0, WHITE}, POSITION_STRING_SQUARE_RANGE},
        {"W:W99999999999999999999:B1", {sq(1), 0, 0, 0, WHITE}, POSITION_STRING_SQUARE_RANGE},
        // A missing field gives no pieces.
        {"W:W21", {0, 0, sq(21), 0, WHITE}, POSITION_STRING_MISSING_FIELD},
        {"W", {0, 0, 0, 0, WHITE}, POSITION_STRING_MISSING_FIELD},
        // Fields are taken by position: the second is white whatever its letter.
        {"B:B1:W21", {sq(21), 0, sq(1), 0, BLACK}, POSITION_STRING_BAD_COLOUR},
        {"W:21:B1", {sq(1), 0, 0, 0, WHITE}, POSITION_STRING_BAD_COLOUR},
        // The number stops at the first non-digit.
        {"W:W21x,K3y0:B2", {sq(2), 0, sq(21), sq(3), WHITE}, POSITION_STRING_BAD_SQUARE},
        {"W:Wk5:B2", {sq(2), 0, 0, 0, WHITE}, POSITION_STRING_BAD_SQUARE},
        {"W:W21:B1:W5", {sq(1), 0, sq(21), 0, WHITE}, POSITION_STRING_EXTRA_FIELD},
        // The last piece named on a square stays there.
        {"W:W21:B21", {sq(21), 0, 0, 0, WHITE}, POSITION_STRING_SQUARE_TWICE},
        {"W:W2:B30", {sq(30), 0, sq(2), 0, WHITE}, POSITION_STRING_MAN_ON_CROWN},
        {"W:WK2:BK30", {0, sq(30), 0, sq(2), WHITE}, POSITION_STRING_OK},
        {"", {0, 0, 0, 0, BLACK}, POSITION_STRING_EMPTY},
        {":::", {0, 0, 0, 0, BLACK}, POSITION_STRING_EMPTY},
        {nullptr, {0, 0, 0, 0, BLACK}, POSITION_STRING_EMPTY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // Stale values in all five fields show that each row, the null text included, overwrites
        // the whole position.
        Position p{7, 7, 7, 7, 7};
        // The second call runs only when the comparison fails, to put the returned code into
        // words.
        EXPECT_EQ(readpositionstring(c.text, p), c.fault)
            << positionstringfault(readpositionstring(c.text, p));
        EXPECT_EQ(p.bm, c.expected.bm);
        EXPECT_EQ(p.bk, c.expected.bk);
        EXPECT_EQ(p.wm, c.expected.wm);
        EXPECT_EQ(p.wk, c.expected.wk);
        EXPECT_EQ(p.side, c.expected.side);
        EXPECT_STRNE(positionstringfault(c.fault), "unknown fault");
    }
}

TEST(PositionString, ClearsTheWholeBoardAndSurvivesLongText) {
    HostBoard board;
    // Every square starts as 0x5A5A5A5A, so the zeros below prove that all 64 are written, unlike
    // writehostboard, which keeps the non-playing ones.
    std::memset(board, 0x5A, sizeof board);
    int32_t side = 0;
    EXPECT_EQ(parsepositionstring("B:W:B", board, side), POSITION_STRING_OK);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            EXPECT_EQ(board[x][y], 0);
    EXPECT_EQ(side, BLACK);

    std::string text = "W:W";
    // i % 40 runs through 0..39, so each square from 1 to 32 is named 500 times, mixed with
    // numbers out of range.
    for (int i = 0; i < 20000; i++) {
        text += 'K';
        text += std::to_string(i % 40);
        text += ',';
    }
    // If this huge number wrapped round to a real square, a black man would replace the white king
    // there and the full mask below would fail.
    text += ":B" + std::string(50000, '1');
    Position p{};
    EXPECT_NE(readpositionstring(text.c_str(), p), POSITION_STRING_OK);
    EXPECT_EQ(p.wk, 0xFFFFFFFFu) << "every square from 1 to 32 was named as a king";
}

} // namespace
} // namespace quor
