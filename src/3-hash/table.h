// The transposition table: buckets of four 8-byte entries, replaced by depth and age.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "board/position.h"

namespace quor {

struct HashEntry {
    uint32_t lock; // 0: empty slot
    uint32_t info; // move 0-4, value 5-16, side 17, PV mark 18, depth 19-27, bound 28-29, age 30-31
};
static_assert(sizeof(HashEntry) == 8);

// The fields of info. The layout is fixed: stored move indices and values must read back the
// same in every build.
constexpr int HASH_MOVE_SHIFT = 0;
constexpr uint32_t HASH_MOVE_MASK = 0x1Fu;
constexpr int HASH_VALUE_SHIFT = 5;
constexpr uint32_t HASH_VALUE_MASK = 0xFFFu;
constexpr uint32_t HASH_SIDE_BIT = 1u << 17; // set: Black to move
constexpr uint32_t HASH_PV_BIT = 1u << 18;
constexpr int HASH_DEPTH_SHIFT = 19;
constexpr uint32_t HASH_DEPTH_MASK = 0x1FFu;
constexpr int HASH_BOUND_SHIFT = 28;
constexpr uint32_t HASH_UPPER_BIT = 1u << 28; // set: upper bound (fail-low); clear: lower bound
constexpr uint32_t HASH_BOUND_BITS = 3u << 28;
constexpr int HASH_AGE_SHIFT = 30;
constexpr uint32_t HASH_AGE_MASK = 3u;

// The fields tile the word exactly, without overlap.
static_assert(((HASH_MOVE_MASK << HASH_MOVE_SHIFT) ^ (HASH_VALUE_MASK << HASH_VALUE_SHIFT) ^ HASH_SIDE_BIT ^
               HASH_PV_BIT ^ (HASH_DEPTH_MASK << HASH_DEPTH_SHIFT) ^ HASH_BOUND_BITS ^
               (HASH_AGE_MASK << HASH_AGE_SHIFT)) == 0xFFFFFFFFu);
static_assert(std::popcount(HASH_MOVE_MASK) + std::popcount(HASH_VALUE_MASK) + 2 +
                  std::popcount(HASH_DEPTH_MASK) + std::popcount(HASH_BOUND_BITS) +
                  std::popcount(HASH_AGE_MASK) ==
              32);
static_assert(HASH_BOUND_SHIFT + 2 == HASH_AGE_SHIFT && HASH_UPPER_BIT == 1u << HASH_BOUND_SHIFT);

constexpr int HASH_BUCKET = 4;               // slots per bucket
constexpr int HASH_EXTRA_SLOTS = 4;          // keep the last bucket inside the array
constexpr size_t HASH_ALLOCATION_SLACK = 64; // room to align the slots to a cache line
constexpr uint32_t HASH_MIN_ENTRIES = 4;     // hashallocate never halves below this
constexpr uint32_t DEFAULT_HASH_ENTRIES = 1u << 24;
constexpr uint32_t HASH_ENTRIES_PER_MBYTE = (1u << 20) / sizeof(HashEntry);

inline int entrymove(const HashEntry &e) {
    return static_cast<int>((e.info >> HASH_MOVE_SHIFT) & HASH_MOVE_MASK);
}
// 12-bit two's complement.
inline int entryvalue(const HashEntry &e) {
    const int raw = static_cast<int>((e.info >> HASH_VALUE_SHIFT) & HASH_VALUE_MASK);
    return raw >= 2048 ? raw - 4096 : raw;
}
inline int entryside(const HashEntry &e) {
    return (e.info & HASH_SIDE_BIT) ? BLACK : WHITE;
}
inline bool entrypv(const HashEntry &e) {
    return (e.info & HASH_PV_BIT) != 0;
}
inline int entrydepth(const HashEntry &e) {
    return static_cast<int>((e.info >> HASH_DEPTH_SHIFT) & HASH_DEPTH_MASK);
}
inline bool entryupper(const HashEntry &e) {
    return (e.info & HASH_BOUND_BITS) != 0;
}
inline int entryage(const HashEntry &e) {
    return static_cast<int>(e.info >> HASH_AGE_SHIFT);
}

struct TranspositionTable {
    HashEntry *entries;    // hash_entries + 4 slots, aligned to 64 bytes inside memory
    uint32_t hash_entries; // 0 when no table is allocated: probes find nothing, stores are dropped
    size_t bytes;          // size of the allocation behind entries
    void *memory;          // the allocation itself
};
extern TranspositionTable transposition_table;

// The number of bytes requested for a table of the given number of entries:
// (entries + 4) * 8 + 64.
size_t hashtablebytes(uint32_t entries);

// One attempt: releases the current table, then asks for a zero-filled table of exactly this
// many entries (at least 1). On success installs it and returns true; on failure the engine is
// left without a table (hash_entries 0) and returns false.
bool hashtryallocate(uint32_t entries);

// Told about every attempt of hashallocate, for the callers that show them.
class HashAttempts {
  public:
    virtual void trying(uint32_t /*entries*/) {}
    virtual void result(uint32_t /*entries*/, bool /*allocated*/) {}

  protected:
    ~HashAttempts() = default;
};

// (Re)allocates the table with the given number of entries (raised to HASH_MIN_ENTRIES),
// halving the count while memory is short, never below HASH_MIN_ENTRIES: a smaller table
// plays worse, while failing would leave the engine without one. Returns the count in force,
// 0 when not even the smallest table could be had.
uint32_t hashallocate(uint32_t entries, HashAttempts *attempts = nullptr);

// Gives the table's memory back; afterwards hash_entries is 0.
void hashrelease();

// Starts loading the position's bucket into the cache, for a probe or a store soon after.
inline void hashprefetch(uint32_t key) {
    const TranspositionTable &table = transposition_table;
    if (table.hash_entries == 0)
        return;
    __builtin_prefetch(table.entries +
                       ((key & (table.hash_entries - 1)) & ~static_cast<uint32_t>(HASH_BUCKET - 1)));
}

// The slot holding this position with this side to move, or nullptr.
HashEntry *hashprobe(uint32_t key, uint32_t lock, int side);
// Where a result goes: the position's key and lock, and the age (0..3) of the search storing it.
struct HashSlotKey {
    uint32_t key;
    uint32_t lock;
    int32_t generation;
};
// Stores a search result for side to move: an upper bound when value <= gamma, else a lower
// bound. depth is not negative; index is the best move's index in generator order.
void hashstore(const HashSlotKey &at, int side, int value, int gamma, int depth, int index);
void hashclear();

} // namespace quor
