// Everything the engine keeps from one exported call to the next, in one place. The records
// of the other subsystems (the transposition table, the hash keys, the evaluation tables,
// the database cache and files) have their own owners; these are the host interface's.
//
// Nothing here is touched at load: the records start as their initialisers say, and the
// first getmove, the "initquor" command, or an analyze or bookgen call brings the engine up
// (initengine). The first enginecommand of a process loads the settings from the store.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "book/book.h"
#include "common/log.h"
#include "platform/platform.h"
#include "search/search.h"

namespace quor {

constexpr const char *ENGINE_NAME = "Quor";
constexpr const char *ENGINE_VERSION = QUOR_VERSION; // from the project's version in the build
constexpr const char *HELP_FILE = QUOR_HELP_FILE;

// getmove's result codes: the engine's claim after its move.
constexpr int RESULT_DRAW = 0;
constexpr int RESULT_WIN = 1;
constexpr int RESULT_LOSS = 2;
constexpr int RESULT_NONE = 3;

// getmove's search_flags.
constexpr int RESET_HISTORY = 1;
constexpr int EXACT_LIMIT = 2;
constexpr int ALL_SCORES = 8;
constexpr int EXTENDED_LIMIT = 16;

constexpr int DBPATH_SIZE = 256;
constexpr int LOG_PATH_SIZE = 256;
constexpr int INSTANCE_SUFFIX_SIZE = 8;
constexpr int MAX_INSTANCES = 100;

// The persistent settings, loaded from the settings store by the first command of a process
// and changed only by "set". Names of their stored values are in commands.cpp.
struct EngineSettings {
    int32_t hashsize = 512;        // megabytes; reported, and changed with the table by "set"
    int32_t dbmbytes = 1536;       // database cache for the next initialisation, megabytes
    int32_t book = 3;              // 0: no book; else how the lookup chooses among book moves
    int32_t allscores = 0;         // exactly 1: every getmove scores all root moves
    char dbpath[DBPATH_SIZE] = {}; // folder of the endgame database files
};
extern EngineSettings settings;

struct EngineState {
    // Settings bookkeeping: whether the store has been read in this process, and the number
    // of table entries the "hashsize" command asked for last (initialisation allocates this
    // many, whatever the hashsize setting says).
    bool settings_loaded = false;
    uint32_t hash_entries = 1u << 24;

    // Lifecycle.
    bool engine_ready = false;                       // a complete initengine has run
    bool getmove_started = false;                    // the first getmove has run its initialisation
    char instance_suffix[INSTANCE_SUFFIX_SIZE] = {}; // "" for instance 0, "[n]" after
    char log_path[LOG_PATH_SIZE] = {};               // built once, by the first openlog that can
    EngineLog log = {nullptr};

    // What initialisation installed for the driver and the commands.
    OpeningBook book = {nullptr, 0, 0};

    // getmove's search: one context for the life of the library and the game's history,
    // which is how repetitions across moves are seen.
    SearchContext context = {};
    GameHistory history = {};
    Position last_position = {0, 0, 0, 0, 0}; // the position the engine's last move left
    int32_t search_generation = 0;            // 0..3, the age of this search's table entries
    // All-scores mode shows each move's score of the previous iteration beside the new one;
    // the first iteration of a call shows the last call's.
    int32_t allscore_values[MAXMOVES] = {};
};
extern EngineState engine;

// Opens the engine's log: fresh (mode "w") when fresh is non-zero, else for appending, created
// when appending fails. Returns nullptr when there is no log.
EngineLog *openlog(int fresh);

// Brings the engine up: instance number, fresh log, databases, book, transposition table,
// hash keys, evaluation tables. status (REPLY_SIZE characters) shows its progress. Returns 1
// when the engine is ready, 0 when not even the smallest table could be allocated.
int initengine(char *status);
// Gives back the database memory and files; harmless when called again. Returns 1.
int releaseengine();
// At unload: releaseengine, then the table and the book, which live as long as the library.
void unloadengine();

// The evaluation tables, for the commands that evaluate before the engine is up.
void ensureevaltables();

// Normalises a side value from outside: anything but WHITE plays as BLACK.
constexpr int32_t hostside(int32_t side) {
    return side == WHITE ? WHITE : BLACK;
}

} // namespace quor
