#include "engine_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "hostargs.h"
#include "system/console.h"
#include "system/files.h"
#include "system/library.h"
#include "system/program.h"
#include "userdata.h"

namespace quor::tools {

static bool fits(int n, int size) { return n > 0 && n < size; }

bool loadengine(const char *path, EngineLibrary &engine, char *error, int error_size, EngineExports needed) {
    engine = EngineLibrary{};
    error[0] = 0;
    if (!fits(snprintf(engine.path, sizeof engine.path, "%s", path), static_cast<int>(sizeof engine.path))) {
        snprintf(error, static_cast<size_t>(error_size), "library path too long");
        return false;
    }
    std::string reason;
    engine.handle = loadprivatecopy(path, reason);
    if (engine.handle == nullptr) {
        snprintf(error, static_cast<size_t>(error_size), "%s", reason.c_str());
        return false;
    }
    engine.getmove = reinterpret_cast<GetmoveFunction>(libraryfunction(engine.handle, "getmove"));
    engine.enginecommand = reinterpret_cast<EnginecommandFunction>(libraryfunction(engine.handle, "enginecommand"));
    engine.analyze = reinterpret_cast<AnalyzeFunction>(libraryfunction(engine.handle, "analyze"));
    engine.bookgen = reinterpret_cast<BookgenFunction>(libraryfunction(engine.handle, "bookgen"));
    const bool all = needed == ENGINE_ALL_EXPORTS;
    const char *missing = engine.getmove == nullptr                ? "getmove"
                          : engine.enginecommand == nullptr        ? "enginecommand"
                          : all && engine.analyze == nullptr       ? "analyze"
                          : all && engine.bookgen == nullptr       ? "bookgen"
                                                                   : nullptr;
    if (missing != nullptr) {
        snprintf(error, static_cast<size_t>(error_size), "%s does not export %s", path, missing);
        unloadlibrary(engine.handle);
        engine = EngineLibrary{};
        return false;
    }
    return true;
}

bool defaultenginepath(char *path, int size) {
    const std::string executable = executablepath();
    if (executable.empty())
        return false;
    const std::string folder = parentfolder(executable);
    static const char *const CANDIDATES[] = {"/../src/", "/", "/../lib/"};
    for (const char *candidate : CANDIDATES) {
        if (fits(snprintf(path, static_cast<size_t>(size), "%s%s%s", folder.c_str(), candidate, ENGINE_LIBRARY_FILE),
                 size) &&
            isreadable(path))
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
    saved_stdout = divertoutput(engine_output_visible);
}

void unmuteengine() {
    std::lock_guard<std::mutex> lock(mute_mutex);
    if (mute_depth == 0 || --mute_depth > 0)
        return;
    restoreoutput(saved_stdout);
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
// An engine clears its stop flag as its search starts, so a Ctrl-C that lands while the
// engine is still setting up (its first call loads its files) would be lost. A signal handler
// cannot wake the watchdog, so while it guards a call it looks this often, and once a stop is
// requested raises every guarded flag again.
constexpr auto STOP_REPEAT = std::chrono::milliseconds(20);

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
        const bool stopping = stoprequested();
        for (WatchdogSlot &slot : watchdog->slots) {
            if (slot.flag == nullptr)
                continue;
            if (stopping)
                std::atomic_ref<int>(*slot.flag).store(1, std::memory_order_relaxed);
            next = std::min(next, now + STOP_REPEAT);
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
        const InterruptsBlockedForNewThreads blocked;
        std::thread(guard, w).detach();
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
