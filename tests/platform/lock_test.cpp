// The database cache's lock: it keeps a second thread out while held, lets it in once left, and
// keeps a plain counter whole when many threads take it at once (the thread sanitizer also
// checks that what one holder wrote is seen by the next).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace quor;

TEST(PlatformLock, HoldsOffAnotherThreadUntilLeft) {
    static PlatformLock lock;
    lockinit(lock);
    lockenter(lock);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lockenter(lock);
        entered = true;
        lockleave(lock);
    });
    // Long enough for the waiter to spin and then give way to the system.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered.load()) << "a second thread entered a held lock";
    lockleave(lock);
    other.join();
    EXPECT_TRUE(entered.load());
    // Left by the other thread: this one takes it again at once.
    lockenter(lock);
    lockleave(lock);
}

TEST(PlatformLock, OneHolderAtATimeUnderContention) {
    static PlatformLock lock;
    lockinit(lock);
    // More threads than most machines have processors, so that some wait while a holder is
    // set aside by the system.
    const int threads = static_cast<int>(std::max(4u, 2 * std::thread::hardware_concurrency()));
    constexpr int ROUNDS = 20000;
    long counter = 0; // plain: only the lock keeps it whole
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&] {
            for (int i = 0; i < ROUNDS; i++) {
                lockenter(lock);
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
                    overlaps.fetch_add(1, std::memory_order_relaxed);
                counter = counter + 1;
                inside.fetch_sub(1, std::memory_order_relaxed);
                lockleave(lock);
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, static_cast<long>(threads) * ROUNDS);
}

} // namespace
