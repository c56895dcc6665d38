#include "userdata.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quor::tools {

namespace {

bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

} // namespace

std::string userdatafolder() {
    // Relative values are to be ignored, as the base directory convention says.
    const char *data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/quor";
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/quor";
    return "";
}

std::string userdatabasefolder() {
    const std::string data = userdatafolder();
    return data.empty() ? data : data + "/db";
}

std::string shippedbookpath() {
#ifdef QUOR_DATA_DIR
    const std::string tree = std::string(QUOR_DATA_DIR) + "/book/book.bin";
    if (readable(tree))
        return tree;
#endif
    char executable[4096];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return "";
    std::string installed(executable, static_cast<size_t>(length));
    installed = installed.substr(0, installed.rfind('/')) + "/../share/quor/book.bin";
    return readable(installed) ? installed : "";
}

std::string enginefolder() {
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
    if (!folder.empty() && enginecommandtext(engine, "get dbpath", dbpath) && dbpath[0] != 0 && dbpath[0] != '/')
        folder.clear();
    return folder;
}

WorkingDirectory::WorkingDirectory(const std::string &folder) {
    if (folder.empty())
        return;
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ >= 0 && chdir(folder.c_str()) != 0) {
        close(previous_);
        previous_ = -1;
    }
}

WorkingDirectory::~WorkingDirectory() {
    if (previous_ < 0)
        return;
    // The folder was open all along, so going back cannot fail for want of a path.
    [[maybe_unused]] const int back = fchdir(previous_);
    close(previous_);
}

} // namespace quor::tools
