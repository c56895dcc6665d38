#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace quor {

namespace {

bool syncpath(const char *path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

// The data reaches the disk before the new name does, and the folder's entry after the
// rename: without the first a crash can leave the new name on an empty file, without the
// second the old file can come back.
bool replacefile(const char *written, const char *path) {
    if (!syncpath(written, O_RDONLY) || rename(written, path) != 0)
        return false;
    const char *slash = strrchr(path, '/');
    const std::string folder =
        slash == nullptr ? std::string(".") : std::string(path, slash == path ? 1 : slash - path);
    syncpath(folder.c_str(), O_RDONLY | O_DIRECTORY); // the rename has happened; this only makes it durable
    return true;
}

} // namespace quor
