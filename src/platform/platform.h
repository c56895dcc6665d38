// The operating-system services the engine needs, behind a few plain functions. Each
// platform has its own implementation folder; nothing above this layer knows which one
// it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor {

// Path separator used wherever the engine builds a file name.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// Milliseconds from a monotonic clock; only differences are meaningful.
double clockms();

// Working directory. getworkingdir returns the number of characters written (0 on failure);
// the text is always terminated within size.
int getworkingdir(char *buffer, int size);
bool setworkingdir(const char *path);

// Committed, zero-filled, read-write memory in whole pages; nullptr on failure.
void *pagealloc(size_t bytes);
void pagefree(void *memory, size_t bytes);

// The last error code of the operating system, for log lines.
int lasterror();

// One lock, for the database block cache.
struct PlatformLock {
    alignas(64) unsigned char storage[64];
};
void lockinit(PlatformLock &lock);
void lockenter(PlatformLock &lock);
void lockleave(PlatformLock &lock);

} // namespace quor
