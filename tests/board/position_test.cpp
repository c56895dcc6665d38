/*
 * Pins the board's conventions with fixed examples: square numbers against bit indices, rows and
 * columns, move notation, applying and undoing a move, the half-turn and the printed board.
 * Positions and moves are built from square numbers through one helper, so the later tests rest on
 * the numbering that the first one checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/position.h"

namespace quor {
namespace {

uint32_t sq(int number) {
    return 1u << squarebit(number);
}

// Numbers run against the bits within each row of four: bits 3 to 0 are squares 1 to 4, so bit 9
// in row 2 is square 11.
TEST(Squares, NumbersAndInverse) {
    const struct {
        int bit;
        int number;
    } cases[] = {{3, 1}, {0, 4}, {7, 5}, {28, 32}, {31, 29}, {9, 11}, {13, 15}};
    for (const auto &c : cases) {
        EXPECT_EQ(squarenumber(c.bit), c.number) << "bit " << c.bit;
        EXPECT_EQ(squarebit(c.number), c.bit) << "square " << c.number;
    }
    for (int b = 0; b < 32; b++)
        EXPECT_EQ(squarebit(squarenumber(b)), b);
}

TEST(Squares, GeometryOfBits) {
    // Even rows hold the even columns, odd rows the odd ones; square 1 is row 0, column 6.
    EXPECT_EQ(rowof(3), 0);
    EXPECT_EQ(columnof(3), 6);
    EXPECT_EQ(columnof(7), 7);
    EXPECT_EQ(rowof(28), 7);
    EXPECT_EQ(columnof(28), 1);
}

// Keeps the padding, so a one-digit origin must come out as " 9x18".
std::string text(const Move &m, const Position &p) {
    char buffer[MOVETEXT_SIZE];
    movetext(m, p, buffer);
    return buffer;
}

TEST(MoveText, Cases) {
    const Position black_step{sq(11), 0, 0, 0, BLACK};
    const Position black_jump{sq(9), 0, sq(14), 0, BLACK};
    const Position crowning{sq(26), 0, 0, 0, BLACK};
    const Position white_king{0, 0, 0, sq(18), WHITE};
    // Moves hold XOR masks in board order bm, bk, wm, wk. Crowning therefore splits origin and
    // target across bm and bk, and a king's circular capture cancels its own squares to 0, leaving
    // the origin to be found from the position.
    const struct {
        Move move;
        Position before;
        const char *expected;
    } cases[] = {
        {{sq(11) | sq(15), 0, 0, 0}, black_step, "11-15"},
        {{sq(9) | sq(18), 0, sq(14), 0}, black_jump, " 9x18"},
        {{sq(26), sq(30), 0, 0}, crowning, "26-30"},
        {{0, 0, 0, sq(18) | sq(15)}, white_king, "18-15"},
        // A king sequence that ends on its own square is named by the king that can begin
        // it, not by another king standing by.
        {{0, 0, sq(15) | sq(16) | sq(23) | sq(24), 0},
         Position{0, sq(1) | sq(11), sq(15) | sq(16) | sq(23) | sq(24), 0, BLACK},
         "11x11"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.move, c.before), c.expected);
}

TEST(MakeMove, TwiceRestoresAndSideAlternates) {
    Position p{sq(9), sq(20), sq(14) | sq(23), sq(2), BLACK};
    const Position start = p;
    const Move m{sq(9) | sq(18), 0, sq(14), 0};
    makemove(p, m);
    EXPECT_EQ(p.side, WHITE);
    EXPECT_EQ(p.bm, sq(18));
    EXPECT_EQ(p.wm, sq(23));
    makemove(p, m);
    // Comparing whole structs also covers the kings, which the move must leave alone.
    EXPECT_EQ(std::memcmp(&p, &start, sizeof p), 0);
    EXPECT_EQ(p.side, BLACK);
}

TEST(Mirror, ReverseIsTheHalfTurn) {
    for (int b = 0; b < 32; b++) {
        const uint32_t r = reverse32(1u << b);
        ASSERT_EQ(r, 1u << (31 - b));
        EXPECT_EQ(rowof(31 - b), 7 - rowof(b));
        EXPECT_EQ(columnof(31 - b), 7 - columnof(b));
    }
}

TEST(BoardPicture, RowsFromTheTop) {
    // Square 1 is row 0, column 6, so its man prints as the seventh character of the bottom line.
    const Position p{sq(1), 0, 0, sq(32), BLACK};
    char picture[BOARDPICTURE_SIZE];
    boardpicture(p, picture);
    EXPECT_STREQ(picture, "\n\n"
                          "\n W - - -"
                          "\n- - - - "
                          "\n - - - -"
                          "\n- - - - "
                          "\n - - - -"
                          "\n- - - - "
                          "\n - - - -"
                          "\n- - - b ");
}

} // namespace
} // namespace quor
