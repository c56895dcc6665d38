// Opening lists for engine matches: one opening a line, "number move move move kind", with
// '#' starting a comment line. The default list is the three-move deck of this game
// (data/openings/three-move.txt): kind X for the openings played across the board, M for
// those admitted later from mail play, B for the barred ones.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "notation.h"

namespace quor::tools {

constexpr int OPENING_MOVES_MAX = 8;

struct Opening {
    int number;
    char kind;                               // the list's letter, or 0 when the line has none
    int move_count;                          // plies from the initial position
    Move moves[OPENING_MOVES_MAX];
    char texts[OPENING_MOVES_MAX][NOTATION_SIZE];
    Position position;                       // after the moves
};

// Reads the list at path, keeping the openings whose kind is one of kinds (every opening when
// kinds is empty). Every move is checked against the rules from the initial position; a line
// that breaks them, or a list with no opening of the wanted kinds, fails with "path:line:
// reason" in error.
bool loadopenings(const char *path, const char *kinds, std::vector<Opening> &openings, std::string &error);

// The opening list shipped with the tool, from the source tree the tool was built from or
// from ../share/quor/openings beside the executable. False when neither exists.
bool defaultopeningspath(char *path, int size);

} // namespace quor::tools
