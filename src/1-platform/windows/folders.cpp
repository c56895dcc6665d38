#include <cstring>
#include <io.h>
#include <new>
#include <shlobj.h>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

int getworkingdir(char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // The result is the length without the terminator when the text fits, and the room it
    // would need, terminator included, when it does not.
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    if (length == 0 || length >= static_cast<DWORD>(size)) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(length);
}

bool setworkingdir(const char *path) {
    return path != nullptr && SetCurrentDirectoryA(path) != 0;
}

// Windows has no handle to change back to: the whole path is kept, in wide characters so that
// no length or code page cuts it.
bool savedirectory(SavedDirectory &saved) {
    saved = {0, nullptr};
    const DWORD room = GetCurrentDirectoryW(0, nullptr);
    if (room == 0)
        return false;
    auto *path = new (std::nothrow) wchar_t[room];
    if (path == nullptr)
        return false;
    const DWORD length = GetCurrentDirectoryW(room, path);
    if (length == 0 || length >= room) {
        delete[] path;
        return false;
    }
    saved.path = path;
    return true;
}

bool restoredirectory(SavedDirectory &saved) {
    auto *path = static_cast<wchar_t *>(saved.path);
    if (path == nullptr)
        return false;
    const bool back = SetCurrentDirectoryW(path) != 0;
    delete[] path;
    saved.path = nullptr;
    return back;
}

int lasterror() {
    return static_cast<int>(GetLastError());
}

bool isterminal(FILE *stream) {
    return stream != nullptr && _isatty(_fileno(stream)) != 0;
}

bool documentsfolder(char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = 0;
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return false;
    size_t length = strlen(folder);
    // A folder at the top of a drive comes as "D:\"; callers add their own separator.
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        length--;
    if (length == 0 || length >= static_cast<size_t>(size))
        return false;
    memcpy(buffer, folder, length);
    buffer[length] = 0;
    return true;
}

} // namespace quor
