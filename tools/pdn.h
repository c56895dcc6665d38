// Games in Portable Draughts Notation, the exchange format of checkers programs.
//
// A game is a list of tags in square brackets ([Event "..."], [GameType "21"], ...) followed
// by the move text: numbered moves ("1. 11-15 23-19 2. 8-11 ..."), captures written with
// the leaving and arrival squares ("9x27") or with every landing square ("9x18x27"),
// comments in braces, and the result: "1-0" (Black, who moves first, won), "0-1" (White
// won), "1/2-1/2" or "*" (unknown or unfinished). A game that does not start from the
// initial position carries [SetUp "1"] and its position in a FEN tag, "W:W21,K30:B1,2".
//
// The writer writes what this tool's games need; the reader accepts what other programs
// write as well: both capture forms, comments in braces or after ';', variations in
// parentheses (skipped), move-strength marks and numeric annotations, "1." and "1..."
// numbering, and the result forms "2-0", "0-2" and "1-1" that some programs use. Every move
// read is checked against the rules; a game that breaks them is refused with its place.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "referee.h"

namespace quor::tools {

struct PdnTag {
    std::string name;
    std::string value;
};

struct PdnGame {
    std::vector<PdnTag> tags;      // in file order; Result, GameType, SetUp and FEN are derived
    Position start;                // the position before the first move
    std::vector<Move> moves;
    std::vector<std::string> comments; // comments[i] follows moves[i]; empty when none
    GameResult result;
};

// The initial position: Black's men on 1..12, White's on 21..32, Black to move.
Position initialposition();

void pdnsettag(PdnGame &game, const char *name, const std::string &value);
// Today's date as the Date tag writes it, "2026.12.22".
std::string pdntoday();
// The tag's value, or nullptr.
const char *pdntag(const PdnGame &game, const char *name);

// Appends one move and its comment (empty for none).
void pdnaddmove(PdnGame &game, const Move &move, const std::string &comment);

// The game as PDN text, ending with an empty line. Moves that are not legal in sequence are
// written as far as they are legal (they never are, when the game came from the referee).
std::string pdnwrite(const PdnGame &game);

// Appends the game to the file, creating it when missing. False with a reason on failure.
bool pdnappend(const char *path, const PdnGame &game, std::string &error);

// Reads every game of text. On a fault returns false with "line L: reason" in error; games
// holds the games read completely before it.
bool pdnread(const std::string &text, std::vector<PdnGame> &games, std::string &error);

// Reads a whole file (at most PDN_FILE_LIMIT bytes) and its games.
constexpr long PDN_FILE_LIMIT = 64L << 20;
bool pdnreadfile(const char *path, std::vector<PdnGame> &games, std::string &error);

} // namespace quor::tools
