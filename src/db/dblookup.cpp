// The block cache, its preload, and the lookup that decodes a position's result from the
// compressed blocks.
#include <array>
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"
#include "db/dbstate.h"
#include "db/dbtexts.h"

namespace quor {

const int32_t run_lengths[RUN_LENGTH_COUNT] = {
    5,   6,   7,    8,    9,    10,   11,   12,   13,   14,   15,   16,   17,   18,  19,
    20,  21,  22,   23,   24,   25,   26,   27,   28,   29,   30,   31,   32,   36,  40,
    44,  48,  52,   56,   60,   70,   80,   90,   100,  150,  200,  250,  300,  400, 500,
    650, 800, 1000, 1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};

namespace {

constexpr int FOUR_POSITION_SPAN = 4;

constexpr std::array<uint32_t, 256> makecodespan() {
    constexpr int32_t lengths[RUN_LENGTH_COUNT] = {
        5,   6,   7,    8,    9,    10,   11,   12,   13,   14,   15,   16,   17,   18,  19,
        20,  21,  22,   23,   24,   25,   26,   27,   28,   29,   30,   31,   32,   36,  40,
        44,  48,  52,   56,   60,   70,   80,   90,   100,  150,  200,  250,  300,  400, 500,
        650, 800, 1000, 1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};
    std::array<uint32_t, 256> span{};
    for (int c = 0; c < 256; c++)
        span[c] = c < FIRST_RUN_CODE
                      ? FOUR_POSITION_SPAN
                      : static_cast<uint32_t>(lengths[(c - FIRST_RUN_CODE) % RUN_LENGTH_COUNT]);
    return span;
}

constexpr std::array<int32_t, 256> makerunvalue() {
    std::array<int32_t, 256> value{};
    for (int c = FIRST_RUN_CODE; c < 256; c++)
        value[c] = (c - FIRST_RUN_CODE) / RUN_LENGTH_COUNT;
    return value;
}

constexpr auto CODE_SPAN = makecodespan();
constexpr auto RUN_VALUE = makerunvalue();
constexpr uint32_t POWERS_OF_3[4] = {1, 3, 9, 27};

// Code 255 is the one run code whose value (3) no position can have: such a block is damaged.
constexpr int32_t NO_VALUE = 3;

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

const uint32_t code_span[256] = {
#define Q(i) CODE_SPAN[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q64(i) Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24), Q8(i + 32), Q8(i + 40), Q8(i + 48), Q8(i + 56)
    Q64(0), Q64(64), Q64(128), Q64(192)};
const int32_t run_value[256] = {
#undef Q
#define Q(i) RUN_VALUE[i]
    Q64(0), Q64(64), Q64(128), Q64(192)};
#undef Q
#undef Q8
#undef Q64

int32_t dbblockof(const DbSlice &slice, uint32_t x) {
    int32_t lo = 0, hi = slice.start_count;
    while (hi > lo + 1) {
        int32_t mid = (lo + hi) / 2;
        if (slice.block_starts[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

int dbdecode(const unsigned char *block, int valid, const DbSlice &slice, int32_t lo, uint32_t x) {
    int first = lo == 0 ? slice.start_byte : 0;
    uint32_t low = slice.block_starts[lo];
    uint32_t p = 0;
    int at = 0;
    // Walk from whichever end of the block lies nearer to x. Only a full block, one that
    // another block of the slice follows, can be walked from its end.
    if (lo + 1 < slice.start_count && slice.block_starts[lo + 1] - x < x - low) {
        if (valid < DB_BLOCK_SIZE)
            return -1;
        p = slice.block_starts[lo + 1];
        for (at = DB_BLOCK_SIZE - 1;; at--) {
            if (at < first || code_span[block[at]] > p)
                return -1;
            p -= code_span[block[at]];
            if (p <= x)
                break;
        }
    } else {
        p = low;
        for (at = first;; at++) {
            if (at >= valid)
                return -1;
            if (p + code_span[block[at]] > x)
                break;
            p += code_span[block[at]];
        }
    }
    int code = block[at];
    if (code >= FIRST_RUN_CODE)
        return run_value[code] == NO_VALUE ? -1 : run_value[code];
    return static_cast<int>((static_cast<uint32_t>(code) / POWERS_OF_3[x - p]) % 3);
}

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
    for (int32_t s = 0; s < db.sizes.cache_blocks; s++) {
        db.lru[s].owner = NO_BLOCK;
        db.slot_bytes[s] = 0;
    }
    lockleave(db.cache_lock);
}

int dblookup(const Position &position, int cache_only, const MaterialCount &counts) {
    DatabaseState &db = database_state;

    // Step 1: coverage.
    const int black = counts.bm + counts.bk, white = counts.wm + counts.wk;
    if (!db.loaded || black + white > db.sizes.database_pieces || black > db.sizes.max_side_pieces ||
        white > db.sizes.max_side_pieces)
        return DB_NOT_COVERED;
    if (counts.bm < 0 || counts.bk < 0 || counts.wm < 0 || counts.wk < 0 || (position.bm & BLACK_CROWN_ROW) ||
        (position.wm & WHITE_CROWN_ROW))
        return DB_NOT_COVERED;

    // Steps 2 and 3: the slice.
    const PositionIndex at = positionindex(position, counts);
    const DbSlice &slice = db.slice_table[at.slice];
    if (!slice.present || db.data_files[slice.file_number] == nullptr)
        return DB_NOT_COVERED;
    if (slice.value != 0)
        return slice.value;

    // Step 4: the block that holds the index.
    const uint32_t x = at.index;
    const int32_t lo = dbblockof(slice, x);
    const int32_t g = slice.base_block + slice.first_block + lo;

    // Steps 5 to 9, under the lock: the cache and the decoding.
    lockenter(db.cache_lock);
    int32_t s = db.block_pointers[g];
    if (s != NO_SLOT) {
        touch(db, s);
    } else if (cache_only == 1) {
        lockleave(db.cache_lock);
        return DB_UNAVAILABLE;
    } else {
        s = loadblock(db, slice, lo, g);
    }
    int value = s == NO_SLOT ? -1
                             : dbdecode(db.block_cache + static_cast<size_t>(s) * DB_BLOCK_SIZE,
                                        db.slot_bytes[s], slice, lo, x);
    lockleave(db.cache_lock);
    return value < 0 ? DB_NOT_COVERED : value + 1;
}

} // namespace quor
