// The transposition table: buckets of four 8-byte entries, replaced by depth and age.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/context.h"

namespace quor {

struct HashEntry {
    uint32_t lock; // 0: empty slot
    uint32_t info; // move 0-4, value 5-16, side 17, PV mark 18, depth 19-27, bound 28-29, age 30-31
};
static_assert(sizeof(HashEntry) == 8);

constexpr uint32_t DEFAULT_HASH_ENTRIES = 1u << 24;

struct TranspositionTable {
    HashEntry *entries;    // hash_entries + 4 slots
    uint32_t hash_entries;
    size_t bytes;          // size of the allocation behind entries
};
extern TranspositionTable transposition_table;

// (Re)allocates the table with the given number of entries, halving the count until the
// allocation succeeds (never below the minimum). Returns the count in force, 0 on failure.
uint32_t hashallocate(uint32_t entries);

HashEntry *hashprobe(uint32_t key, uint32_t lock, int side);
void hashstore(SearchContext &ctx, const Position &position, int value, int gamma, int depth,
               const Move &best, int index);
void hashclear();

} // namespace quor
