// Server-Sent Events for the board page: every event goes to every open page. Each page keeps
// its place in a short history of numbered events, so a slow page misses old search lines
// rather than holding the server up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace quor::tools {

class EventHub {
public:
    // Adds "event: NAME / data: DATA" for every page.
    void publish(const std::string &name, const std::string &data);
    // The events after `cursor` as one text (empty when none came within `patience`), moving
    // the cursor on; false once the hub is closed.
    bool next(unsigned long &cursor, std::string &text, std::chrono::milliseconds patience);
    // The number of the latest event: a new page starts there.
    unsigned long latest();
    // Ends every page's stream.
    void close();

private:
    static constexpr size_t KEPT_EVENTS = 256;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> events_; // events_[i] has number first_ + i
    unsigned long first_ = 1;
    bool closed_ = false;
};

} // namespace quor::tools
