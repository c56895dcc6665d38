#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

// MoveFileEx replaces an existing file in one step, where the C library's rename refuses to;
// write-through returns only once the move is on disk. The data is flushed first, so the new
// name never stands on a part of the file.
bool replacefile(const char *written, const char *path) {
    HANDLE file =
        CreateFileA(written, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed && MoveFileExA(written, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace quor
