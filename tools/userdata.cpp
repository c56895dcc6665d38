/*
 * Finds the user's data folders and the opening book, and moves the process to where the engine
 * can read that book. An empty string means no folder throughout, so enginefolder's result can go
 * straight to WorkingDirectory, which then stays put. Nothing is cached: each call looks at the
 * disk again.
 */
#include "userdata.h"

#include "platform/platform.h"
#include "system/files.h"
#include "system/program.h"

namespace quor::tools {

namespace {

bool readable(const std::string &path) { return isreadable(path); }

} // namespace

std::string userdatafolder() {
    const std::string root = userdataroot();
    return root.empty() ? root : root + PATH_SEPARATOR + "quor";
}

std::string userdatabasefolder() {
    const std::string data = userdatafolder();
    return data.empty() ? data : data + PATH_SEPARATOR + "db";
}

std::string shippedbookpath() {
#ifdef QUOR_DATA_DIR
    const std::string tree = std::string(QUOR_DATA_DIR) + "/book/book.bin";
    if (readable(tree))
        return tree;
#endif
    const std::string executable = executablepath();
    if (executable.empty())
        return "";
    // For /opt/quor/bin/tool this gives /opt/quor/bin/../share/quor/book.bin.
    const std::string installed = parentfolder(executable) + "/../share/quor/book.bin";
    return readable(installed) ? installed : "";
}

std::string enginefolder() {
    // The path is relative, so the answer changes once a WorkingDirectory has moved the process.
    if (readable(ENGINE_BOOK_FILE))
        return "";
    const std::string data = userdatafolder();
    if (!data.empty() && readable(data + "/" + ENGINE_BOOK_FILE))
        return data;
    return "";
}

std::string enginefolder(const EngineLibrary &engine) {
    std::string folder = enginefolder();
    char dbpath[ENGINE_REPLY_SIZE];
    // A relative dbpath such as db would resolve below the data folder after the move; a failed
    // query or empty reply keeps the folder.
    if (!folder.empty() && enginecommandtext(engine, "get dbpath", dbpath) && dbpath[0] != 0 && !isabsolutepath(dbpath))
        folder.clear();
    return folder;
}

WorkingDirectory::WorkingDirectory(const std::string &folder) {
    if (folder.empty())
        return;
    SavedDirectory saved{};
    if (!savedirectory(saved))
        return;
    if (!setworkingdir(folder.c_str())) {
        restoredirectory(saved);
        return;
    }
    // Set only after the move succeeded, so the destructor restores nothing otherwise.
    previous_ = saved;
    moved_ = true;
}

WorkingDirectory::~WorkingDirectory() {
    if (moved_)
        restoredirectory(previous_);
}

} // namespace quor::tools
