/*
 * Keeps a bounded history of ready-formatted events under one mutex and lets each page catch up
 * from its own cursor. publish and close change the state under the lock and then wake all
 * waiters; next sleeps until something newer arrives, its patience runs out or the hub closes.
 */
#include "events.h"

namespace quor::tools {

void EventHub::publish(const std::string &name, const std::string &data) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("event: " + name + "\ndata: " + data + "\n\n");
        if (events_.size() > KEPT_EVENTS) {
            events_.pop_front();
            // Moves on with the dropped event, so the remaining ones keep their numbers.
            first_++;
        }
    }
    wake_.notify_all();
}

unsigned long EventHub::latest() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first event this is 1 + 0 - 1 = 0, a cursor that has seen nothing.
    return first_ + events_.size() - 1;
}

bool EventHub::next(unsigned long &cursor, std::string &text, std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto newer = [&] { return closed_ || cursor + 1 < first_ + events_.size(); };
    wake_.wait_for(lock, patience, newer);
    text.clear();
    if (closed_)
        return false;
    // With first_ at 10, a cursor of 3 jumps to 9, and events 4 to 9 are lost to that page.
    // Without the jump, n - first_ below would wrap around.
    if (cursor + 1 < first_)
        cursor = first_ - 1; // fell behind: the oldest kept event comes next
    for (unsigned long n = cursor + 1; n < first_ + events_.size(); n++)
        text += events_[n - first_];
    cursor = first_ + events_.size() - 1;
    return true;
}

void EventHub::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
}

} // namespace quor::tools
