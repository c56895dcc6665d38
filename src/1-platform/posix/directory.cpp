/*
 * Working-directory calls over POSIX, with errno and terminal queries beside them; savedirectory
 * opens a descriptor that restoredirectory uses and closes, so a successful save needs one
 * restore.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace quor {

int getworkingdir(char *buffer, int size) {
    if (size <= 0)
        return 0;
    // getcwd fails rather than cuts when the path and its zero exceed size.
    if (getcwd(buffer, static_cast<size_t>(size)) == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(strlen(buffer));
}

bool setworkingdir(const char *path) {
    return chdir(path) == 0;
}

bool savedirectory(SavedDirectory &saved) {
    saved = {-1, nullptr};
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    saved.handle = fd;
    return true;
}

bool restoredirectory(SavedDirectory &saved) {
    if (saved.handle < 0)
        return false;
    const int fd = static_cast<int>(saved.handle);
    const bool back = fchdir(fd) == 0;
    close(fd);
    // A second restore now returns false instead of closing a descriptor number that may have been
    // reused.
    saved.handle = -1;
    return back;
}

int lasterror() {
    return errno;
}

bool isterminal(FILE *stream) {
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

} // namespace quor
