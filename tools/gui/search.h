// The engine behind the board page: one loaded library, one search at a time on a worker
// thread of its own, and a watcher thread that passes the engine's latest search line on while
// it thinks and keeps a stop request raised until the engine has seen it.
//
// The interface forbids two calls into the engine at once, so text commands go through here
// too and are refused while a search runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine_library.h"

namespace quor::tools {

enum SearchTask {
    TASK_NONE,
    TASK_MOVE,     // the engine plays a move in the game
    TASK_ANALYSIS, // the shown position until stopped
    TASK_SCORES,   // every move of the shown position scored, until stopped
};

const char *taskname(SearchTask task);

// Long enough to mean "until stopped": the engine's deepening ends by itself only at its
// deepest iteration or on a decisive value.
constexpr double UNTIL_STOPPED_SECONDS = 1e6;

// Each search is known by the number start gave it.
struct SearchCallbacks {
    // The engine's search line changed (called on the watcher thread, possibly just after
    // the search has ended).
    std::function<void(unsigned job, SearchTask, const Position &, const std::string &line)> progress;
    // The search ended (called on the worker thread). The engine is idle already, so the next
    // search may start from here; the host must start none before it has taken this result.
    std::function<void(unsigned job, SearchTask, const Position &, const EngineMove &)> finished;
};

class EngineSearch {
public:
    EngineSearch(const EngineLibrary &engine, SearchCallbacks callbacks);
    ~EngineSearch();
    EngineSearch(const EngineSearch &) = delete;
    EngineSearch &operator=(const EngineSearch &) = delete;

    // Starts a search of position for its side to move and returns its number; 0 (nothing
    // started) while one runs.
    unsigned start(SearchTask task, const Position &position, double seconds, int flags);
    // Asks the running search, if any, to stop at once.
    void stop();
    bool busy() const { return busy_.load(); }
    SearchTask task() const { return task_.load(); }
    // An engine text command; false (nothing sent) while a search runs.
    bool command(const std::string &text, std::string &reply, bool &handled);
    // Stops any search and ends both threads; later starts are refused.
    void shutdown();

private:
    void work();
    void watch();
    void raisestop();

    const EngineLibrary &engine_;
    SearchCallbacks callbacks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> busy_{false};
    std::atomic<SearchTask> task_{TASK_NONE};
    std::atomic<bool> stop_requested_{false};
    std::atomic<unsigned> job_{0}; // the number of the latest search
    bool pending_ = false; // a job waits for the worker
    bool closing_ = false;
    Position position_{};
    double seconds_ = 0;
    int flags_ = 0;
    int stop_flag_ = 0;
    EngineMove move_{};
    char command_reply_[ENGINE_REPLY_SIZE] = {};
    std::thread worker_;
    std::thread watcher_;
};

} // namespace quor::tools
