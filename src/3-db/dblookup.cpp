// The block cache, its preload, and the lookup that finds a position's result in the
// compressed blocks.
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"
#include "db/dbstate.h"
#include "db/dbtexts.h"

namespace quor {

namespace {

void unlink(DatabaseState &db, int32_t s) {
    LruEntry &e = db.lru[s];
    if (e.prev >= 0)
        db.lru[e.prev].next = e.next;
    else
        db.lru_head = e.next;
    if (e.next >= 0)
        db.lru[e.next].prev = e.prev;
    else
        db.lru_tail = e.prev;
}

void pushfront(DatabaseState &db, int32_t s) {
    db.lru[s].prev = -1;
    db.lru[s].next = db.lru_head;
    if (db.lru_head >= 0)
        db.lru[db.lru_head].prev = s;
    db.lru_head = s;
    if (db.lru_tail < 0)
        db.lru_tail = s;
}

// Makes slot s the most recently used; a hit on the tail makes its predecessor the tail.
void touch(DatabaseState &db, int32_t s) {
    if (s == db.lru_head)
        return;
    unlink(db, s);
    pushfront(db, s);
}

// A slot given a new block counts its restart points at its first lookup.
void forgetrestarts(DatabaseState &db, int32_t s) {
    if (db.restarts != nullptr)
        db.restarts[static_cast<size_t>(s) * RESTART_ROW] = RESTARTS_UNBUILT;
}

// Slot s holds no block any more; its place in the recently-used list stays.
void emptyslot(DatabaseState &db, int32_t s) {
    db.lru[s].owner = NO_BLOCK;
    db.slot_bytes[s] = 0;
    forgetrestarts(db, s);
}

// The stored value of index x of the slice from the block in slot s.
int decodeslot(DatabaseState &db, int32_t s, const DbSlice &slice, int32_t lo, uint32_t x) {
    const unsigned char *block = db.block_cache + static_cast<size_t>(s) * DB_BLOCK_SIZE;
    const int valid = db.slot_bytes[s];
    if (db.restarts == nullptr)
        return dbdecode(block, valid, slice, lo, x);
    uint32_t *restarts = db.restarts + static_cast<size_t>(s) * RESTART_ROW;
    if (restarts[0] == RESTARTS_UNBUILT) {
        dbrestarts(block, valid, restarts);
        restarts[LEAD_SLICE] = NO_LEAD;
    }
    const int first = lo == 0 ? slice.start_byte : 0;
    const bool lead_in = first != 0 && first < valid;
    const uint32_t number = static_cast<uint32_t>(&slice - db.slice_table);
    if (lead_in && restarts[LEAD_SLICE] != number) {
        restarts[LEAD_SLICE] = number;
        restarts[LEAD_POSITIONS] = dbleadin(block, restarts, first);
    }
    return dbdecodewith(block, valid, restarts, slice, lo, x, lead_in ? restarts[LEAD_POSITIONS] : 0);
}

// Reads block lo of a slice into the least recently used slot. Returns the slot, or NO_SLOT
// when nothing could be read (the block stays uncached, so a later lookup tries again).
int32_t loadblock(DatabaseState &db, const DbSlice &slice, int32_t lo, int32_t g) {
    int32_t s = db.lru_tail;
    if (db.lru[s].owner != NO_BLOCK)
        db.block_pointers[db.lru[s].owner] = NO_SLOT;
    touch(db, s);
    db.lru[s].owner = g;
    db.block_pointers[g] = s;

    FILE *file = db.data_files[slice.file_number];
    long offset = static_cast<long>(slice.first_block + lo) * DB_BLOCK_SIZE;
    size_t got = 0;
    if (fseek(file, offset, SEEK_SET) == 0)
        got = fread(db.block_cache + static_cast<size_t>(s) * DB_BLOCK_SIZE, 1, DB_BLOCK_SIZE, file);
    if (got == 0) {
        clearerr(file);
        db.lru[s].owner = NO_BLOCK;
        db.block_pointers[g] = NO_SLOT;
        db.slot_bytes[s] = 0;
        diagnostic(DBCONSOLE_READ_FAILED, slice.first_block + lo, slice.file_number);
        return NO_SLOT;
    }
    // A short read is the file's last block: the rest of the slot is never decoded.
    db.slot_bytes[s] = static_cast<uint16_t>(got);
    forgetrestarts(db, s);
    return s;
}

// Reads the blocks of one data file into the slots numbered by their global block numbers.
// Returns false once the cache is full.
bool preloadfile(DatabaseState &db, int f, char *status, bool every_block) {
    char path[DB_PATH_SIZE];
    if (!dbfilename(path, sizeof path, db.folder, f, "cpr"))
        return true;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return true;
    const int32_t limit = db.sizes.cache_blocks < db.sizes.block_pointer_count ? db.sizes.cache_blocks
                                                                               : db.sizes.block_pointer_count;
    bool full = false;
    // Only the blocks the index describes belong to this file's numbers; a longer file must
    // not fill the slots of the next one.
    for (int32_t k = 0; k < db.file_index_blocks[f]; k++) {
        int32_t g = db.file_base[f] + k;
        if (g >= limit) {
            full = true;
            break;
        }
        size_t got = fread(db.block_cache + static_cast<size_t>(g) * DB_BLOCK_SIZE, 1, DB_BLOCK_SIZE, file);
        if (got == 0)
            break;
        db.block_pointers[g] = g;
        db.lru[g].owner = g;
        db.slot_bytes[g] = static_cast<uint16_t>(got);
        forgetrestarts(db, g);
        if (every_block || g % 1024 == 0) {
            if (status != nullptr)
                snprintf(status, REPLY_SIZE, DBSTATUS_PRELOAD_BLOCK, g, path);
            if (!every_block)
                diagnostic(DBCONSOLE_READING_BLOCK, g);
        }
        if (got < DB_BLOCK_SIZE)
            break;
    }
    fclose(file);
    return !full;
}

} // namespace

void dbpreload(char *status) {
    DatabaseState &db = database_state;
    const int32_t slots = db.sizes.cache_blocks;
    for (int32_t i = 0; i < slots; i++)
        db.lru[i].owner = NO_BLOCK;

    bool room = true;
    for (int n = PLAIN_SET_FIRST; room && n <= PLAIN_SET_LAST; n++) {
        int f = n - PLAIN_SET_FIRST;
        char path[DB_PATH_SIZE];
        FILE *probe = dbfilename(path, sizeof path, db.folder, f, "cpr") ? fopen(path, "rb") : nullptr;
        if (probe == nullptr)
            break;
        fclose(probe);
        if (db.file_base[f] < 0)
            continue;
        diagnostic(DBCONSOLE_PRELOADING_SET, n);
        room = preloadfile(db, f, status, false);
    }
    if (db.sizes.database_pieces == 8) {
        for (int f = EIGHT_PIECE_FIRST_FILE; room && f < CANDIDATE_FILES; f++) {
            char path[DB_PATH_SIZE];
            if (!dbfilename(path, sizeof path, db.folder, f, "cpr"))
                continue;
            diagnostic(DBCONSOLE_PRELOADING_FILE, path);
            if (db.file_base[f] >= 0)
                room = preloadfile(db, f, status, true);
        }
    }
    flushdiagnostics();

    for (int32_t i = 0; i < slots; i++) {
        db.lru[i].next = i + 1 < slots ? i + 1 : -1;
        db.lru[i].prev = i - 1;
    }
    db.lru_head = slots > 0 ? 0 : -1;
    db.lru_tail = slots - 1;
}

void dbdropcache() {
    DatabaseState &db = database_state;
    if (!db.loaded)
        return;
    lockenter(db.cache_lock);
    for (int32_t g = 0; g < db.sizes.block_pointer_count; g++)
        db.block_pointers[g] = NO_SLOT;
    for (int32_t s = 0; s < db.sizes.cache_blocks; s++)
        emptyslot(db, s);
    lockleave(db.cache_lock);
}

namespace {

// Where a position's result lies: a result already known without the blocks (result), or
// index x in block lo of slice, global block g, most likely near byte guess of the block.
struct BlockPlace {
    int result;
    const DbSlice *slice;
    uint32_t x;
    int32_t lo;
    int32_t g;
    uint32_t guess;
};
constexpr int IN_A_BLOCK = -1;

// Where a lookup looks: whether the set covers the position, its slice, and the block.
BlockPlace placeof(const Position &position, const MaterialCount &counts) {
    const DatabaseState &db = database_state;
    // Coverage.
    const int black = counts.bm + counts.bk, white = counts.wm + counts.wk;
    if (!db.loaded || black + white > db.sizes.database_pieces || black > db.sizes.max_side_pieces ||
        white > db.sizes.max_side_pieces)
        return {DB_NOT_COVERED, nullptr, 0, 0, 0, 0};
    if (counts.bm < 0 || counts.bk < 0 || counts.wm < 0 || counts.wk < 0 || (position.bm & BLACK_CROWN_ROW) ||
        (position.wm & WHITE_CROWN_ROW))
        return {DB_NOT_COVERED, nullptr, 0, 0, 0, 0};

    // The slice.
    const PositionIndex at = positionindex(position, counts);
    const DbSlice &slice = db.slice_table[at.slice];
    if (!slice.present || db.data_files[slice.file_number] == nullptr)
        return {DB_NOT_COVERED, nullptr, 0, 0, 0, 0};
    if (slice.value != 0)
        return {slice.value, nullptr, 0, 0, 0, 0};

    // The block that holds the index, and the byte of it where the index would lie if the
    // block's positions were spread evenly over its codes (a slice's last block, whose codes
    // may end anywhere, from its first byte).
    const int32_t lo = dbblockof(slice, at.index);
    const uint32_t first = lo == 0 ? static_cast<uint32_t>(slice.start_byte) : 0;
    uint32_t guess = first;
    if (lo + 1 < slice.start_count) {
        const uint32_t low = slice.block_starts[lo], positions = slice.block_starts[lo + 1] - low;
        guess += static_cast<uint32_t>(static_cast<uint64_t>(at.index - low) * (DB_BLOCK_SIZE - first) /
                                       positions);
    }
    return {IN_A_BLOCK, &slice, at.index, lo, slice.base_block + slice.first_block + lo, guess};
}

} // namespace

void dbdropblockof(const Position &position) {
    DatabaseState &db = database_state;
    const BlockPlace place = placeof(position, countmaterial(position));
    if (place.result != IN_A_BLOCK)
        return;
    lockenter(db.cache_lock);
    const int32_t s = db.block_pointers[place.g];
    if (s != NO_SLOT) {
        db.block_pointers[place.g] = NO_SLOT;
        emptyslot(db, s);
    }
    lockleave(db.cache_lock);
}

int dblookup(const Position &position, int cache_only, const MaterialCount &counts) {
    DatabaseState &db = database_state;
    const BlockPlace place = placeof(position, counts);
    if (place.result != IN_A_BLOCK)
        return place.result;
    const DbSlice &slice = *place.slice;
    const int32_t lo = place.lo, g = place.g;
    const uint32_t x = place.x;

    // Under the lock: the cache and the decoding.
    lockenter(db.cache_lock);
    int32_t s = db.block_pointers[g];
    if (s != NO_SLOT) {
        // The codes' line is fetched while the restart points are read, which tell where they
        // are: in a large set both come from memory, and one after the other they cost twice.
        __builtin_prefetch(db.block_cache + static_cast<size_t>(s) * DB_BLOCK_SIZE + place.guess);
        touch(db, s);
    } else if (cache_only == 1) {
        lockleave(db.cache_lock);
        return DB_UNAVAILABLE;
    } else {
        s = loadblock(db, slice, lo, g);
    }
    const int value = s == NO_SLOT ? -1 : decodeslot(db, s, slice, lo, x);
    lockleave(db.cache_lock);
    return value < 0 ? DB_NOT_COVERED : value + 1;
}

} // namespace quor
