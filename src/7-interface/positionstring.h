// Positions as text: "W:W21,K30:B1,2" is White to move, white men on 21, a white king on 30
// and black men on 1 and 2 (square numbers 1..32). Fields are separated by ':' and pieces by
// ','; runs of separators count as one and leading ones are skipped. The first field is the
// side ("W" is White, anything else Black), the second always the white pieces and the third
// always the black pieces; the first character of each piece field (its colour letter) is
// skipped, an item starting with 'K' is a king, and its square number is read in decimal after
// optional blanks up to the first non-digit. Numbers outside 1..32 are skipped.
//
// The engine's commands take what this reading gives and go on. The parser also reports the
// first thing in the text that does not follow the form, so that a tool can refuse it.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "interface/hostboard.h"

namespace quor {

enum PositionStringFault : int {
    POSITION_STRING_OK = 0,
    POSITION_STRING_EMPTY,         // no text at all
    POSITION_STRING_MISSING_FIELD, // fewer than three fields
    POSITION_STRING_EXTRA_FIELD,   // more than three fields
    POSITION_STRING_BAD_SIDE,      // side field other than "W" or "B"
    POSITION_STRING_BAD_COLOUR,    // piece fields not led by 'W' and 'B' in that order
    POSITION_STRING_BAD_SQUARE,    // an item that is not [K]number
    POSITION_STRING_SQUARE_RANGE,  // a square number outside 1..32
    POSITION_STRING_SQUARE_TWICE,  // two pieces on one square
    POSITION_STRING_MAN_ON_CROWN,  // a man on the row where it would have been crowned
};

// Fills all 64 squares of board (unlisted squares 0) and side from text (which may be null).
// Returns the first fault found, POSITION_STRING_OK for a well-formed text. On a fault the
// board still holds what the lenient reading above gives; a square named twice keeps the
// last piece put there.
int parsepositionstring(const char *text, int32_t (*board)[8], int32_t &side);

// The same, straight into a Position with its side to move.
int readpositionstring(const char *text, Position &position);

// A short English description of a fault code.
const char *positionstringfault(int fault);

} // namespace quor
