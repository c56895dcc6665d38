// The settings store: the key's values in a small text file in the user's configuration
// folder, written in the shape of a registry export so a person can read and edit it:
//
//     [Software\Veltmark\Quor]
//     "Hashsize"=dword:00000200
//     "DBpath"="/srv/checkers/db"
//
// Concurrency and crashes. A lock file beside the store is held (flock) from settingsopen
// to settingsclose, and the store is read afresh under that lock, so an engine that writes
// one value keeps whatever another engine wrote just before. Every write replaces the whole
// file by a complete new one (temporary file, fsync, rename, fsync of the folder): a reader
// sees the old file or the new one, never half of one.
//
// Hand edits. A line that does not parse is ignored, so a damaged value reads as missing;
// the next write leaves such lines out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/userdirs.h"

namespace quor {

namespace {

constexpr int VALUE_NAME_SIZE = 64;
constexpr int VALUE_TEXT_SIZE = 1024;
constexpr int MAX_VALUES = 32;
constexpr int PATH_SIZE = 4096;
// Another engine holds the lock only while it reads or rewrites a file of a few hundred
// bytes; waiting this long means something is wrong, and the store is then unavailable.
constexpr int LOCK_WAIT_MS = 10000;
constexpr int LOCK_POLL_MS = 5;

enum ValueType { NUMBER, TEXT };

struct StoredValue {
    char name[VALUE_NAME_SIZE];
    ValueType type;
    int32_t number;
    char text[VALUE_TEXT_SIZE];
};

struct SettingsStore {
    int lock_fd;
    char folder[PATH_SIZE];
    char path[PATH_SIZE];
    int count;
    StoredValue values[MAX_VALUES];
};

SettingsStore *storeof(SettingsKey &key) {
    return static_cast<SettingsStore *>(key.state);
}

// The key path "Software\Veltmark\Quor" lives at <config>/Veltmark/Quor: the leading
// "Software" says nothing on a platform whose configuration folder holds only settings.
bool storefolder(char *buffer, int size) {
    char config[PATH_SIZE];
    if (!posix::configfolder(config, sizeof config))
        return false;
    return posix::joinpath(buffer, size, config, "Veltmark/Quor");
}

bool lockstore(int fd) {
    for (int waited = 0; waited < LOCK_WAIT_MS; waited += LOCK_POLL_MS) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        timespec pause{0, LOCK_POLL_MS * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return false;
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text with escapes from p (which points at the opening quote) into out;
// returns the character after the closing quote, or nullptr when the text is malformed or
// longer than size - 1 characters.
const char *readquoted(const char *p, char *out, int size) {
    if (*p++ != '"')
        return nullptr;
    int length = 0;
    while (*p != '"') {
        char c = *p++;
        if (c == 0 || c == '\n')
            return nullptr;
        if (c == '\\') {
            const char e = *p++;
            switch (e) {
            case '\\':
            case '"':
                c = e;
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'x': {
                const int high = hexdigit(p[0]);
                const int low = high < 0 ? -1 : hexdigit(p[1]);
                if (low < 0 || (high == 0 && low == 0))
                    return nullptr;
                c = static_cast<char>(high * 16 + low);
                p += 2;
                break;
            }
            default:
                return nullptr;
            }
        }
        if (length >= size - 1)
            return nullptr;
        out[length++] = c;
    }
    out[length] = 0;
    return p + 1;
}

bool lineend(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    return *p == 0;
}

StoredValue *findvalue(SettingsStore &store, const char *name) {
    for (int i = 0; i < store.count; i++)
        if (strcmp(store.values[i].name, name) == 0)
            return &store.values[i];
    return nullptr;
}

// A new slot for name, or the one it has; nullptr when the store is full.
StoredValue *valueslot(SettingsStore &store, const char *name) {
    StoredValue *value = findvalue(store, name);
    if (value != nullptr)
        return value;
    if (store.count >= MAX_VALUES)
        return nullptr;
    value = &store.values[store.count++];
    memset(value, 0, sizeof *value);
    snprintf(value->name, sizeof value->name, "%s", name);
    return value;
}

void parseline(SettingsStore &store, const char *line) {
    while (*line == ' ' || *line == '\t')
        line++;
    if (*line != '"')
        return; // the key line, comments, blank or damaged lines
    StoredValue parsed{};
    const char *p = readquoted(line, parsed.name, sizeof parsed.name);
    if (p == nullptr || parsed.name[0] == 0 || *p++ != '=')
        return;
    if (strncmp(p, "dword:", 6) == 0) {
        p += 6;
        uint32_t number = 0;
        int digits = 0;
        for (int d; (d = hexdigit(*p)) >= 0; p++, digits++)
            number = number * 16 + static_cast<uint32_t>(d);
        if (digits < 1 || digits > 8 || !lineend(p))
            return;
        parsed.type = NUMBER;
        parsed.number = static_cast<int32_t>(number);
    } else {
        p = readquoted(p, parsed.text, sizeof parsed.text);
        if (p == nullptr || !lineend(p))
            return;
        parsed.type = TEXT;
    }
    StoredValue *slot = valueslot(store, parsed.name);
    if (slot != nullptr)
        *slot = parsed;
}

// Reads the store file; false when it exists but cannot be read, since a later write would
// then replace values that were never seen.
bool readstore(SettingsStore &store, bool &missing) {
    store.count = 0;
    missing = false;
    FILE *file = fopen(store.path, "r");
    if (file == nullptr) {
        missing = errno == ENOENT;
        return missing;
    }
    char line[2 * VALUE_TEXT_SIZE + 256];
    bool ok = true;
    while (fgets(line, sizeof line, file) != nullptr) {
        const size_t length = strlen(line);
        if (length > 0 && line[length - 1] != '\n' && !feof(file)) {
            // Longer than any line this store writes: skip the rest and ignore it.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        parseline(store, line);
    }
    if (ferror(file))
        ok = false;
    fclose(file);
    return ok;
}

void writequoted(FILE *file, const char *text) {
    fputc('"', file);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        switch (*p) {
        case '\\':
            fputs("\\\\", file);
            break;
        case '"':
            fputs("\\\"", file);
            break;
        case '\n':
            fputs("\\n", file);
            break;
        case '\r':
            fputs("\\r", file);
            break;
        case '\t':
            fputs("\\t", file);
            break;
        default:
            if (*p < 0x20 || *p == 0x7f)
                fprintf(file, "\\x%02x", *p);
            else
                fputc(*p, file);
        }
    }
    fputc('"', file);
}

bool writestore(const SettingsStore &store) {
    char temporary[PATH_SIZE + 16];
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", store.path) <= 0)
        return false;
    const int fd = mkstemp(temporary);
    if (fd < 0)
        return false;
    FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        unlink(temporary);
        return false;
    }
    fprintf(file, "; Quor's settings. Edit with care: a line that cannot be read is ignored.\n");
    fputc('[', file);
    fputs(SETTINGS_KEY_PATH, file);
    fputs("]\n", file);
    for (int i = 0; i < store.count; i++) {
        const StoredValue &value = store.values[i];
        writequoted(file, value.name);
        if (value.type == NUMBER) {
            fprintf(file, "=dword:%08x\n", static_cast<uint32_t>(value.number));
        } else {
            fputc('=', file);
            writequoted(file, value.text);
            fputc('\n', file);
        }
    }
    bool ok = fflush(file) == 0;
    ok = fclose(file) == 0 && ok;
    if (ok)
        ok = replacefile(temporary, store.path);
    if (!ok)
        unlink(temporary);
    return ok;
}

} // namespace

bool settingsopen(SettingsKey &key, bool &created) {
    key.state = nullptr;
    created = false;
    SettingsStore *store = new (std::nothrow) SettingsStore;
    if (store == nullptr)
        return false;
    store->lock_fd = -1;
    store->count = 0;
    char lockpath[PATH_SIZE];
    bool ok = storefolder(store->folder, sizeof store->folder) && posix::makefolders(store->folder) &&
              posix::joinpath(store->path, sizeof store->path, store->folder, "settings") &&
              posix::joinpath(lockpath, sizeof lockpath, store->folder, "settings.lock");
    if (ok) {
        store->lock_fd = open(lockpath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        ok = store->lock_fd >= 0 && lockstore(store->lock_fd);
    }
    bool missing = false;
    if (ok)
        ok = readstore(*store, missing);
    if (!ok) {
        if (store->lock_fd >= 0)
            close(store->lock_fd);
        delete store;
        return false;
    }
    // Like a registry key, the store exists from the moment it is opened.
    if (missing && !writestore(*store)) {
        close(store->lock_fd);
        delete store;
        return false;
    }
    created = missing;
    key.state = store;
    return true;
}

bool settingsreadnumber(SettingsKey &key, const char *name, int32_t &value) {
    SettingsStore *store = storeof(key);
    if (store == nullptr || name == nullptr)
        return false;
    const StoredValue *stored = findvalue(*store, name);
    if (stored == nullptr || stored->type != NUMBER)
        return false;
    value = stored->number;
    return true;
}

bool settingsreadstring(SettingsKey &key, const char *name, char *value, int size) {
    SettingsStore *store = storeof(key);
    if (store == nullptr || name == nullptr || value == nullptr || size <= 0)
        return false;
    const StoredValue *stored = findvalue(*store, name);
    if (stored == nullptr || stored->type != TEXT || strlen(stored->text) >= static_cast<size_t>(size))
        return false;
    memcpy(value, stored->text, strlen(stored->text) + 1);
    return true;
}

static bool storevalue(SettingsKey &key, const char *name, const StoredValue &value) {
    SettingsStore *store = storeof(key);
    if (store == nullptr || name == nullptr || name[0] == 0 ||
        strlen(name) >= static_cast<size_t>(VALUE_NAME_SIZE))
        return false;
    const int count = store->count;
    StoredValue *slot = valueslot(*store, name);
    if (slot == nullptr)
        return false;
    const StoredValue before = *slot;
    memcpy(slot->text, value.text, sizeof slot->text);
    slot->type = value.type;
    slot->number = value.number;
    if (writestore(*store))
        return true;
    // What is in memory must stay what is on disk.
    *slot = before;
    store->count = count;
    return false;
}

bool settingswritenumber(SettingsKey &key, const char *name, int32_t value) {
    StoredValue stored{};
    stored.type = NUMBER;
    stored.number = value;
    return storevalue(key, name, stored);
}

bool settingswritestring(SettingsKey &key, const char *name, const char *value) {
    if (value == nullptr || strlen(value) >= static_cast<size_t>(VALUE_TEXT_SIZE))
        return false;
    StoredValue stored{};
    stored.type = TEXT;
    memcpy(stored.text, value, strlen(value) + 1);
    return storevalue(key, name, stored);
}

void settingsclose(SettingsKey &key) {
    SettingsStore *store = storeof(key);
    if (store == nullptr)
        return;
    close(store->lock_fd); // releases the lock
    delete store;
    key.state = nullptr;
}

} // namespace quor
