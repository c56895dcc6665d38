// Opening the data files, and dropping the slices whose blocks a data file does not have.
#include <cstdio>

#include "common/diagnostic.h"
#include "db/dbreader.h"
#include "db/dbtexts.h"

namespace quor {

// The data files, and the slices whose blocks the data file does not have.
void opendatafiles(const char *folder, EngineLog *log) {
    DatabaseState &db = database_state;
    char path[DB_PATH_SIZE];
    // Only an eight-piece set extends the range from files 0 to 5 up to file 20.
    int last = db.sizes.database_pieces == 8 ? CANDIDATE_FILES : EIGHT_PIECE_FIRST_FILE;
    for (int f = 0; f < last; f++) {
        if (!dbfilename(path, sizeof path, folder, f, "cpr"))
            continue;
        db.data_files[f] = fopen(path, "rb");
        if (db.data_files[f] == nullptr) {
            if (f < EIGHT_PIECE_FIRST_FILE)
                logformat(log, DBLOG_DATA_FILE_MISSING, f, path);
            else
                diagnostic(DBCONSOLE_DATA_FILE_MISSING, path, f);
            continue;
        }
        if (f < EIGHT_PIECE_FIRST_FILE) {
            logline(log, DBLOG_DATA_FILE_FOUND);
            logline(log, path);
        }
        // A size that cannot be found stays -1, which the rounding below turns into 0 blocks, so
        // the file's block-coded slices are dropped.
        db.file_bytes[f] = -1;
        if (fseek(db.data_files[f], 0, SEEK_END) == 0)
            db.file_bytes[f] = ftell(db.data_files[f]);
    }
    for (int i = 0; i < SLICE_COUNT; i++) {
        DbSlice &slice = db.slice_table[i];
        // A slice with one value for every position needs no blocks, so a short file does not
        // affect it.
        if (!slice.present || slice.value != 0)
            continue;
        FILE *file = db.data_files[slice.file_number];
        // These slices stay present; placeof checks for the null file and answers DB_NOT_COVERED.
        if (file == nullptr)
            continue;
        // Rounded up so that a short last block counts: 2500 bytes give 3 blocks.
        int64_t have = (db.file_bytes[slice.file_number] + DB_BLOCK_SIZE - 1) / DB_BLOCK_SIZE;
        if (static_cast<int64_t>(slice.first_block) + slice.start_count > have) {
            SliceKey k = slicekey(i);
            // path still holds the last name built, so this slice's file is named again.
            dbfilename(path, sizeof path, folder, slice.file_number, "cpr");
            logformat(log, DBLOG_DATA_FILE_SHORT, path, k.bm, k.bk, k.wm, k.wk, k.rb, k.rw,
                      k.side ? 'w' : 'b');
            clearslice(slice);
        }
    }
}

} // namespace quor
