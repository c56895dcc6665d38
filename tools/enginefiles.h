// What an engine will play with: its opening book and its endgame databases, as the first
// line of the commands that let it play.
#pragma once

#include <string>

#include "engine_library.h"

namespace quor::tools {

// The largest n such that the databases of 2 to n pieces are all in folder (each with its
// index and data file), as the engine counts them; 0 when the two-piece set is missing.
int databasepieces(const std::string &folder);

// The book file the engine will read (the working directory's or the data folder's), or empty.
std::string enginebookpath(const EngineLibrary &engine);

// "book ~/.local/share/quor/engines/book.bin (31333 positions), databases of 2 to 6 pieces
// in ~/.local/share/quor/db", or what is missing and how to get it. Asks the engine for its
// book setting and database folder, which also loads the user's settings into it as a
// host's first command does.
std::string enginefilestext(const EngineLibrary &engine);

} // namespace quor::tools
