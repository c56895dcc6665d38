// Where the tool keeps the user's engine files, and the folder the engine runs from.
//
// The engine reads its opening book from "engines/book.bin" below the working directory at
// its first getmove, as a host installation provides it. The tool's users start it from any
// folder, so `quor setup` puts the book in the user's data folder and the first getmove of
// every engine runs from there, unless the working directory holds a book of its own (which
// then wins, as it would for a host started there).
#pragma once

#include <string>

#include "engine_library.h"
#include "platform/platform.h"

namespace quor::tools {

// The engine's book path, relative to the folder it runs from.
constexpr const char *ENGINE_BOOK_FILE = "engines/book.bin";

// The quor folder in the user's data folder (system/files.h): $XDG_DATA_HOME/quor, or
// ~/.local/share/quor; %LOCALAPPDATA%\quor on Windows. Empty when the system names none.
std::string userdatafolder();

// The endgame databases `quor setup` builds: the data folder's db folder.
std::string userdatabasefolder();

// The book shipped with the tool (data/book/book.bin of the source tree it was built from, or
// ../share/quor/book.bin beside the executable); empty when neither exists.
std::string shippedbookpath();

// The folder the engine's first getmove runs from: empty when the working directory holds a
// book (or nobody does), else the data folder when the book is there.
std::string enginefolder();
// The same for one engine: empty as well when its settings name a relative database folder,
// which means the working directory the user started in.
std::string enginefolder(const EngineLibrary &engine);

// Moves the process into folder for the lifetime of the object and back afterwards; an
// empty folder, or one that cannot be entered, leaves the working directory alone. The
// working directory belongs to the whole process: keep the scope to one engine call.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string &folder);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
    SavedDirectory previous_{}; // the folder to return to, held open where the system can
    bool moved_ = false;
};

} // namespace quor::tools
