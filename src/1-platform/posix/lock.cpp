#include <new>
#include <pthread.h>

#include "platform/platform.h"

namespace quor {

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatformLock::storage));

static pthread_mutex_t *mutexof(PlatformLock &lock) {
    return std::launder(reinterpret_cast<pthread_mutex_t *>(lock.storage));
}

void lockinit(PlatformLock &lock) {
    pthread_mutex_t *mutex = new (lock.storage) pthread_mutex_t;
    pthread_mutex_init(mutex, nullptr);
}

void lockenter(PlatformLock &lock) {
    pthread_mutex_lock(mutexof(lock));
}

void lockleave(PlatformLock &lock) {
    pthread_mutex_unlock(mutexof(lock));
}

} // namespace quor
