// Ending games early. Three referees beside the rules, each optional:
// - the endgame databases (read with the engine's own reader): a position they cover has a
//   known result, and the game ends with it at once;
// - a draw rule: from move MOVENUMBER on, once both engines have reported values within
//   +-SCORE for MOVECOUNT moves each in a row, the game is drawn;
// - a resign rule: once an engine has reported values at or below -SCORE for MOVECOUNT moves
//   in a row, and its opponent values at or above +SCORE for as many, it loses.
// Reported values are the ones the engines print ("value=35", or a bound "value<35").
#pragma once

#include <mutex>
#include <string>

#include "board/position.h"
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

// The databases, shared by every game of the match.
class DatabaseReferee {
public:
    // Loads the databases in folder with a block cache of cache_mb megabytes; false with a
    // reason when none are found.
    bool open(const std::string &folder, int cache_mb, std::string &error);
    int pieces() const { return pieces_; }
    // The true result of position, or UNFINISHED when the databases do not cover it.
    GameResult judge(const Position &position);

private:
    std::mutex mutex_; // the reader keeps one block cache for the process
    int pieces_ = 0;
};

} // namespace quor::tools
