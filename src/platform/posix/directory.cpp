/*
 * Wraps the POSIX working-directory calls and errno in plain return values.
 */
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"

namespace quor {

int getworkingdir(char *buffer, int size) {
    if (size <= 0)
        return 0;
    if (getcwd(buffer, static_cast<size_t>(size)) == nullptr) {
        // A failed getcwd leaves the contents undefined, so make it an empty string.
        buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(strlen(buffer));
}

bool setworkingdir(const char *path) {
    return chdir(path) == 0;
}

int lasterror() {
    // Later library calls may overwrite errno, so read it right after a failure.
    return errno;
}

} // namespace quor
