#include "hash/table.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace quor {

TranspositionTable transposition_table = {nullptr, 0, 0, nullptr};

namespace {

// One generation of age weighs 480 quarter plies, more than the depth of any real search, so
// age decides first and depth only among entries of the same age.
constexpr int HASH_AGE_WEIGHT = 480;

// The first slot of the position's bucket. The four extra slots behind hash_entries keep the
// last bucket inside the array even when the count is not a power of two.
inline HashEntry *bucket(uint32_t key) {
    const TranspositionTable &table = transposition_table;
    return table.entries + ((key & (table.hash_entries - 1)) & ~static_cast<uint32_t>(HASH_BUCKET - 1));
}

// Everything but the PV mark and the age, which belong to the slot rather than the result.
inline uint32_t resultbits(int value, int gamma, int depth, int side, int index) {
    uint32_t info = static_cast<uint32_t>(index) & HASH_MOVE_MASK;
    info |= (static_cast<uint32_t>(value) & HASH_VALUE_MASK) << HASH_VALUE_SHIFT;
    if (side == BLACK)
        info |= HASH_SIDE_BIT;
    info |= (static_cast<uint32_t>(depth) & HASH_DEPTH_MASK) << HASH_DEPTH_SHIFT;
    if (value <= gamma)
        info |= HASH_UPPER_BIT;
    return info;
}

// The table's memory, with room to align the slots to a cache line: the platform hands back
// huge pages where it can, already aligned far beyond that.
void *tablememory(size_t bytes, uintptr_t &aligned) {
    void *start = nullptr;
    void *memory = largepagealloc(bytes, start);
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    aligned = (address + HASH_ALLOCATION_SLACK - 1) & ~(uintptr_t{HASH_ALLOCATION_SLACK} - 1);
    return memory;
}

} // namespace

size_t hashtablebytes(uint32_t entries) {
    return (static_cast<size_t>(entries) + HASH_EXTRA_SLOTS) * sizeof(HashEntry) + HASH_ALLOCATION_SLACK;
}

void hashrelease() {
    TranspositionTable &table = transposition_table;
    if (table.memory != nullptr)
        largepagefree(table.memory, table.bytes);
    table = {nullptr, 0, 0, nullptr};
}

bool hashtryallocate(uint32_t entries) {
    hashrelease();
    if (entries == 0)
        return false;
    const size_t bytes = hashtablebytes(entries);
    uintptr_t aligned = 0;
    void *memory = tablememory(bytes, aligned);
    if (memory == nullptr)
        return false;
    TranspositionTable &table = transposition_table;
    table.memory = memory;
    table.bytes = bytes;
    table.entries = reinterpret_cast<HashEntry *>(aligned);
    table.hash_entries = entries;
    return true;
}

uint32_t hashallocate(uint32_t entries, HashAttempts *attempts) {
    if (entries < HASH_MIN_ENTRIES)
        entries = HASH_MIN_ENTRIES;
    for (;;) {
        if (attempts != nullptr)
            attempts->trying(entries);
        const bool allocated = hashtryallocate(entries);
        if (attempts != nullptr)
            attempts->result(entries, allocated);
        if (allocated)
            return entries;
        if (entries / 2 < HASH_MIN_ENTRIES)
            return 0;
        entries /= 2;
    }
}

void hashclear() {
    const TranspositionTable &table = transposition_table;
    if (table.entries != nullptr)
        std::memset(table.entries, 0,
                    (static_cast<size_t>(table.hash_entries) + HASH_EXTRA_SLOTS) * sizeof(HashEntry));
}

HashEntry *hashprobe(uint32_t key, uint32_t lock, int side) {
    if (transposition_table.hash_entries == 0)
        return nullptr;
    const uint32_t sidebit = side == BLACK ? HASH_SIDE_BIT : 0;
    HashEntry *slot = bucket(key);
    for (int i = 0; i < HASH_BUCKET; ++i, ++slot) {
        if (slot->lock == 0)
            return nullptr;
        if (slot->lock == lock && (slot->info & HASH_SIDE_BIT) == sidebit)
            return slot;
    }
    return nullptr;
}

void hashstore(const HashSlotKey &at, int side, int value, int gamma, int depth, int index) {
    assert(depth >= 0);
    if (transposition_table.hash_entries == 0)
        return;

    const uint32_t info = resultbits(value, gamma, depth, side, index);
    HashEntry *slot = bucket(at.key);
    // The same position (for either side to move) or a free slot is updated in place; it keeps
    // the PV mark and the age it had.
    for (int i = 0; i < HASH_BUCKET; ++i) {
        if (slot[i].lock == at.lock || slot[i].lock == 0) {
            slot[i].lock = at.lock;
            slot[i].info = info | (slot[i].info & (HASH_PV_BIT | (HASH_AGE_MASK << HASH_AGE_SHIFT)));
            return;
        }
    }
    // A full bucket loses its least valuable slot: old generations go first, then shallow
    // results; on equal scores the earlier slot goes.
    int victim = 0;
    int lowest = INT32_MAX;
    for (int i = 0; i < HASH_BUCKET; ++i) {
        const int age_gap = (at.generation - entryage(slot[i])) & static_cast<int>(HASH_AGE_MASK);
        const int keep = entrydepth(slot[i]) + HASH_AGE_WEIGHT * (4 - age_gap);
        if (keep < lowest) {
            lowest = keep;
            victim = i;
        }
    }
    slot[victim].lock = at.lock;
    slot[victim].info = info | ((static_cast<uint32_t>(at.generation) & HASH_AGE_MASK) << HASH_AGE_SHIFT);
}

} // namespace quor
