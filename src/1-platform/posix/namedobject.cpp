// Named objects as advisory locks on files in the user's private runtime folder. The kernel
// drops a flock lock when its process ends, however it ends, so a number claimed by an engine
// that crashed is free again at once. flock locks belong to the open file description: a
// second claim of the same name, even from the same process, sees the first one's lock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/userdirs.h"

namespace quor {

bool namedobjectcreate(const char *name, NamedObject &object, bool &existed) {
    object.handle = -1;
    existed = false;
    if (name == nullptr || name[0] == 0 || strchr(name, '/') != nullptr)
        return false;
    char folder[4096];
    char file[256];
    char path[4096];
    const int n = snprintf(file, sizeof file, "%s.lock", name);
    if (n <= 0 || n >= static_cast<int>(sizeof file) || !posix::runtimefolder(folder, sizeof folder) ||
        !posix::joinpath(path, sizeof path, folder, file))
        return false;
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int status;
    do
        status = flock(fd, LOCK_EX | LOCK_NB);
    while (status != 0 && errno == EINTR);
    if (status != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd);
            return false;
        }
        existed = true;
    }
    object.handle = fd;
    return true;
}

void namedobjectclose(NamedObject &object) {
    if (object.handle >= 0)
        close(static_cast<int>(object.handle));
    object.handle = -1;
}

} // namespace quor
