// The database subsystem's engine-wide state and the pieces of the reader that its own files,
// the generator and the tests share. Other subsystems use database.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "db/database.h"
#include "db/positionindex.h"
#include "platform/platform.h"

namespace quor {

constexpr int DB_BLOCK_SIZE = 1024;
constexpr int DATA_FILE_COUNT = 50;
constexpr int PLAIN_SET_FIRST = 2; // db2 .. db7 are files 0 .. 5
constexpr int PLAIN_SET_LAST = 7;
constexpr int EIGHT_PIECE_FIRST_FILE = PLAIN_SET_LAST - PLAIN_SET_FIRST + 1;
constexpr int EIGHT_PIECE_FILES = 15;
constexpr int CANDIDATE_FILES = EIGHT_PIECE_FIRST_FILE + EIGHT_PIECE_FILES;
constexpr int32_t NO_SLOT = -1;
constexpr int32_t NO_BLOCK = -1;
constexpr const char *DB_PREFIX = "db";
constexpr int DB_PATH_SIZE = 512;

// The processor's cache line, for the layout of what a lookup reads.
constexpr size_t CACHE_LINE = 64;

// One cache line each, so that a lookup's reads of its slice wait for one fetch.
struct alignas(CACHE_LINE) DbSlice {
    int32_t present;        // 1 when an accepted index line described this slice
    int32_t start_count;    // entries in block_starts (block-coded slices)
    int32_t base_block;     // blocks of all data files parsed before this slice's file
    int32_t first_block;    // the slice's first block within its data file
    int32_t start_byte;     // offset of the slice's first code inside its first block
    int32_t value;          // 0 when block-coded, else DB_WIN, DB_LOSS or DB_DRAW for every position
    uint32_t *block_starts; // index of the first position coded in each block; entry 0 is 0
    int32_t file_number;
    // A direct table into the block starts, in the same allocation (nullptr for one block, or
    // for a slice made by hand): entry b is the block that holds index b << bucket_shift, and
    // entry bucket_count is the last block, so the block of x lies between the entries b and
    // b + 1. The buckets are about as wide as a block's share of the slice.
    uint32_t *block_buckets = nullptr;
    int32_t bucket_shift = 0;
    uint32_t bucket_count = 0;
};

// One cache slot's place in the recently-used list.
struct LruEntry {
    int32_t owner; // the global block the slot holds, NO_BLOCK for none
    int32_t next;  // the slot used less recently, -1 after the least recently used
    int32_t prev;  // the slot used more recently, -1 before the most recently used
};
static_assert(sizeof(LruEntry) == 12);

// Limits that follow from the largest set found.
struct DatabaseSizes {
    int32_t database_pieces;
    int32_t max_side_pieces;
    int32_t max_block_starts;
    int32_t block_pointer_count;
    int32_t cache_blocks;
};
DatabaseSizes dbsizes(int largest_set, int dbmbytes);

// The most block starts one slice may list. Every block but a slice's last is full of codes
// that cover at least four positions each, so a slice never needs more than its size / 4096
// blocks and one; sets coded with fewer positions to a byte than the size table assumes (every
// result stored exactly, captures included) stay readable, and nothing beyond that is taken.
constexpr int32_t POSITIONS_PER_FULL_BLOCK = 4 * 1024;
inline int32_t blockstartlimit(const DatabaseSizes &sizes, const SliceKey &key) {
    const int64_t need = static_cast<int64_t>(slicesize(key)) / POSITIONS_PER_FULL_BLOCK + 2;
    return need > sizes.max_block_starts ? static_cast<int32_t>(need) : sizes.max_block_starts;
}
// The largest slice (four kings against four kings) bounds every list.
constexpr int32_t BLOCK_START_CAPACITY = 35960 * 20475 / POSITIONS_PER_FULL_BLOCK + 2;

struct DatabaseState {
    DatabaseSizes sizes;
    char folder[DB_PATH_SIZE]; // full path of dbpath, so file names survive a later directory change
    DbSlice slice_table[SLICE_COUNT];
    FILE *data_files[DATA_FILE_COUNT];
    int32_t file_base[DATA_FILE_COUNT];         // base_block of a parsed file, -1 when not parsed
    int32_t file_index_blocks[DATA_FILE_COUNT]; // blocks the file's index lines reach
    int64_t file_bytes[DATA_FILE_COUNT];        // size of each open data file
    unsigned char *block_cache;                 // cache_blocks slots of DB_BLOCK_SIZE bytes
    void *cache_mapping;                        // the allocation that holds block_cache
    int32_t *block_pointers;                    // global block -> slot, NO_SLOT when not cached
    LruEntry *lru;                              // one entry per slot
    uint16_t *slot_bytes;                       // bytes a slot holds from its block (short last block)
    uint32_t *restarts;                         // RESTART_ROW per slot; nullptr: blocks walked plainly
    void *restart_mapping;                      // the allocation that holds restarts
    size_t cache_bytes, pointer_bytes, lru_bytes, slot_bytes_size, restart_bytes;
    int32_t lru_head;
    int32_t lru_tail;
    size_t indexing_bytes; // all block_starts arrays together
    size_t bucket_bytes;   // all block_buckets tables together, beside them
    int32_t loaded;        // 1 while the cache structures are allocated
    int32_t lock_ready;
    PlatformLock cache_lock;
};
extern DatabaseState database_state;

// The name of candidate file file_number (0 .. CANDIDATE_FILES - 1) with the extension ext
// ("idx" or "cpr") in folder (empty: no folder part). Returns false when it does not fit.
bool dbfilename(char *path, size_t size, const char *folder, int file_number, const char *ext);

// Reads an index file into the slice table. Returns the number of blocks of the matching data
// file, -1 when the file cannot be opened, -2 when it is malformed. blocks_used, when given,
// receives the blocks the accepted lines reach even on -2, so that the next file's blocks never
// share numbers with this one's.
int readindexfile(const char *path, int base_block, int file_number, EngineLog *log = nullptr,
                  int *blocks_used = nullptr);

// Fills the cache with the first blocks of the data files and sets up the recently-used list.
void dbpreload(char *status);

// Empties every cache slot, keeping the recently-used order: the next lookups read from disk.
// For measuring and testing the reads.
void dbdropcache();
// Empties the one slot that holds the block of position's result, if it is cached, keeping the
// recently-used order: the next lookup of it reads the block from disk. For measuring reads at
// a cost that does not grow with the cache.
void dbdropblockof(const Position &position);

// Code tables of the block format.
constexpr int RUN_LENGTH_COUNT = 58;
constexpr int FIRST_RUN_CODE = 81;
extern const int32_t run_lengths[RUN_LENGTH_COUNT];
extern const uint32_t code_span[256];
extern const int32_t run_value[256];
// Stored values inside the blocks.
constexpr int CODE_WIN = 0;
constexpr int CODE_LOSS = 1;
constexpr int CODE_DRAW = 2;

// The block of a block-coded slice that holds index x: the last whose start is not above x,
// searched among the blocks of x's bucket.
int32_t dbblockof(const DbSlice &slice, uint32_t x);
// The entries of block_buckets for a slice of size indices with count block starts (0: none),
// and their values written into buckets.
uint32_t dbbucketcount(uint32_t size, int32_t count, int32_t &shift);
void dbfillbuckets(const uint32_t *starts, int32_t count, int32_t shift, uint32_t bucket_count,
                   uint32_t *buckets);
// The stored value (CODE_WIN, CODE_LOSS, CODE_DRAW) of index x from block lo of the slice, of
// which valid bytes were read; -1 when the block's codes do not cover x as they must. Reads
// nothing but its arguments, so readers with blocks of their own can share it.
int dbdecode(const unsigned char *block, int valid, const DbSlice &slice, int32_t lo, uint32_t x);

// Restart points of a block: entry k is the number of positions the codes before byte
// k * RESTART_STEP cover, counted from the block's first byte (entry 0 is 0). With them a lookup
// walks at most RESTART_STEP bytes of codes instead of up to half the block. A cached block
// keeps its entries beside it (260 bytes to the 1024 of the block, 268 with its lead-in below);
// RESTARTS_UNBUILT in entry 0 marks them not yet counted.
constexpr int RESTART_STEP = 16;
constexpr int RESTART_INTERVALS = DB_BLOCK_SIZE / RESTART_STEP;
constexpr int RESTART_POINTS = RESTART_INTERVALS + 1;
constexpr uint32_t RESTARTS_UNBUILT = UINT32_MAX;
// The points are searched in two rounds of RESTART_GROUP: every RESTART_GROUP-th, then those after it.
constexpr int RESTART_GROUP = 8;
static_assert(DB_BLOCK_SIZE % RESTART_STEP == 0 && RESTART_GROUP * RESTART_GROUP == RESTART_INTERVALS,
              "the two rounds of the restart search cover the block's points before its end");
// Counts the restart points of the valid bytes of a block (entries 0 .. valid / RESTART_STEP).
void dbrestarts(const unsigned char *block, int valid, uint32_t *restarts);
// dbdecode's answer, every time, from the block's restart points. These walks read the block's
// codes 16 bytes at a time: block must hold DB_BLOCK_SIZE bytes, of which the first valid count.
int dbdecodeat(const unsigned char *block, int valid, const uint32_t *restarts, const DbSlice &slice,
               int32_t lo, uint32_t x);
// The positions the codes before byte first (below the valid bytes) cover, from the restart points.
uint32_t dbleadin(const unsigned char *block, const uint32_t *restarts, int first);
// dbdecodeat's answer given lead, dbleadin of the slice's first byte in its first block (0 in
// any other block, or for a slice whose codes start a block).
int dbdecodewith(const unsigned char *block, int valid, const uint32_t *restarts, const DbSlice &slice,
                 int32_t lo, uint32_t x, uint32_t lead);

// The engine's cache keeps after each slot's restart points the lead-in of the last slice whose
// first block it decoded (the slice's number, then its dbleadin), so that the lookups of a slice
// that starts inside a block count the codes before its first byte once.
constexpr int LEAD_SLICE = RESTART_POINTS;
constexpr int LEAD_POSITIONS = RESTART_POINTS + 1;
constexpr int RESTART_ROW = RESTART_POINTS + 2;
constexpr uint32_t NO_LEAD = UINT32_MAX;

// The codes of one restart step walked towards a target: of the first length (0 .. RESTART_STEP)
// codes, passed is how many cover together no more than remaining positions, and within is the
// positions those cover. The positions covered grow with every code, so the codes passed are the
// first ones. dbstep may read RESTART_STEP bytes from codes whatever length is; where the
// processor has 16-byte vectors it walks the step at once, in 16-bit lanes, for a remaining of at
// most STEP_LANE_LIMIT, and otherwise as dbstepplain, one code after another.
struct CodeStep {
    int passed;
    uint32_t within;
};
constexpr uint32_t STEP_LANE_LIMIT = 0xFFFE;
CodeStep dbstep(const unsigned char *codes, int length, uint32_t remaining);
CodeStep dbstepplain(const unsigned char *codes, int length, uint32_t remaining);

// Frees the slice table's block_starts arrays and marks every slice absent.
void dbclearslices();

} // namespace quor
