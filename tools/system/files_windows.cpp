// Files and folders on Windows, where either separator divides a path.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <random>

#include "system/files.h"

namespace quor::tools {

namespace {

constexpr int FOLDER_ATTEMPTS = 100;
constexpr int NAME_DIGITS = 12;

bool isseparator(char c) { return c == '/' || c == '\\'; }

} // namespace

std::string temporaryfolder() {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return ".";
    std::string text(folder, length);
    while (text.size() > 3 && isseparator(text.back()))
        text.pop_back();
    return text;
}

// The folder inherits the temporary folder's permissions, which on Windows are the user's.
bool makeprivatefolder(const std::string &prefix, std::string &made, std::string &error) {
    std::random_device entropy;
    static const char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < FOLDER_ATTEMPTS; attempt++) {
        std::string name = temporaryfolder() + "\\" + prefix;
        for (int i = 0; i < NAME_DIGITS; i++)
            name += DIGITS[entropy() % (sizeof DIGITS - 1)];
        if (CreateDirectoryA(name.c_str(), nullptr)) {
            made = name;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    error = "cannot make a folder in " + temporaryfolder() + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

const char *const DATA_FOLDER_TEXT = "%LOCALAPPDATA%\\quor";

std::string userdataroot() {
    const char *data = getenv("XDG_DATA_HOME");
    if (data != nullptr && isabsolutepath(data))
        return data;
    const char *local = getenv("LOCALAPPDATA");
    return local != nullptr && isabsolutepath(local) ? local : "";
}

bool isreadable(const std::string &path) { return _access(path.c_str(), 4) == 0; }

// A folder's write permission is not what access reports on Windows: a folder counts as
// writable when it exists, and the creation of the file says the rest.
bool iswritable(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool isabsolutepath(const std::string &path) {
    if (path.size() >= 3 && path[1] == ':' && isseparator(path[2]))
        return true;
    // "\\server\share" and, for programs that hand Unix paths through, "/x" on the current drive.
    return !path.empty() && isseparator(path[0]);
}

std::string lastcomponent(const std::string &path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string parentfolder(const std::string &path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos)
        return ".";
    return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

bool lockopenfile(FILE *file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED whole{};
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

} // namespace quor::tools
