#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace quor {

// Anonymous mappings are zero-filled by the kernel; pages are committed on first touch,
// which is what the engine's callers expect of committed memory.
void *pagealloc(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void pagefree(void *memory, size_t bytes) {
    if (memory != nullptr)
        munmap(memory, bytes);
}

#if defined(__linux__)
namespace {
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t mappedbytes(size_t bytes) {
    return bytes + HUGE_PAGE;
}
} // namespace

void *largepagealloc(size_t bytes, void *&start) {
    void *memory =
        mmap(nullptr, mappedbytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(memory) + HUGE_PAGE - 1) & ~(uintptr_t{HUGE_PAGE} - 1);
    start = reinterpret_cast<void *>(aligned);
    madvise(start, bytes, MADV_HUGEPAGE); // a hint: failure is harmless
    std::memset(start, 0, bytes);
    return memory;
}

void largepagefree(void *memory, size_t bytes) {
    if (memory != nullptr)
        munmap(memory, mappedbytes(bytes));
}
#else
// calloc hands back zero pages for large requests without touching them.
void *largepagealloc(size_t bytes, void *&start) {
    start = std::calloc(bytes, 1);
    return start;
}

void largepagefree(void *memory, size_t) {
    std::free(memory);
}
#endif

// What the kernel counts as available: free memory and the caches it can drop at once.
uint64_t availablememory() {
    std::ifstream info("/proc/meminfo");
    std::string key;
    uint64_t kbytes = 0;
    while (info >> key >> kbytes) {
        if (key == "MemAvailable:")
            return kbytes * 1024;
        info.ignore(256, '\n');
    }
    return 0;
}

uint64_t physicalmemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

// The 64-bit address space is far beyond any machine's memory.
uint64_t addressablememory() {
    return sizeof(void *) >= sizeof(uint64_t) ? UINT64_MAX : SIZE_MAX;
}

} // namespace quor
