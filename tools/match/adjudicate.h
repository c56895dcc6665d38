// Ending games early by the endgame databases, read with the engine's own reader: a position
// they cover has a known result, and the game ends with it at once. The rules by reported
// values are in value_rules.h.
#pragma once

#include <mutex>
#include <string>

#include "board/position.h"
#include "match/value_rules.h"
#include "referee.h"

namespace quor::tools {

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
