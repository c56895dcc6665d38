#include <sched.h>

#include "platform/platform.h"

namespace quor {

namespace {

// Looks at a held lock while spinning before the waiter gives up its processor: about as long
// as a holder keeps it, so that a short wait costs no trip through the system.
constexpr int SPINS_BEFORE_YIELD = 128;

// A hint that this thread is spinning: it lets the processor's other thread run and saves the
// mispredicted exit from the loop.
inline void spinpause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void lockinit(PlatformLock &lock) {
    lock.held.store(0, std::memory_order_relaxed);
}

void lockwait(PlatformLock &lock) {
    int spins = 0;
    for (;;) {
        // Only read while it is held, so that the waiters do not take the line from the holder.
        while (lock.held.load(std::memory_order_relaxed) != 0) {
            if (spins < SPINS_BEFORE_YIELD) {
                spins++;
                spinpause();
            } else {
                sched_yield();
            }
        }
        if (lock.held.exchange(1, std::memory_order_acquire) == 0)
            return;
    }
}

} // namespace quor
