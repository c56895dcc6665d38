// Engine libraries on POSIX systems: dlopen of a copy made with mkstemps, removed from the file
// system as soon as it is mapped.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/files.h"
#include "system/library.h"

namespace quor::tools {

const char *const ENGINE_LIBRARY_FILE = "libquor.so";

namespace {

constexpr int PATH_SIZE = 4096;

bool writeall(int fd, const char *data, ssize_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= written;
    }
    return true;
}

// Copies source into a new file in folder, created with an unguessable name that nobody
// else can have opened (mkstemps opens it exclusively, mode 0600). Returns the copy's path.
bool privatecopy(const char *source, const char *folder, std::string &copy, std::string &error) {
    char name[PATH_SIZE];
    const int length = snprintf(name, sizeof name, "%s/quor-engine-XXXXXX.so", folder);
    if (length <= 0 || length >= PATH_SIZE) {
        error = "temporary path too long";
        return false;
    }
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::string("cannot open ") + source + ": " + strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string(source) + " is not a regular file";
        close(in);
        return false;
    }
    const int out = mkstemps(name, 3);
    if (out < 0) {
        error = std::string("cannot create a copy in ") + folder + ": " + strerror(errno);
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!writeall(out, buffer, got)) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0)
        ok = false;
    if (!ok) {
        error = std::string("cannot copy ") + source + " to " + folder;
        unlink(name);
    }
    copy = name;
    return ok;
}

void *loadcopy(const char *path, const char *folder, std::string &error) {
    std::string copy;
    if (!privatecopy(path, folder, copy, error))
        return nullptr;
    // RTLD_LOCAL keeps each copy's symbols to itself; RTLD_NOW reports a library with
    // unresolved symbols here rather than in the middle of a game.
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    unlink(copy.c_str());
    if (handle == nullptr) {
        // The loader names the file it opened, the private copy; the user knows the original.
        const char *reason = dlerror();
        std::string text = reason != nullptr ? reason : "unknown error";
        for (size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + strlen(path)))
            text.replace(at, copy.size(), path);
        const std::string prefix = std::string(path) + ": ";
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        error = std::string("cannot load ") + path + ": " + text;
    }
    return handle;
}

} // namespace

void *loadprivatecopy(const char *path, std::string &error) {
    const char *temporary = getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] != '/')
        temporary = "/tmp";
    if (void *handle = loadcopy(path, temporary, error); handle != nullptr)
        return handle;
    // A temporary folder mounted without execute permission cannot map libraries; the
    // library's own folder can, since the original was meant to be loaded from there.
    const std::string folder = parentfolder(path);
    const std::string first = error;
    void *handle = access(path, R_OK) == 0 ? loadcopy(path, folder.c_str(), error) : nullptr;
    if (handle == nullptr)
        error = first;
    return handle;
}

void *libraryfunction(void *handle, const char *name) { return dlsym(handle, name); }

void unloadlibrary(void *handle) { dlclose(handle); }

} // namespace quor::tools
