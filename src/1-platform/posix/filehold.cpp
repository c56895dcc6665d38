#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace quor {

// The lock goes with the open file, so it ends when the writer closes it or dies. The name is
// checked after locking: a cleaner may have removed the new file between its creation and the
// lock, and the writer would then write a file nobody can find.
bool holdfile(FILE *file, const char *path) {
    const int fd = fileno(file);
    struct stat open_file, named;
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &open_file) == 0 &&
           stat(path, &named) == 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool removeunheld(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path) == 0;
    close(fd);
    return removed;
}

} // namespace quor
