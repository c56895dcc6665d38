/*
 * Works out the per-user folders by trying sources in turn: an environment variable, then for some
 * a file or the password database, then a default. A variable counts only when it holds an
 * absolute path. homefolder underlies configfolder and the later steps of documentsfolder, which
 * asks the environment, then user-dirs.dirs, then Documents under home. Only makefolders and
 * runtimefolder create folders; the others return a path without checking that it exists.
 */
#include "platform/posix/userdirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace quor::posix {

bool copypath(char *buffer, int size, const char *text) {
    if (size <= 0)
        return false;
    const size_t length = strlen(text);
    // length leaves out the terminator, so equality is already too long: size 5 takes "/abc" but
    // not "/home".
    if (length >= static_cast<size_t>(size)) {
        buffer[0] = 0;
        return false;
    }
    memcpy(buffer, text, length + 1);
    return true;
}

bool joinpath(char *buffer, int size, const char *folder, const char *name) {
    if (size <= 0)
        return false;
    const int n = snprintf(buffer, static_cast<size_t>(size), "%s/%s", folder, name);
    // snprintf returns the length the whole text needs, so n >= size means it was cut: "/a" and
    // "b" give 4 and need a size of 5.
    if (n > 0 && n < size)
        return true;
    buffer[0] = 0;
    return false;
}

static bool absolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

bool homefolder(char *buffer, int size) {
    const char *home = getenv("HOME");
    // An empty or relative HOME is passed over like an unset one; an absolute one that does not
    // fit fails without asking the database.
    if (absolute(home))
        return copypath(buffer, size, home);
    char scratch[4096];
    passwd entry;
    passwd *found = nullptr;
    // A return of 0 with found still null means the user has no entry. pw_dir points into scratch,
    // so it must be copied out before returning.
    if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) != 0 || found == nullptr ||
        !absolute(found->pw_dir))
        return false;
    return copypath(buffer, size, found->pw_dir);
}

bool configfolder(char *buffer, int size) {
    const char *config = getenv("XDG_CONFIG_HOME");
    if (absolute(config))
        return copypath(buffer, size, config);
    char home[4096];
    if (!homefolder(home, sizeof home))
        return false;
    return joinpath(buffer, size, home, ".config");
}

bool makefolders(const char *path) {
    char partial[4096];
    if (!copypath(partial, sizeof partial, path))
        return false;
    // Starts after the first character so a leading slash is not cut to an empty name. "/a/b"
    // makes "/a" here and "/a/b" after the loop.
    for (char *p = partial + 1; *p != 0; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(partial, 0700) != 0 && errno != EEXIST)
            return false;
        *p = '/';
    }
    if (mkdir(partial, 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST is also reported for a plain file, so the final path still has to prove to be a
    // folder.
    struct stat info;
    return stat(partial, &info) == 0 && S_ISDIR(info.st_mode);
}

// A lock file in a folder that others can write to could be replaced or pre-created by
// them, so the folder must be ours alone and not a link to somewhere else.
static bool privatefolder(const char *path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

bool runtimefolder(char *buffer, int size) {
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (absolute(runtime)) {
        struct stat info;
        // A folder that is missing or belongs to another user falls through to the temporary one.
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid())
            return copypath(buffer, size, runtime);
    }
    const char *temporary = getenv("TMPDIR");
    if (!absolute(temporary))
        temporary = "/tmp";
    // The user id in the name keeps users who share one temporary folder apart.
    const int n =
        snprintf(buffer, static_cast<size_t>(size), "%s/quor-%u", temporary, static_cast<unsigned>(getuid()));
    if (n <= 0 || n >= size)
        return false;
    if (mkdir(buffer, 0700) != 0 && errno != EEXIST)
        return false;
    return privatefolder(buffer);
}

} // namespace quor::posix

namespace quor {

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a shell assignment whose value is
// "$HOME/..." or an absolute path, with backslash escapes.
static bool readuserdirs(char *buffer, int size) {
    char config[4096];
    // Room for the longest config, 4095 characters, plus the slash, the file name and the
    // terminator.
    char path[4200];
    if (!posix::configfolder(config, sizeof config))
        return false;
    if (!posix::joinpath(path, sizeof path, config, "user-dirs.dirs"))
        return false;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return false;
    char line[4096];
    bool found = false;
    while (!found && fgets(line, sizeof line, file) != nullptr) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        static const char NAME[] = "XDG_DOCUMENTS_DIR=\"";
        if (strncmp(p, NAME, sizeof NAME - 1) != 0)
            continue;
        p += sizeof NAME - 1;
        char value[4096];
        int length = 0;
        bool closed = false;
        while (*p != 0 && length < static_cast<int>(sizeof value) - 1) {
            if (*p == '"') {
                closed = true;
                break;
            }
            // The backslash is dropped and the next character taken as it is, so an escaped quote
            // does not end the value.
            if (*p == '\\' && p[1] != 0)
                p++;
            value[length++] = *p++;
        }
        value[length] = 0;
        if (!closed)
            continue;
        // The check on value[5] turns down names such as $HOMEDIR. For "$HOME/Docs", value + 5 is
        // "/Docs" and goes straight after the home path.
        if (strncmp(value, "$HOME", 5) == 0 && (value[5] == '/' || value[5] == 0)) {
            char home[4096];
            if (!posix::homefolder(home, sizeof home))
                break;
            const int n = snprintf(buffer, static_cast<size_t>(size), "%s%s", home, value + 5);
            found = n > 0 && n < size;
        } else if (value[0] == '/') {
            found = posix::copypath(buffer, size, value);
        }
    }
    fclose(file);
    return found;
}

// Takes the trailing separators off a folder; false when nothing is left. The root alone has
// no form without one: a value of "/" is not taken as the documents folder, and the next
// place is asked.
static bool trimfolder(char *buffer) {
    size_t length = strlen(buffer);
    while (length > 0 && buffer[length - 1] == PATH_SEPARATOR)
        buffer[--length] = 0;
    return length > 0;
}

bool documentsfolder(char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return false;
    const char *documents = getenv("XDG_DOCUMENTS_DIR");
    if (documents != nullptr && documents[0] == '/') {
        if (!posix::copypath(buffer, size, documents))
            return false;
        // A value of only separators is trimmed to nothing, and the search goes on to
        // user-dirs.dirs.
        if (trimfolder(buffer))
            return true;
    }
    if (readuserdirs(buffer, size) && trimfolder(buffer))
        return true;
    char home[4096];
    if (posix::homefolder(home, sizeof home) && posix::joinpath(buffer, size, home, "Documents") &&
        trimfolder(buffer))
        return true;
    // A failed attempt may have left text behind, so the buffer is emptied.
    buffer[0] = 0;
    return false;
}

} // namespace quor
