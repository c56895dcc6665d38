// Ending games early by the values the engines report ("value=35", or a bound "value<35"):
// - a draw rule: from move MOVENUMBER on, once both engines have reported values within
//   +-SCORE for MOVECOUNT moves each in a row, the game is drawn;
// - a resign rule: once an engine has reported values at or below -SCORE for MOVECOUNT moves
//   in a row, and its opponent values at or above +SCORE for as many, it loses.
// A move without a reported value breaks every run.
#pragma once

#include <string>

#include "referee.h"

namespace quor::tools {

struct DrawRule {
    bool on = false;
    int movenumber = 0;
    int movecount = 0;
    int score = 0;
};

struct ResignRule {
    bool on = false;
    int movecount = 0;
    int score = 0;
};

// The value an engine reported in its reply; false when it reported none.
bool reportedvalue(const std::string &reply, int &value);

// The value rules' state within one game.
struct ValueReferee {
    int quiet_plies = 0;    // plies in a row within the draw score
    int losing[2] = {0, 0}; // by side index (0 Black, 1 White): moves in a row at or below -score
    int winning[2] = {0, 0};
};

// After a move by mover (BLACK or WHITE) at ply (counted from the start of the game) with
// the value it reported (has_value false: none): the result the rules give, or UNFINISHED.
GameResult judgevalue(const DrawRule &draw, const ResignRule &resign, ValueReferee &state, int mover, int ply,
                      bool has_value, int value, std::string &text);

} // namespace quor::tools
