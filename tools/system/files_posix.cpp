// Files and folders on POSIX systems.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/files.h"

namespace quor::tools {

std::string temporaryfolder() {
    const char *folder = getenv("TMPDIR");
    // A relative or empty TMPDIR counts as unset, so the result doesn't depend on the working
    // directory.
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

bool makeprivatefolder(const std::string &prefix, std::string &made, std::string &error) {
    std::string pattern = temporaryfolder() + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so pattern
    // holds the real name only after success; on failure made is left untouched.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder in " + temporaryfolder() + ": " + strerror(errno);
        return false;
    }
    made = pattern;
    return true;
}

const char *const DATA_FOLDER_TEXT = "$XDG_DATA_HOME/quor, ~/.local/share/quor";

std::string userdataroot() {
    // Relative values are to be ignored, as the base directory convention says.
    const char *data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return data;
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share";
    return "";
}

bool isreadable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// A folder must also be searchable for a file to be made in it.
bool iswritable(const std::string &path) {
    struct stat info;
    // stat follows links, so a link to a folder counts as one. A path that doesn't exist is tested
    // as a file and access fails, so a file yet to be made is not writable.
    const bool folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

bool isabsolutepath(const std::string &path) { return !path.empty() && path[0] == '/'; }

std::string lastcomponent(const std::string &path) {
    const size_t slash = path.rfind('/');
    // "/a/b.so" gives "b.so"; "/a/" gives an empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentfolder(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/x" the slash is at 0 and substr would give an empty string, hence the special case;
    // "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// LOCK_NB makes flock fail at once instead of waiting for the holder.
bool lockopenfile(FILE *file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

} // namespace quor::tools
