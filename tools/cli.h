// Argument helpers of the board commands.
#pragma once

#include "board/position.h"

namespace quor::tools {

// The initial position, also accepted by the word "start" wherever a position is read.
constexpr Position INITIAL_POSITION{0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// A position given as "W:W21,K30:B1,2" or as "start". On a malformed text prints why on
// standard error, prefixed with the command's name, and returns false.
bool readpositionargument(const char *command, const char *text, Position &position);

// A whole number in [low, high], nothing after it. False for anything else.
bool readinteger(const char *text, int low, int high, int &value);

} // namespace quor::tools
