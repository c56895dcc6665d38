// Positions as text in the game files' FEN form: "W:W21,K30:B1,2" is White to move with white
// men on 21 and a white king on 30 and black men on 1 and 2.
//
// The reader is strict, since what it reads comes from users and from files of unknown
// origin: a square outside 1..32, a square named twice, or a man standing on the row where it
// would have been crowned is refused with a reason. It accepts the variants other programs
// write: the colour fields in either order, ranges ("B1-12"), lower-case letters, blanks
// around the parts and a closing '.'. It is the one reader of positions in the tool, for
// arguments, options and files alike, so it also takes the word "start" for the initial
// position and a game file's tag pasted whole, as in [FEN "W:W21,K30:B1,2"].
#pragma once

#include <string>

#include "board/position.h"

namespace quor::tools {

// "W:W" + 32 pieces as "K32," + ":B" + terminating zero, with room to spare.
constexpr int FEN_SIZE = 160;

// Black's twelve men on 1..12, White's on 21..32, Black to move.
constexpr Position INITIAL_POSITION{0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

bool parsefen(const char *text, Position &position, std::string &reason);

// Squares in ascending order, kings marked with 'K' among the men.
void writefen(const Position &position, char *text);

} // namespace quor::tools
