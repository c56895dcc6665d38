#include "search.h"

#include <chrono>
#include <cstring>

namespace quor::tools {

namespace {

// How often the watcher looks at the engine's line: often enough to look live, rarely enough
// to cost the search nothing.
constexpr auto WATCH_INTERVAL = std::chrono::milliseconds(20);
// A line is passed on only when two reads this far apart agree, so that a line the engine is
// halfway through writing is never shown.
constexpr auto SETTLE_INTERVAL = std::chrono::milliseconds(1);
// Scoring every move, the engine writes its score line after the search of each move and
// overwrites it with the first line of the next move's search: the line lasts as long as that
// search's first test, which is short only in the shallow iterations nobody could read anyway.
// So the watcher looks this often, and a score line is taken as it is read once (the receiver
// checks that it lists every move).
constexpr auto SCORE_WATCH_INTERVAL = std::chrono::milliseconds(1);

// The engine rewrites its reply while it searches; the host reads it from another thread. The
// reads are relaxed atomic loads of single characters, stopped at the buffer's end whatever
// the engine has written.
std::string readreply(const char *reply) {
    std::string text;
    for (int i = 0; i < ENGINE_REPLY_SIZE; i++) {
        const char c = std::atomic_ref<const char>(reply[i]).load(std::memory_order_relaxed);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

} // namespace

const char *taskname(SearchTask task) {
    switch (task) {
    case TASK_NONE:
        return "none";
    case TASK_MOVE:
        return "move";
    case TASK_ANALYSIS:
        return "analysis";
    case TASK_SCORES:
        return "scores";
    }
    return "none";
}

EngineSearch::EngineSearch(const EngineLibrary &engine, SearchCallbacks callbacks)
    : engine_(engine), callbacks_(std::move(callbacks)) {
    worker_ = std::thread(&EngineSearch::work, this);
    watcher_ = std::thread(&EngineSearch::watch, this);
}

EngineSearch::~EngineSearch() { shutdown(); }

unsigned EngineSearch::start(SearchTask task, const Position &position, double seconds, int flags) {
    unsigned job = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_ || busy_.load() || pending_)
            return 0;
        pending_ = true;
        busy_.store(true);
        task_.store(task);
        stop_requested_.store(false);
        // Never 0, which means refused.
        job = job_.load() + 1 == 0 ? 1 : job_.load() + 1;
        job_.store(job);
        position_ = position;
        seconds_ = seconds;
        flags_ = flags;
    }
    wake_.notify_all();
    return job;
}

void EngineSearch::stop() {
    if (!busy_.load())
        return;
    stop_requested_.store(true);
    std::atomic_ref<int>(stop_flag_).store(1, std::memory_order_relaxed);
}

bool EngineSearch::command(const std::string &text, std::string &reply, bool &handled) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || busy_.load() || pending_)
        return false;
    handled = enginecommandtext(engine_, text.c_str(), command_reply_);
    reply = command_reply_;
    return true;
}

void EngineSearch::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    stop();
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    if (watcher_.joinable())
        watcher_.join();
}

void EngineSearch::work() {
    for (;;) {
        Position position;
        double seconds = 0;
        int flags = 0;
        SearchTask task = TASK_NONE;
        unsigned job = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || closing_; });
            if (!pending_)
                return;
            job = job_.load();
            position = position_;
            seconds = seconds_;
            flags = flags_;
            task = task_.load();
            pending_ = false;
        }
        std::atomic_ref<int>(stop_flag_).store(stop_requested_.load() ? 1 : 0, std::memory_order_relaxed);
        enginegetmove(engine_, position, seconds, flags, move_, stop_flag_);
        // The result is kept apart before the engine counts as idle: the next search, which
        // the callback may start, writes into move_.
        const EngineMove result = move_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_.store(TASK_NONE);
            busy_.store(false);
        }
        wake_.notify_all();
        if (callbacks_.finished)
            callbacks_.finished(job, task, position, result);
    }
}

// The engine clears the stop flag when its search begins; a stop asked for before that must
// survive it.
void EngineSearch::raisestop() {
    if (stop_requested_.load())
        std::atomic_ref<int>(stop_flag_).store(1, std::memory_order_relaxed);
}

void EngineSearch::watch() {
    std::string shown;
    for (;;) {
        Position position;
        unsigned job = 0;
        SearchTask task = TASK_NONE;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return busy_.load() || closing_; });
            if (closing_ && !busy_.load())
                return;
            position = position_;
            job = job_.load();
            task = task_.load();
        }
        shown.clear();
        const bool scores = task == TASK_SCORES;
        while (busy_.load() && job_.load() == job) {
            std::this_thread::sleep_for(scores ? SCORE_WATCH_INTERVAL : WATCH_INTERVAL);
            raisestop();
            std::string line = readreply(move_.reply);
            if (!scores)
                std::this_thread::sleep_for(SETTLE_INTERVAL);
            if (line.empty() || line == shown || line != readreply(move_.reply))
                continue;
            shown = line;
            if (callbacks_.progress && busy_.load() && job_.load() == job)
                callbacks_.progress(job, task, position, line);
        }
    }
}

} // namespace quor::tools
