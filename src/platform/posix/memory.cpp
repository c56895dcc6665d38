#include <sys/mman.h>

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

} // namespace quor
