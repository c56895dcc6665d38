// The endgame databases: exact win, loss or draw results for positions with few pieces.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "common/log.h"

namespace quor {

// Results of dblookup.
constexpr int DB_NOT_COVERED = 0;
constexpr int DB_WIN = 1;  // the side to move wins
constexpr int DB_LOSS = 2; // the side to move loses
constexpr int DB_DRAW = 3;
constexpr int DB_UNAVAILABLE = 4; // covered, but the block is not in memory and cache_only forbade reading

// What the rest of the engine reads about the loaded databases.
constexpr int DATABASE_DETAILS_SIZE = 4096;
struct DatabaseSummary {
    int32_t cache_kbytes; // block cache actually allocated, kilobytes (0 before initialisation)
    char database_details[DATABASE_DETAILS_SIZE]; // path of every index file found, one a line
};
extern DatabaseSummary database_summary;

// The largest piece count the databases look up: 0 before initialisation, after a release,
// or when none were found. The one owner of the number; every reader asks here.
int dbpieces();

// Finds the database files in dbpath, reads their index files, allocates and preloads the
// block cache (sized from dbmbytes) and opens the data files. Leaves the working directory
// at dbpath; the caller restores its own. Returns database_pieces.
int dbinit(const char *dbpath, int dbmbytes, char *status, EngineLog *log);

// Exact result of position for its side to move; cache_only = 1 forbids reading from disk.
int dblookup(const Position &position, int cache_only, const MaterialCount &counts);

// Gives back the cache memory and closes the data files; a second call does nothing.
void dbrelease();

} // namespace quor
