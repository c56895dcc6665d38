#include <cstdlib>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

// Reserved and committed in one step: the system hands out committed pages zero-filled.
void *pagealloc(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Decommitted first, then the reservation released, so the physical pages go back even if
// the release should fail.
void pagefree(void *memory, size_t bytes) {
    if (memory == nullptr)
        return;
    VirtualFree(memory, bytes, MEM_DECOMMIT);
    VirtualFree(memory, 0, MEM_RELEASE);
}

// calloc hands back zero pages for large requests without touching them. Large pages need a
// privilege most accounts lack, so the table lives in ordinary pages here.
void *largepagealloc(size_t bytes, void *&start) {
    start = std::calloc(bytes, 1);
    return start;
}

void largepagefree(void *memory, size_t) {
    std::free(memory);
}

uint64_t availablememory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

uint64_t addressablememory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailVirtual : UINT64_MAX;
}

uint64_t physicalmemory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace quor
