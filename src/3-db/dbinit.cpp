// Bringing the database reader up and down: the folder, the files found there, their index
// files, the cache and the open data files, and giving it all back.
#include <cstring>

#include "db/dbreader.h"
#include "db/dbtexts.h"

namespace quor {

DatabaseState database_state;
DatabaseSummary database_summary;

namespace {

void appenddetails(const char *path) {
    char *details = database_summary.database_details;
    size_t used = strlen(details);
    size_t need = strlen(path) + 1;
    // A list that does not fit any more is cut at a whole line.
    if (used + need < DATABASE_DETAILS_SIZE)
        snprintf(details + used, DATABASE_DETAILS_SIZE - used, "%s\n", path);
}

} // namespace

int dbinit(const char *dbpath, int dbmbytes, char *status, EngineLog *log) {
    DatabaseState &db = database_state;

    // The lock first; the code and index tables are built at compile time. A second
    // initialisation starts from nothing: the last one's memory and files are given back.
    if (!db.lock_ready) {
        lockinit(db.cache_lock);
        db.lock_ready = 1;
    }
    dbrelease();
    dbclearslices();
    database_summary.database_details[0] = 0;
    for (int f = 0; f < DATA_FILE_COUNT; f++) {
        db.file_base[f] = -1;
        db.file_index_blocks[f] = 0;
        db.file_bytes[f] = 0;
    }

    // The folder. File names are built from the folder's full path, so that a relative
    // dbpath still names the same folder after the working directory has moved there.
    char *folder = db.folder;
    snprintf(folder, DB_PATH_SIZE, "%s", dbpath);
    if (dbpath[0] != 0 && setworkingdir(dbpath))
        getworkingdir(folder, DB_PATH_SIZE);
    logline(log, DBLOG_SEARCH_PATH);
    logline(log, dbpath);

    // The largest set present.
    const int largest = largestset(folder);

    // The limits.
    db.sizes = dbsizes(largest, dbmbytes);

    // The index files, numbering the blocks of all data files in one sequence.
    char path[DB_PATH_SIZE];
    int total = 0;
    int plain_last = db.sizes.database_pieces < PLAIN_SET_LAST ? db.sizes.database_pieces : PLAIN_SET_LAST;
    for (int f = 0; f < CANDIDATE_FILES; f++) {
        bool eight = f >= EIGHT_PIECE_FIRST_FILE;
        if ((!eight && f + PLAIN_SET_FIRST > plain_last) || (eight && db.sizes.database_pieces != 8))
            continue;
        if (!dbfilename(path, sizeof path, folder, f, "idx"))
            continue;
        if (eight) {
            logline(log, DBLOG_TRYING_TO_PARSE);
            logline(log, path);
        }
        settext(status, REPLY_SIZE, DBSTATUS_PARSING, path);
        if (fileexists(path, "r")) {
            appenddetails(path);
            logline(log, DBLOG_INDEX_FOUND);
            logline(log, status != nullptr ? status : path);
        } else {
            logline(log, DBLOG_INDEX_MISSING);
        }
        int used = 0;
        int r = readindexfile(path, total, f, log, &used);
        if (r != -1) {
            db.file_base[f] = total;
            db.file_index_blocks[f] = used;
            total += used;
        }
        if (r >= 0)
            logformat(log, DBLOG_BLOCKS_SO_FAR, total);
    }

    // Every block the accepted index lines reach needs a pointer, also when the files hold more
    // blocks than the size table expects; each line was bounded by its own data file.
    if (total > db.sizes.block_pointer_count)
        db.sizes.block_pointer_count = total;

    // What the index files took.
    logline(log, DBLOG_INDEX_PARSED);
    logformat(log, DBLOG_INDEXING_MEMORY, static_cast<int>(db.indexing_bytes / 1024));

    // The cache, its first blocks, the data files.
    if (!allocatecache(status, log)) {
        db.sizes.database_pieces = 0;
        database_summary.cache_kbytes = 0;
        return 0;
    }
    db.loaded = 1;
    dbpreload(status);
    opendatafiles(folder, log);

    database_summary.cache_kbytes = db.sizes.cache_blocks;
    return db.sizes.database_pieces;
}

int dbpieces() {
    return database_state.sizes.database_pieces;
}

void dbrelease() {
    DatabaseState &db = database_state;
    freecache();
    for (FILE *&file : db.data_files) {
        if (file != nullptr)
            fclose(file);
        file = nullptr;
    }
    db.loaded = 0;
    db.sizes.database_pieces = 0;
    database_summary.cache_kbytes = 0;
}

} // namespace quor
