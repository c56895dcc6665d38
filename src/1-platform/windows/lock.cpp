/*
 * Builds each lock as a critical section inside the PlatformLock's own storage, so lockinit must
 * run before lockenter or lockleave.
 */
#include <new>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage));
static_assert(alignof(CRITICAL_SECTION) <= alignof(PlatformLock));

static CRITICAL_SECTION *sectionof(PlatformLock &lock) {
    // The section was made by placement new in raw storage, so launder is needed to reach it
    // through that address.
    return std::launder(reinterpret_cast<CRITICAL_SECTION *>(lock.storage));
}

void lockinit(PlatformLock &lock) {
    CRITICAL_SECTION *section = new (lock.storage) CRITICAL_SECTION;
    InitializeCriticalSection(section);
}

void lockenter(PlatformLock &lock) {
    EnterCriticalSection(sectionof(lock));
}

void lockleave(PlatformLock &lock) {
    LeaveCriticalSection(sectionof(lock));
}

} // namespace quor
