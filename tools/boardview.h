// The board as a person reads it in a terminal: Black at the top on squares 1 to 32 in the
// usual numbering (1 at the top left, 32 at the bottom right), 'b' and 'w' for men, 'B' and
// 'W' for kings, '.' for an empty playing square. With numbers, a numbered diagram stands
// beside the board.
#pragma once

#include <string>

#include "board/position.h"

namespace quor::tools {

std::string drawboard(const Position &position, bool numbers);

// The piece on bit b of position: 'b' and 'w' for men, 'B' and 'W' for kings, '.' for none.
char piecechar(const Position &position, int bit);

// "Black" or "White".
const char *sidename(int side);

} // namespace quor::tools
