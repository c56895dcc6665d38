// One game of a match between two engine workers, under the referee (referee.h), the clock
// (clock.h) and the adjudication rules (adjudicate.h). The referee alone ends a game: the
// engines' own claims of a win, a loss or a draw are opinions of their search and are not
// acted on, so both engines are judged by the same rules whatever they claim.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "match/adjudicate.h"
#include "match/clock.h"
#include "match/engine_worker.h"
#include "pdn.h"

namespace quor::tools {

// Where a game starts: a position and the moves played from it before the engines take over.
struct MatchOpening {
    Position start;
    std::vector<Move> moves;
    std::string label; // the comment after its last move, "opening 12"
};

struct MatchRules {
    TimeControl control;
    double time_margin = DEFAULT_TIME_MARGIN;
    DrawRule draw;
    ResignRule resign;
    DatabaseReferee *databases = nullptr; // none when null
};

// What happened to one side in a game.
struct SideReport {
    long moves = 0;
    double engine_seconds = 0.0; // inside getmove, as the worker measured
    double wall_seconds = 0.0;   // as the runner measured, pipes included
    int crashes = 0;
    int timeouts = 0;   // stopped answering after its stop flag was raised
    int time_losses = 0;
    int illegal = 0;
    int stopped = 0;    // moves that ran into the stop flag and still came
};

struct GameReport {
    GameResult result = UNFINISHED;
    std::string ending;
    int plies = 0;
    bool interrupted = false;
    SideReport side[2]; // 0 Black, 1 White
};

// Plays the game into pdn (its tags set by the caller). labels[c] names the engine of colour
// c (0 Black) in endings, as in "illegal move by A (Black)". A worker that crashed or was
// ended is left stopped; the caller restarts it for the next game.
GameReport playgame(EngineWorker *players[2], const char labels[2], const MatchOpening &opening,
                    const MatchRules &rules, const std::atomic<bool> &interrupt, PdnGame &pdn);

} // namespace quor::tools
