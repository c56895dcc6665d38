// The host's board: an 8 x 8 array of square codes addressed board[x][y], x the column and y
// the row, so that bit b of a Position is board[columnof(b)][rowof(b)]. Only the 32 squares
// with x + y even are played on; the others belong to the host and are never read or written.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor {

constexpr int32_t MAN = 4;
constexpr int32_t KING = 8;

// Square codes. Any other value on a playing square reads as an empty square.
constexpr int32_t SQUARE_EMPTY = 0;
constexpr int32_t SQUARE_WHITE_MAN = WHITE + MAN;
constexpr int32_t SQUARE_BLACK_MAN = BLACK + MAN;
constexpr int32_t SQUARE_WHITE_KING = WHITE + KING;
constexpr int32_t SQUARE_BLACK_KING = BLACK + KING;

using HostBoard = int32_t[8][8];

// Sets the four bitboards of position from the playing squares; the side is left alone.
// Takes the host's array as it comes, so both a HostBoard and a plain int[8][8] fit.
void readhostboard(const int32_t (*board)[8], Position &position);

// Writes the four bitboards into the playing squares; the other squares and the side to
// move are not touched.
void writehostboard(const Position &position, int32_t (*board)[8]);

} // namespace quor
