// Bringing the engine up and down: instance numbers, the log, initialisation and release.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"
#include "db/database.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "interface/engine.h"
#include "interface/hosttexts.h"
#include "platform/platform.h"

namespace quor {

EngineSettings settings;
EngineState engine;

namespace {

// Instance numbers that this process holds; kept open so the numbers stay claimed until
// the process ends.
struct InstanceClaims {
    NamedObject objects[MAX_INSTANCES];
    int count;
};
InstanceClaims claims;
bool eval_tables_built = false;

// Claims the lowest free instance number: each engine running at once writes its own log.
// When the named objects cannot be made at all, or all are taken, the engine runs as
// instance 0 (no suffix).
void claiminstance() {
    engine.instance_suffix[0] = 0;
    for (int i = 0; i < MAX_INSTANCES; i++) {
        char name[32];
        snprintf(name, sizeof name, "%s_sem%d", ENGINE_NAME, i);
        NamedObject object;
        bool existed = false;
        if (!namedobjectcreate(name, object, existed))
            return;
        if (!existed) {
            if (claims.count < MAX_INSTANCES)
                claims.objects[claims.count++] = object;
            if (i > 0)
                settext(engine.instance_suffix, INSTANCE_SUFFIX_SIZE, "[%d]", i);
            return;
        }
        namedobjectclose(object);
    }
}

// The log path: <documents>/Veltmark/Quor/quorlog<suffix>.txt. The folders are never
// created: a user who wants a log makes them.
void buildlogpath() {
    char folder[LOG_PATH_SIZE];
    if (!documentsfolder(folder, sizeof folder))
        return;
    char path[2 * LOG_PATH_SIZE];
    const int n = snprintf(path, sizeof path, "%s%cVeltmark%cQuor%cquorlog%s.txt", folder, PATH_SEPARATOR,
                           PATH_SEPARATOR, PATH_SEPARATOR, engine.instance_suffix);
    if (n > 0 && n < LOG_PATH_SIZE)
        memcpy(engine.log_path, path, static_cast<size_t>(n) + 1);
}

// The transposition table of engine.hash_entries entries. When memory is short the count is
// halved until an allocation succeeds, as the hashsize command does: a smaller table plays
// worse, while ending the host's process would lose the user's game.
bool allocatetable(char *status, EngineLog *log) {
    struct Logged final : HashAttempts {
        explicit Logged(EngineLog *to) : log(to) {}
        void result(uint32_t entries, bool allocated) override {
            if (allocated)
                logformat(log, LOG_TABLE_ALLOCATED, static_cast<ptrdiff_t>(hashtablebytes(entries)));
            else
                logformat(log, LOG_TABLE_FAILED, hashtablebytes(entries));
        }
        EngineLog *log;
    } logged(log);
    const uint32_t entries = hashallocate(engine.hash_entries, &logged);
    if (entries != 0) {
        if (entries != engine.hash_entries)
            settext(status, REPLY_SIZE, STATUS_TABLE_REDUCED, entries);
        return true;
    }
    logline(log, TABLE_NO_MEMORY);
    copytext(status, REPLY_SIZE, TABLE_NO_MEMORY);
    return false;
}

} // namespace

EngineLog *openlog(int fresh) {
    closelog(&engine.log);
    if (engine.log_path[0] == 0)
        buildlogpath();
    if (engine.log_path[0] == 0)
        return nullptr;
    FILE *file = fopen(engine.log_path, fresh ? "w" : "a");
    if (file == nullptr && !fresh)
        file = fopen(engine.log_path, "w");
    if (file == nullptr)
        return nullptr;
    engine.log.file = file;
    return &engine.log;
}

void ensureevaltables() {
    if (!eval_tables_built)
        initeval();
    eval_tables_built = true;
}

int initengine(char *status) {
    char scratch[REPLY_SIZE];
    if (status == nullptr)
        status = scratch;
    status[0] = 0;

    // The instance number names the log of this engine.
    claiminstance();

    // The working directory, which the database initialisation may change. It is
    // held as well as read, so that it is restored even when its path is longer than the
    // text the log shows.
    SavedDirectory saved;
    const bool held = savedirectory(saved);
    char directory[512];
    const int characters = getworkingdir(directory, sizeof directory);
    EngineLog *log = openlog(1);
    diagnostic(CONSOLE_INIT_DIRECTORY, directory);
    flushdiagnostics();
    logline(log, LOG_WORKING_DIRECTORY);
    logline(log, directory);
    char line[128];
    snprintf(line, sizeof line, LOG_DIRECTORY_LENGTH, characters);
    logline(log, line);

    // The endgame databases.
    copytext(status, REPLY_SIZE, STATUS_INIT_DATABASE);
    dbinit(settings.dbpath, settings.dbmbytes, status, log);
    if (held)
        restoredirectory(saved);
    else if (characters > 0)
        setworkingdir(directory);

    // The book, found below the working directory. A repeated initialisation reads
    // it again; the earlier copy is given back rather than lost.
    copytext(status, REPLY_SIZE, STATUS_LOADING_BOOK);
    freebook(engine.book);
    engine.book = loadbook(log);

    // The transposition table.
    copytext(status, REPLY_SIZE, STATUS_ALLOCATING_TABLE);
    if (!allocatetable(status, log)) {
        closelog(log);
        return 0;
    }

    // Hash keys and evaluation tables; the engine is ready.
    installhashkeys();
    initeval();
    eval_tables_built = true;
    engine.engine_ready = true;
    logline(log, LOG_INIT_DONE);
    closelog(log);
    return 1;
}

int releaseengine() {
    dbrelease();
    return 1;
}

void unloadengine() {
    releaseengine();
    closelog(&engine.log);
    hashrelease();
    freebook(engine.book);
    // The numbers die with the library's state: a host that loads the engine again, or loads
    // many copies in turn, neither keeps old numbers claimed nor runs out of descriptors.
    for (int i = 0; i < claims.count; i++)
        namedobjectclose(claims.objects[i]);
    claims.count = 0;
}

} // namespace quor
