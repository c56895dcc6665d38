// The block cache's memory: the cache itself, the block-pointer array and the recently-used
// list, allocated together or not at all.
#include "db/dbreader.h"
#include "db/dbtexts.h"

namespace quor {

namespace {

// The slots and their restart points are read at random, a few lines of each: in huge pages
// where the system has them, as the transposition table, since with ordinary pages a lookup in a
// large cache also misses the address translations of both (largepagealloc).
template <typename T>
T *cachearray(size_t bytes, void *&mapping) {
    void *start = nullptr;
    mapping = bytes == 0 ? nullptr : largepagealloc(bytes, start);
    return mapping == nullptr ? nullptr : static_cast<T *>(start);
}

// The restart points of every slot, a quarter of the cache again. They only make lookups
// faster: without the memory the blocks are walked plainly, with the same answers.
void allocaterestarts(DatabaseState &db) {
    db.restart_bytes = static_cast<size_t>(db.sizes.cache_blocks) * RESTART_ROW * sizeof(uint32_t);
    db.restarts = cachearray<uint32_t>(db.restart_bytes, db.restart_mapping);
    if (db.restarts == nullptr) {
        db.restart_bytes = 0;
        return;
    }
    for (int32_t s = 0; s < db.sizes.cache_blocks; s++)
        db.restarts[static_cast<size_t>(s) * RESTART_ROW] = RESTARTS_UNBUILT;
}

} // namespace

void freecache() {
    DatabaseState &db = database_state;
    largepagefree(db.cache_mapping, db.cache_bytes);
    pagefree(db.block_pointers, db.pointer_bytes);
    pagefree(db.lru, db.lru_bytes);
    pagefree(db.slot_bytes, db.slot_bytes_size);
    largepagefree(db.restart_mapping, db.restart_bytes);
    db.block_cache = nullptr;
    db.cache_mapping = nullptr;
    db.restart_mapping = nullptr;
    db.block_pointers = nullptr;
    db.lru = nullptr;
    db.slot_bytes = nullptr;
    db.restarts = nullptr;
    db.cache_bytes = db.pointer_bytes = db.lru_bytes = db.slot_bytes_size = db.restart_bytes = 0;
}

// The cache, the block-pointer array and the recently-used list. Without them the
// engine runs on without databases.
bool allocatecache(char *status, EngineLog *log) {
    DatabaseState &db = database_state;
    const DatabaseSizes &s = db.sizes;
    db.cache_bytes = static_cast<size_t>(s.cache_blocks) * DB_BLOCK_SIZE;
    db.block_cache = cachearray<unsigned char>(db.cache_bytes, db.cache_mapping);
    if (db.block_cache == nullptr) {
        logformat(log, DBLOG_CACHE_FAILED, s.cache_blocks);
    } else {
        logformat(log, DBLOG_CACHE_ALLOCATED, s.cache_blocks);
        db.pointer_bytes =
            static_cast<size_t>(s.block_pointer_count > 0 ? s.block_pointer_count : 1) * sizeof(int32_t);
        db.block_pointers = static_cast<int32_t *>(pagealloc(db.pointer_bytes));
        if (db.block_pointers == nullptr) {
            logformat(log, DBLOG_POINTERS_FAILED, s.block_pointer_count);
        } else {
            logformat(log, DBLOG_POINTERS_ALLOCATED, static_cast<int>(db.pointer_bytes / 1024));
            for (int32_t g = 0; g < s.block_pointer_count; g++)
                db.block_pointers[g] = NO_SLOT;
            db.lru_bytes = static_cast<size_t>(s.cache_blocks) * sizeof(LruEntry);
            db.lru = static_cast<LruEntry *>(pagealloc(db.lru_bytes));
            db.slot_bytes_size = static_cast<size_t>(s.cache_blocks) * sizeof(uint16_t);
            db.slot_bytes = static_cast<uint16_t *>(pagealloc(db.slot_bytes_size));
            if (db.lru == nullptr || db.slot_bytes == nullptr) {
                logformat(log, DBLOG_LRU_FAILED, db.lru_bytes / 1024);
            } else {
                logformat(log, DBLOG_LRU_ALLOCATED, db.lru_bytes / 1024);
                allocaterestarts(db);
                return true;
            }
        }
    }
    logformat(log, DBLOG_ERROR_CODE, lasterror());
    settext(status, REPLY_SIZE, DBSTATUS_NO_CACHE);
    freecache();
    return false;
}

} // namespace quor
