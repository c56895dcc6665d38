// What the reader's own files share while bringing the databases up; nothing outside the
// reader calls these.
#pragma once

#include "common/text.h"
#include "db/dbstate.h"

namespace quor {

// File discovery. fileexists opens and closes path in mode.
bool fileexists(const char *path, const char *mode);
// The largest set in folder: the plain sets count while their index files follow one another
// from db2 up; any eight-piece data file makes it 8. 0 when there is none.
int largestset(const char *folder);

// Index files: gives back a slice's block starts and marks it absent.
void clearslice(DbSlice &slice);

// The cache, the block-pointer array and the recently-used list, sized by database_state.sizes.
// On failure everything is given back, status says so, and the engine runs without databases.
bool allocatecache(char *status, EngineLog *log);
void freecache();

// Opens the data files of the sets in use; slices whose blocks a data file lacks are dropped.
void opendatafiles(const char *folder, EngineLog *log);

} // namespace quor
