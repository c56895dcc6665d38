// The operating-system services the engine needs, behind a few plain functions. Each
// platform has its own implementation folder; nothing above this layer knows which one
// it runs on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// The working directory held so that it can be returned to whatever the length of its path:
// a directory handle where the platform has them, the whole path otherwise.
struct SavedDirectory {
    intptr_t handle;
    void *path;
};
bool savedirectory(SavedDirectory &saved);
// Returns to the saved directory and lets it go; false when it could not be returned to.
bool restoredirectory(SavedDirectory &saved);

// Committed, zero-filled, read-write memory in whole pages; nullptr on failure.
void *pagealloc(size_t bytes);
void pagefree(void *memory, size_t bytes);

// Zero-filled memory for a large table that is probed at random, such as the transposition
// table. Where the system has huge pages the block is mapped on a huge-page boundary, the
// kernel is asked to back it with them, and every page is touched here: with ordinary pages
// nearly every probe also misses the address translation cache, and left to the search the
// first faults (each may wait for the kernel to assemble a huge page) would cost the first
// move of a game most of a short budget. Returns the allocation to give back (nullptr on
// failure); start receives the first usable byte, bytes of them.
void *largepagealloc(size_t bytes, void *&start);
void largepagefree(void *memory, size_t bytes);

// Bytes of memory the system could give now without swapping, and the machine's memory; 0
// when the system does not say.
uint64_t availablememory();
uint64_t physicalmemory();
// Bytes this process could still map in its address space: the bound a 32-bit process meets
// long before the machine's memory; the largest value where the address space sets none.
uint64_t addressablememory();

// Puts the complete, closed file written in the place of path in one step, replacing any file
// there: a reader sees the old file or the new one, never a part of either, and after a true
// return the new one survives a crash. On false written may still exist; path is untouched.
bool replacefile(const char *written, const char *path);

// A file being written holds itself until it is closed, so that another process can tell a
// file still being written from one whose writer died (an advisory lock where the system
// needs one; on Windows a file open in any process cannot be removed anyway). holdfile takes
// the hold on file, open for writing at path; false when another process holds it or path no
// longer names it. removeunheld removes path unless a process holds it; false when it was not
// removed.
bool holdfile(FILE *file, const char *path);
bool removeunheld(const char *path);

// The last error code of the operating system, for log lines.
int lasterror();

// Whether stream is an interactive terminal: progress shown in place with a carriage return
// suits a terminal only; a log file or a pipe gets one plain line per step.
bool isterminal(FILE *stream);

// One lock, for the database block cache, held for a few hundred instructions at a time. On
// Windows a critical section. Elsewhere a word taken by one atomic exchange and left by one
// store, both inline: a lookup pays one read-modify-write for the lock instead of two, each
// behind a call. A thread that finds it held spins a little, then gives up its processor
// between looks (lockwait), so that a holder the system has set aside can run on.
#ifdef _WIN32
struct PlatformLock {
    alignas(64) unsigned char storage[64];
};
void lockinit(PlatformLock &lock);
void lockenter(PlatformLock &lock);
void lockleave(PlatformLock &lock);
#else
struct PlatformLock {
    alignas(64) std::atomic<uint32_t> held{0}; // a line of its own: waiters read only this
};
void lockinit(PlatformLock &lock);
// Returns once this thread has taken a lock that was held when it tried.
void lockwait(PlatformLock &lock);
inline void lockenter(PlatformLock &lock) {
    if (lock.held.exchange(1, std::memory_order_acquire) != 0)
        lockwait(lock);
}
inline void lockleave(PlatformLock &lock) {
    lock.held.store(0, std::memory_order_release);
}
#endif

// Settings store: the current user's key "Software\\Veltmark\\Quor" with named values that
// are 32-bit numbers or strings (a registry key where the platform has one, a file
// elsewhere). A key is opened, read or written, then closed; writes are durable and atomic
// when the call returns true.
constexpr const char *SETTINGS_KEY_PATH = "Software\\Veltmark\\Quor";
struct SettingsKey {
    void *state;
};
// Opens the key, creating it when missing; created tells whether this call created it.
bool settingsopen(SettingsKey &key, bool &created);
// false when the value is missing or is not of the asked type (then value is untouched).
bool settingsreadnumber(SettingsKey &key, const char *name, int32_t &value);
bool settingsreadstring(SettingsKey &key, const char *name, char *value, int size);
bool settingswritenumber(SettingsKey &key, const char *name, int32_t value);
bool settingswritestring(SettingsKey &key, const char *name, const char *value);
void settingsclose(SettingsKey &key);

// A named object shared by all processes of the user, held until it is closed or the process
// ends (a named semaphore where the platform has them). Returns false when it cannot be
// created at all; existed tells whether it was there already, held by this or another process.
struct NamedObject {
    intptr_t handle;
};
bool namedobjectcreate(const char *name, NamedObject &object, bool &existed);
void namedobjectclose(NamedObject &object);

// The current user's documents folder, without a trailing separator; false when unknown.
bool documentsfolder(char *buffer, int size);

} // namespace quor
