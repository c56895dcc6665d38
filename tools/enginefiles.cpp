/*
 * Builds the one-line summary of the book and endgame databases an engine will play with. Each
 * half first asks the engine for its setting with a text command, then looks at the disk: the book
 * is loaded to count its positions, the databases are probed file by file. Whatever is missing
 * becomes a phrase in the line, so the caller gets text in each case and no error to handle.
 */
#include "enginefiles.h"

#include <cstdio>

#include "book/book.h"
#include "system/files.h"
#include "userdata.h"

namespace quor::tools {

namespace {

// The database files of n pieces, named as the engine's reader looks for them.
constexpr int FIRST_DATABASE_PIECES = 2;
constexpr int LAST_DATABASE_PIECES = 7;

std::string databasefile(const std::string &folder, int pieces, const char *extension) {
    return folder + "/db" + std::to_string(pieces) + "." + extension;
}

std::string trimmed(const char *text) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Positions in the book at path, counted by the engine's own loader; -1 when it cannot use it.
int bookpositions(const std::string &path) {
    // The loader is called directly rather than through enginecommandtext, which does its own
    // muting, so it needs a mute of its own.
    muteengine();
    OpeningBook book = loadbookfile(path.c_str(), "", nullptr);
    unmuteengine();
    // The count must be taken before freebook, which runs whether or not the book loaded.
    const int positions = bookloaded(book) ? book.book_moves : -1;
    freebook(book);
    return positions;
}

std::string booktext(const EngineLibrary &engine) {
    char reply[ENGINE_REPLY_SIZE];
    if (!enginecommandtext(engine, "get book", reply))
        return "book unknown (the engine does not say)";
    if (trimmed(reply) == "0")
        return "book off (set book 0)";
    const std::string path = enginebookpath(engine);
    const int positions = path.empty() ? -1 : bookpositions(path);
    if (positions < 0)
        return "no book (quor setup puts one in place)";
    return "book " + path + " (" + std::to_string(positions) + " positions)";
}

std::string databasetext(const EngineLibrary &engine) {
    char reply[ENGINE_REPLY_SIZE];
    if (!enginecommandtext(engine, "get dbpath", reply))
        return "databases unknown (the engine does not say)";
    const std::string folder = trimmed(reply);
    if (folder.empty())
        return "no databases (no database folder set; quor setup builds them)";
    const int pieces = databasepieces(folder);
    if (pieces == 0)
        return "no databases in " + folder;
    // A lone two-piece set reads "2" rather than "2 to 2".
    const std::string range = pieces == FIRST_DATABASE_PIECES ? "2" : "2 to " + std::to_string(pieces);
    return "databases of " + range + " pieces in " + folder;
}

} // namespace

int databasepieces(const std::string &folder) {
    int largest = 0;
    for (int n = FIRST_DATABASE_PIECES; n <= LAST_DATABASE_PIECES; n++) {
        // A set counts only with both its files, and the first gap ends the search: with sets 2, 3
        // and 5 in the folder the result is 3.
        if (!isreadable(databasefile(folder, n, "idx")) || !isreadable(databasefile(folder, n, "cpr")))
            break;
        largest = n;
    }
    return largest;
}

std::string enginebookpath(const EngineLibrary &engine) {
    const std::string folder = enginefolder(engine);
    const std::string path = folder.empty() ? ENGINE_BOOK_FILE : folder + "/" + ENGINE_BOOK_FILE;
    return isreadable(path) ? path : "";
}

std::string enginefilestext(const EngineLibrary &engine) {
    return booktext(engine) + ", " + databasetext(engine);
}

} // namespace quor::tools
