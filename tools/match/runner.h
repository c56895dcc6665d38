// The schedule of a match and the threads that play it. Every game is known before the
// first starts (engines, colours, opening), so game k is the same game whatever the number
// of games played at once; each thread keeps its own workers, one for each engine it meets,
// and restarts one that crashed or was ended before its next game.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "match/engine_worker.h"
#include "match/game.h"

namespace quor::tools {

struct Contestant {
    char label;        // 'A', 'B', ...
    std::string name;  // the engine's own
    EngineSetup setup; // its library and options; the config folder is set per worker
};

struct ScheduledGame {
    long index;        // 0-based, in the order games are started and written
    int black;         // contestant indices
    int white;
    int pairing;       // which pair of engines
    size_t opening;
    long round_in_pairing; // 0-based: games 2k and 2k+1 of a pairing share an opening
};

struct FinishedGame {
    ScheduledGame game;
    GameReport report;
    PdnGame pdn;
};

struct RunnerSetup {
    std::vector<Contestant> contestants;
    std::vector<MatchOpening> openings;
    std::vector<ScheduledGame> games;
    MatchRules rules;
    int concurrency = 1;
    std::string private_root; // scratch folder naming the workers' settings stores
};

// Plays the games; finished is called (from the thread that played it, under a lock shared
// by all calls) for each game as it ends, interrupted games included. stop (set by the
// caller or by finished returning false) ends the games under way and starts no more.
// Returns false with a reason when a worker could not be started.
bool runmatch(const RunnerSetup &setup, std::atomic<bool> &stop,
              const std::function<bool(const FinishedGame &)> &finished, std::string &error);

} // namespace quor::tools
