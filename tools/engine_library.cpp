#include "engine_library.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "hostargs.h"
#include "userdata.h"

namespace quor::tools {

static bool fits(int n, int size) { return n > 0 && n < size; }

static bool writeall(int fd, const char *data, ssize_t length) {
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
static bool privatecopy(const char *source, const char *folder, char *copy, int size, char *error,
                        int error_size) {
    if (!fits(snprintf(copy, static_cast<size_t>(size), "%s/quor-engine-XXXXXX.so", folder), size)) {
        snprintf(error, static_cast<size_t>(error_size), "temporary path too long");
        return false;
    }
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        snprintf(error, static_cast<size_t>(error_size), "cannot open %s: %s", source, strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        snprintf(error, static_cast<size_t>(error_size), "%s is not a regular file", source);
        close(in);
        return false;
    }
    const int out = mkstemps(copy, 3);
    if (out < 0) {
        snprintf(error, static_cast<size_t>(error_size), "cannot create a copy in %s: %s", folder,
                 strerror(errno));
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
        snprintf(error, static_cast<size_t>(error_size), "cannot copy %s to %s", source, folder);
        unlink(copy);
    }
    return ok;
}

static bool loadcopy(const char *path, const char *folder, EngineLibrary &engine, char *error,
                     int error_size) {
    char copy[ENGINE_PATH_SIZE];
    if (!privatecopy(path, folder, copy, sizeof copy, error, error_size))
        return false;
    // RTLD_LOCAL keeps each copy's symbols to itself; RTLD_NOW reports a library with
    // unresolved symbols here rather than in the middle of a game.
    void *handle = dlopen(copy, RTLD_NOW | RTLD_LOCAL);
    unlink(copy);
    if (handle == nullptr) {
        // The loader names the file it opened, the private copy; the user knows the original.
        const char *reason = dlerror();
        std::string text = reason != nullptr ? reason : "unknown error";
        const std::string copied = copy;
        for (size_t at = text.find(copied); at != std::string::npos; at = text.find(copied, at + strlen(path)))
            text.replace(at, copied.size(), path);
        const std::string prefix = std::string(path) + ": ";
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        snprintf(error, static_cast<size_t>(error_size), "cannot load %s: %s", path, text.c_str());
        return false;
    }
    engine.handle = handle;
    return true;
}

bool loadengine(const char *path, EngineLibrary &engine, char *error, int error_size, EngineExports needed) {
    engine = EngineLibrary{};
    error[0] = 0;
    if (!fits(snprintf(engine.path, sizeof engine.path, "%s", path), static_cast<int>(sizeof engine.path))) {
        snprintf(error, static_cast<size_t>(error_size), "library path too long");
        return false;
    }
    const char *temporary = getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] != '/')
        temporary = "/tmp";
    if (!loadcopy(path, temporary, engine, error, error_size)) {
        // A temporary folder mounted without execute permission cannot map libraries; the
        // library's own folder can, since the original was meant to be loaded from there.
        char folder[ENGINE_PATH_SIZE];
        snprintf(folder, sizeof folder, "%s", path);
        char *slash = strrchr(folder, '/');
        if (slash == nullptr)
            snprintf(folder, sizeof folder, ".");
        else if (slash == folder)
            folder[1] = 0;
        else
            *slash = 0;
        char first[ENGINE_ERROR_SIZE];
        snprintf(first, sizeof first, "%s", error);
        if (access(path, R_OK) != 0 || !loadcopy(path, folder, engine, error, error_size)) {
            snprintf(error, static_cast<size_t>(error_size), "%s", first);
            return false;
        }
    }
    engine.getmove = reinterpret_cast<GetmoveFunction>(dlsym(engine.handle, "getmove"));
    engine.enginecommand = reinterpret_cast<EnginecommandFunction>(dlsym(engine.handle, "enginecommand"));
    engine.analyze = reinterpret_cast<AnalyzeFunction>(dlsym(engine.handle, "analyze"));
    engine.bookgen = reinterpret_cast<BookgenFunction>(dlsym(engine.handle, "bookgen"));
    const bool all = needed == ENGINE_ALL_EXPORTS;
    const char *missing = engine.getmove == nullptr                ? "getmove"
                          : engine.enginecommand == nullptr        ? "enginecommand"
                          : all && engine.analyze == nullptr       ? "analyze"
                          : all && engine.bookgen == nullptr       ? "bookgen"
                                                                   : nullptr;
    if (missing != nullptr) {
        snprintf(error, static_cast<size_t>(error_size), "%s does not export %s", path, missing);
        dlclose(engine.handle);
        engine = EngineLibrary{};
        return false;
    }
    return true;
}

bool defaultenginepath(char *path, int size) {
    char executable[ENGINE_PATH_SIZE];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return false;
    executable[length] = 0;
    char *slash = strrchr(executable, '/');
    if (slash == nullptr)
        return false;
    *slash = 0;
    static const char *const CANDIDATES[] = {"/../src/libquor.so", "/libquor.so", "/../lib/libquor.so"};
    for (const char *candidate : CANDIDATES) {
        if (fits(snprintf(path, static_cast<size_t>(size), "%s%s", executable, candidate), size) &&
            access(path, R_OK) == 0)
            return true;
    }
    path[0] = 0;
    return false;
}

// Muting works on the process's file descriptor 1, because the engine writes through the
// same C library stream as the tool; the stream is flushed on both sides of the switch.
// Calls nest and may come from several threads: the first mute redirects, the last unmute
// restores.
static bool engine_output_visible = false;
static std::mutex mute_mutex;
static int mute_depth = 0;
static int saved_stdout = -1;

void engineoutput(bool visible) { engine_output_visible = visible; }

void muteengine() {
    std::lock_guard<std::mutex> lock(mute_mutex);
    if (mute_depth++ > 0)
        return;
    fflush(stdout);
    const int target = engine_output_visible ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target < 0)
        return;
    saved_stdout = dup(STDOUT_FILENO);
    if (saved_stdout >= 0 && dup2(target, STDOUT_FILENO) < 0) {
        close(saved_stdout);
        saved_stdout = -1;
    }
    close(target);
}

void unmuteengine() {
    std::lock_guard<std::mutex> lock(mute_mutex);
    if (mute_depth == 0 || --mute_depth > 0)
        return;
    if (saved_stdout < 0)
        return;
    fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    saved_stdout = -1;
}

void writeboard(const Position &position, int board[8][8]) {
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            board[x][y] = QUOR_EMPTY;
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        int code = QUOR_EMPTY;
        if (position.bm & bit)
            code = QUOR_BLACK_MAN;
        else if (position.bk & bit)
            code = QUOR_BLACK_KING;
        else if (position.wm & bit)
            code = QUOR_WHITE_MAN;
        else if (position.wk & bit)
            code = QUOR_WHITE_KING;
        board[columnof(b)][rowof(b)] = code;
    }
}

bool readboard(const int board[8][8], Position &position) {
    position.bm = position.bk = position.wm = position.wk = 0;
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        switch (board[columnof(b)][rowof(b)]) {
        case QUOR_EMPTY:
            break;
        case QUOR_BLACK_MAN:
            position.bm |= bit;
            break;
        case QUOR_BLACK_KING:
            position.bk |= bit;
            break;
        case QUOR_WHITE_MAN:
            position.wm |= bit;
            break;
        case QUOR_WHITE_KING:
            position.wk |= bit;
            break;
        default:
            return false;
        }
    }
    return true;
}

namespace {

// One watchdog thread serves every call: a thread per call would cost its start and join on
// every move, which on a loaded machine can be a whole time slice. It guards up to
// WATCHDOG_SLOTS calls at once, so engines may be driven from several threads; a call that
// finds every slot taken runs unguarded. The thread is started on first use and never
// stopped; its record is never freed, so it outlives every caller.
constexpr int WATCHDOG_SLOTS = 64;

struct WatchdogSlot {
    int *flag; // the stop flag of the call on guard, or none
    std::chrono::steady_clock::time_point deadline;
    bool fired;
};

struct Watchdog {
    std::mutex mutex;
    std::condition_variable wake;
    WatchdogSlot slots[WATCHDOG_SLOTS] = {};
};

void guard(Watchdog *watchdog) {
    std::unique_lock<std::mutex> lock(watchdog->mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (WatchdogSlot &slot : watchdog->slots) {
            if (slot.flag == nullptr)
                continue;
            if (now >= slot.deadline) {
                // The engine polls the flag while it searches; it is one aligned int, as
                // the interface promises.
                std::atomic_ref<int>(*slot.flag).store(1, std::memory_order_relaxed);
                slot.fired = true;
                slot.flag = nullptr;
            } else if (slot.deadline < next) {
                next = slot.deadline;
            }
        }
        if (next == std::chrono::steady_clock::time_point::max())
            watchdog->wake.wait(lock);
        else
            watchdog->wake.wait_until(lock, next);
    }
}

// The engine reads its book during its first getmove, from the working directory of that
// moment; every later call finds it loaded. Only that first call of each library moves the
// process into the engine's folder, so the window in which the working directory is not the
// user's stays as short as it can.
bool firstgetmove(const EngineLibrary &engine) {
    static std::mutex lock;
    static std::unordered_set<void *> started;
    std::lock_guard<std::mutex> guard(lock);
    return started.insert(engine.handle).second;
}

Watchdog &watchdog() {
    static Watchdog *const instance = [] {
        Watchdog *w = new Watchdog;
        // Ctrl-C is handled on the threads that call the engine, which own the stop flags it
        // raises; the watchdog never takes it.
        sigset_t interrupt;
        sigset_t previous;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
        std::thread(guard, w).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return w;
    }();
    return *instance;
}

} // namespace

void enginegetmove(const EngineLibrary &engine, const Position &position, double time_budget, int flags,
                   EngineMove &move) {
    int stop_flag = 0;
    enginegetmove(engine, position, time_budget, flags, move, stop_flag);
}

void enginegetmove(const EngineLibrary &engine, const Position &position, double time_budget, int flags,
                   EngineMove &move, int &stop_flag) {
    int board[8][8];
    writeboard(position, board);
    move.reply[0] = 0;
    Watchdog &dog = watchdog();
    const auto patience = std::chrono::duration<double>(WATCHDOG_FACTOR * time_budget + WATCHDOG_GRACE);
    WatchdogSlot *slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(dog.mutex);
        for (WatchdogSlot &s : dog.slots)
            if (s.flag == nullptr && !s.fired) {
                slot = &s;
                break;
            }
        if (slot != nullptr) {
            slot->flag = &stop_flag;
            slot->deadline =
                std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(patience);
        }
    }
    if (slot != nullptr)
        dog.wake.notify_one();
    muteengine();
    const auto started = std::chrono::steady_clock::now();
    watchstopflag(&stop_flag); // Ctrl-C stops the search at once
    {
        const WorkingDirectory folder(firstgetmove(engine) ? enginefolder(engine) : std::string());
        move.result = engine.getmove(board, position.side, time_budget, move.reply, &stop_flag, flags);
    }
    unwatchstopflag(&stop_flag);
    move.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    unmuteengine();
    move.stopped = false;
    if (slot != nullptr) {
        std::lock_guard<std::mutex> lock(dog.mutex);
        move.stopped = slot->fired;
        slot->flag = nullptr;
        slot->fired = false;
    }
    move.reply[ENGINE_REPLY_SIZE - 1] = 0;
    move.readable = readboard(board, move.after);
    move.after.side = position.side ^ SIDE_FLIP;
}

bool enginecommandtext(const EngineLibrary &engine, const char *command, char *reply) {
    reply[0] = 0;
    muteengine();
    const int handled = engine.enginecommand(command, reply);
    unmuteengine();
    reply[ENGINE_REPLY_SIZE - 1] = 0;
    return handled != 0;
}

} // namespace quor::tools
