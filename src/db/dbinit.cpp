// Finding the database files, reading their index files into the slice table, allocating the
// block cache, and giving it all back.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "db/dbstate.h"

namespace quor {

DatabaseState database_state;
DatabaseSummary database_summary;

namespace {

// The eight-piece sets, four pieces a side, as black men, black kings, white men, white kings.
struct EightPieceSet {
    int bm, bk, wm, wk;
};
constexpr EightPieceSet eightpieceset(int n) {
    for (int bk = 0, i = 0; bk <= 4; bk++)
        for (int wk = 0; wk <= bk; wk++, i++)
            if (i == n)
                return {4 - bk, bk, 4 - wk, wk};
    return {0, 0, 0, 0};
}

bool fileexists(const char *path, const char *mode) {
    FILE *file = fopen(path, mode);
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

void appenddetails(const char *path) {
    char *details = database_summary.database_details;
    size_t used = strlen(details);
    size_t need = strlen(path) + 1;
    // A list that does not fit any more is cut at a whole line.
    if (used + need < DATABASE_DETAILS_SIZE)
        snprintf(details + used, DATABASE_DETAILS_SIZE - used, "%s\n", path);
}

// --- the index file reader --------------------------------------------------------------

// The file's text with a cursor; numbers follow the conventions of formatted input (leading
// white space skipped, %i-style bases in the heads), but overflowing numbers are refused.
struct IndexText {
    char *text;
    size_t size;
    size_t at;
    int line;
};

bool readwhole(const char *path, IndexText &in) {
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return false;
    size_t capacity = 1 << 16, size = 0;
    char *text = static_cast<char *>(malloc(capacity));
    while (text != nullptr) {
        size_t got = fread(text + size, 1, capacity - size, file);
        size += got;
        if (got == 0 || size < capacity)
            if (feof(file) || ferror(file))
                break;
        if (size == capacity) {
            char *bigger = static_cast<char *>(realloc(text, capacity * 2));
            if (bigger == nullptr) {
                free(text);
                text = nullptr;
                break;
            }
            text = bigger;
            capacity *= 2;
        }
    }
    bool failed = text == nullptr || ferror(file);
    fclose(file);
    if (failed) {
        free(text);
        return false;
    }
    in = {text, size, 0, 1};
    return true;
}

int peekchar(const IndexText &in) {
    return in.at < in.size ? static_cast<unsigned char>(in.text[in.at]) : EOF;
}

int nextchar(IndexText &in) {
    int c = peekchar(in);
    if (c == EOF)
        return EOF;
    in.at++;
    if (c == '\n')
        in.line++;
    return c;
}

void skipspace(IndexText &in) {
    while (peekchar(in) != EOF && isspace(peekchar(in)))
        nextchar(in);
}

int digitvalue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// A number after optional white space; any_base accepts octal (leading 0) and hexadecimal
// (leading 0x). On failure the cursor stays where the number would have started.
bool readnumber(IndexText &in, bool any_base, int32_t &value) {
    skipspace(in);
    size_t start = in.at;
    int line = in.line;
    bool negative = false;
    if (peekchar(in) == '+' || peekchar(in) == '-')
        negative = nextchar(in) == '-';
    int base = 10;
    if (any_base && peekchar(in) == '0') {
        base = 8;
        bool x = in.at + 2 < in.size && (in.text[in.at + 1] == 'x' || in.text[in.at + 1] == 'X');
        if (x && digitvalue(static_cast<unsigned char>(in.text[in.at + 2])) < 16) {
            base = 16;
            in.at += 2;
        }
    }
    int64_t number = 0;
    int digits = 0;
    while (peekchar(in) != EOF && digitvalue(peekchar(in)) < base) {
        number = number * base + digitvalue(nextchar(in));
        digits++;
        if (number > static_cast<int64_t>(INT32_MAX) + 1) {
            digits = 0;
            break;
        }
    }
    if (negative)
        number = -number;
    if (digits == 0 || number > INT32_MAX || number < INT32_MIN) {
        in.at = start;
        in.line = line;
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool readliteral(IndexText &in, char c) {
    if (peekchar(in) != c)
        return false;
    nextchar(in);
    return true;
}

struct IndexHead {
    int32_t numbers[6]; // Bm, Bk, Wm, Wk, rB, rW
    int side;
    int items;
    int line;
};

// " BASE%i,%i,%i,%i,%i,%i,%c:". items counts what matched; false when no head begins here.
bool readhead(IndexText &in, IndexHead &head) {
    skipspace(in);
    head.line = in.line;
    head.items = 0;
    if (in.size - in.at < 4 || memcmp(in.text + in.at, "BASE", 4) != 0)
        return false;
    in.at += 4;
    for (int i = 0; i < 6; i++) {
        if (!readnumber(in, true, head.numbers[i]) || !readliteral(in, ','))
            return true;
        head.items++;
    }
    int c = nextchar(in);
    if (c == EOF)
        return true;
    head.side = c == 'b' ? 0 : 1;
    head.items++;
    if (!readliteral(in, ':'))
        head.items = 0;
    return true;
}

// The blocks of the data file beside an index file (the same name ending in .cpr). Without
// it the slices answer nothing anyway, and the block-pointer array's own length bounds them.
int64_t datafileblocks(const char *index_path) {
    char path[DB_PATH_SIZE];
    const size_t length = strlen(index_path);
    if (length < 3 || length >= sizeof path)
        return database_state.sizes.block_pointer_count;
    memcpy(path, index_path, length + 1);
    memcpy(path + length - 3, "cpr", 3);
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return database_state.sizes.block_pointer_count;
    int64_t bytes = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        bytes = ftell(file);
    fclose(file);
    return bytes < 0 ? 0 : (bytes + DB_BLOCK_SIZE - 1) / DB_BLOCK_SIZE;
}

void clearslice(DbSlice &slice) {
    free(slice.block_starts);
    if (slice.block_starts != nullptr)
        database_state.indexing_bytes -= static_cast<size_t>(slice.start_count) * sizeof(uint32_t);
    slice = {};
}

} // namespace

bool dbfilename(char *path, size_t size, const char *folder, int file_number, const char *ext) {
    char name[64];
    if (file_number < 0 || file_number >= CANDIDATE_FILES)
        return false;
    if (file_number < EIGHT_PIECE_FIRST_FILE) {
        snprintf(name, sizeof name, "%s%i.%s", DB_PREFIX, file_number + PLAIN_SET_FIRST, ext);
    } else {
        EightPieceSet set = eightpieceset(file_number - EIGHT_PIECE_FIRST_FILE);
        snprintf(name, sizeof name, "%s%i_%i%i%i%i.%s", DB_PREFIX, 8, set.bm, set.bk, set.wm, set.wk, ext);
    }
    int n = folder[0] == 0 ? snprintf(path, size, "%s", name)
                           : snprintf(path, size, "%s%c%s", folder, PATH_SEPARATOR, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

DatabaseSizes dbsizes(int largest_set, int dbmbytes) {
    DatabaseSizes s{};
    if (largest_set < PLAIN_SET_FIRST) {
        s = {0, 0, 0, 0, 0};
    } else if (largest_set <= 4) {
        s = {4, 3, 100, 250, 0};
    } else if (largest_set == 5) {
        s = {5, 3, 500, 2000, 0};
    } else if (largest_set == 6) {
        s = {6, 3, 1000, 42000, 0};
    } else if (largest_set == 7) {
        s = {7, 4, 31000, 400000, 0};
    } else {
        s = {8, 4, 44000, 4600000, 0};
    }
    if (s.database_pieces < 6) {
        s.cache_blocks = 2000;
    } else if (s.database_pieces == 6) {
        s.cache_blocks = 42000;
    } else {
        // Slot numbers are 32-bit; a larger request is cut to what they can number.
        int64_t blocks = static_cast<int64_t>(dbmbytes) * 1024;
        blocks = blocks < 65536 ? 65536 : blocks;
        s.cache_blocks = static_cast<int32_t>(blocks > INT32_MAX / 2 ? INT32_MAX / 2 : blocks);
    }
    return s;
}

void dbclearslices() {
    for (DbSlice &slice : database_state.slice_table)
        clearslice(slice);
    database_state.indexing_bytes = 0;
}

int parseindex(const char *path, int base_block, int file_number, EngineLog *log, int *blocks_used) {
    DatabaseState &db = database_state;
    if (blocks_used != nullptr)
        *blocks_used = 0;
    IndexText in{};
    if (!readwhole(path, in))
        return -1;

    // The blocks this file's data reaches: the largest end of an accepted block-coded slice
    // (the last line's end in every well-formed file).
    int blocks = 0;
    int result = 0;
    bool unknown_value = false;
    const int64_t data_blocks = datafileblocks(path);
    uint32_t *starts =
        static_cast<uint32_t *>(malloc(static_cast<size_t>(BLOCK_START_CAPACITY) * sizeof(uint32_t)));
    if (starts == nullptr) {
        free(in.text);
        return -2;
    }
    for (;;) {
        IndexHead head{};
        if (!readhead(in, head))
            break; // the end of the file, or text that does not begin a line
        if (head.items < 7) {
            logformat(log, "index file %s line %i: incomplete line head", path, head.line);
            result = -2;
            break;
        }
        const int32_t *n = head.numbers;
        bool in_range = true;
        for (int i = 0; i < 4; i++)
            in_range = in_range && n[i] >= 0 && n[i] <= DB_MAX_COUNT;
        for (int i = 4; i < 6; i++)
            in_range = in_range && n[i] >= 0 && n[i] < DB_RANKS;
        SliceKey key{n[0], n[1], n[2], n[3], n[4], n[5], head.side};
        // A line the format cannot hold is read to its end and dropped.
        bool accept = in_range;
        if (!in_range)
            logformat(log, "index file %s line %i: numbers out of range, slice rejected", path, head.line);
        DbSlice *slice = in_range ? &db.slice_table[slicenumber(key)] : nullptr;

        int c = nextchar(in);
        if (c != EOF && isdigit(c)) {
            in.at--;
            int32_t first = 0, start_byte = 0;
            bool pair =
                readnumber(in, false, first) && readliteral(in, '/') && readnumber(in, false, start_byte);
            if (!pair) {
                // The values of an earlier line must not stand in for the missing ones.
                if (nextchar(in) == EOF) {
                    logformat(log, "index file %s line %i: incomplete block pair", path, head.line);
                    result = -2;
                    break;
                }
                logformat(log, "index file %s line %i: unreadable block pair, slice rejected", path,
                          head.line);
                accept = false;
            }
            int count = 1;
            starts[0] = 0;
            bool increasing = true, too_many = false;
            int32_t number = 0;
            const int32_t start_limit =
                slice != nullptr ? blockstartlimit(db.sizes, key) : db.sizes.max_block_starts;
            while (readnumber(in, false, number)) {
                if (count + 1 >= start_limit) {
                    too_many = true;
                    break;
                }
                if (number <= static_cast<int32_t>(starts[count - 1]))
                    increasing = false;
                starts[count++] = static_cast<uint32_t>(number);
            }
            // A number that does not fit stops the list short; taken as it is, the slice would
            // decode past its last listed block into the codes of the next one.
            skipspace(in);
            if (!too_many && (isdigit(peekchar(in)) || peekchar(in) == '-')) {
                logformat(log, "index file %s line %i: unreadable block start", path, head.line);
                if (slice != nullptr)
                    clearslice(*slice);
                result = -2;
                break;
            }
            if (too_many) {
                logformat(log, "index file %s line %i: more than %i block starts", path, head.line,
                          start_limit - 1);
                if (slice != nullptr)
                    clearslice(*slice);
                result = -2;
                break;
            }
            if (accept && !increasing) {
                logformat(log, "index file %s line %i: block starts do not increase, slice rejected", path,
                          head.line);
                accept = false;
            }
            if (accept && (first < 0 || start_byte < 0 || start_byte >= DB_BLOCK_SIZE ||
                           static_cast<int64_t>(first) + count > data_blocks)) {
                logformat(log, "index file %s line %i: block %i/%i outside the data, slice rejected", path,
                          head.line, first, start_byte);
                accept = false;
            }
            if (accept && starts[count - 1] >= slicesize(key)) {
                logformat(log, "index file %s line %i: block start beyond the slice, slice rejected", path,
                          head.line);
                accept = false;
            }
            if (slice != nullptr)
                clearslice(*slice);
            if (!accept)
                continue;
            size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
            uint32_t *copy = static_cast<uint32_t *>(malloc(bytes));
            if (copy == nullptr) {
                result = -2;
                break;
            }
            memcpy(copy, starts, bytes);
            db.indexing_bytes += bytes;
            *slice = {1, count, base_block, first, start_byte, 0, copy, file_number};
            if (first + count > blocks)
                blocks = first + count;
        } else if (c == '+' || c == '-' || c == '=') {
            if (slice == nullptr)
                continue;
            clearslice(*slice);
            int32_t value = c == '+' ? DB_WIN : c == '-' ? DB_LOSS : DB_DRAW;
            *slice = {1, 0, 0, 0, 0, value, nullptr, file_number};
        } else {
            // The format ends such a file with the result 0; blocks_used still tells how far
            // the lines before it reach.
            logformat(log, "index file %s line %i: unknown slice value", path, head.line);
            unknown_value = true;
            break;
        }
    }
    free(starts);
    free(in.text);
    if (blocks_used != nullptr)
        *blocks_used = blocks;
    return result < 0 ? result : unknown_value ? 0 : blocks;
}

namespace {

void freecache() {
    DatabaseState &db = database_state;
    pagefree(db.block_cache, db.cache_bytes);
    pagefree(db.block_pointers, db.pointer_bytes);
    pagefree(db.lru, db.lru_bytes);
    pagefree(db.slot_bytes, db.slot_bytes_size);
    db.block_cache = nullptr;
    db.block_pointers = nullptr;
    db.lru = nullptr;
    db.slot_bytes = nullptr;
    db.cache_bytes = db.pointer_bytes = db.lru_bytes = db.slot_bytes_size = 0;
}

// Step 7: the cache, the block-pointer array and the recently-used list. Without them the
// engine runs on without databases.
bool allocatecache(char *status, EngineLog *log) {
    DatabaseState &db = database_state;
    const DatabaseSizes &s = db.sizes;
    db.cache_bytes = static_cast<size_t>(s.cache_blocks) * DB_BLOCK_SIZE;
    db.block_cache = static_cast<unsigned char *>(pagealloc(db.cache_bytes));
    if (db.block_cache == nullptr) {
        logformat(log, "\ncould not allocate DB cache (%i KB)", s.cache_blocks);
    } else {
        logformat(log, "\nallocated %i KB for DB cache ", s.cache_blocks);
        db.pointer_bytes =
            static_cast<size_t>(s.block_pointer_count > 0 ? s.block_pointer_count : 1) * sizeof(int32_t);
        db.block_pointers = static_cast<int32_t *>(pagealloc(db.pointer_bytes));
        if (db.block_pointers == nullptr) {
            logformat(log, "\ncould not allocate blockpointer array (%i blocks)", s.block_pointer_count);
        } else {
            logformat(log, "\nallocated %i KB for block pointer array",
                      static_cast<int>(db.pointer_bytes / 1024));
            for (int32_t g = 0; g < s.block_pointer_count; g++)
                db.block_pointers[g] = NO_SLOT;
            db.lru_bytes = static_cast<size_t>(s.cache_blocks) * sizeof(LruEntry);
            db.lru = static_cast<LruEntry *>(pagealloc(db.lru_bytes));
            db.slot_bytes_size = static_cast<size_t>(s.cache_blocks) * sizeof(uint16_t);
            db.slot_bytes = static_cast<uint16_t *>(pagealloc(db.slot_bytes_size));
            if (db.lru == nullptr || db.slot_bytes == nullptr) {
                logformat(log, "\ncould not allocate LRU list (%zi KB)", db.lru_bytes / 1024);
            } else {
                logformat(log, "\nallocated %zi KB for LRU linked list", db.lru_bytes / 1024);
                return true;
            }
        }
    }
    logformat(log, "\nerror code %i", lasterror());
    settext(status, REPLY_SIZE, "could not allocate the database cache, running without databases");
    freecache();
    return false;
}

// Step 9: the data files, and the slices whose blocks the data file does not have.
void opendatafiles(const char *folder, EngineLog *log) {
    DatabaseState &db = database_state;
    char path[DB_PATH_SIZE];
    int last = db.sizes.database_pieces == 8 ? CANDIDATE_FILES : EIGHT_PIECE_FIRST_FILE;
    for (int f = 0; f < last; f++) {
        if (!dbfilename(path, sizeof path, folder, f, "cpr"))
            continue;
        db.data_files[f] = fopen(path, "rb");
        if (db.data_files[f] == nullptr) {
            if (f < EIGHT_PIECE_FIRST_FILE)
                logformat(log, "\ndbfp[%i] is null! (%s)", f, path);
            else
                printf("\n%s: dbfp[%i] is null!", path, f);
            continue;
        }
        if (f < EIGHT_PIECE_FIRST_FILE) {
            logline(log, "database found:");
            logline(log, path);
        }
        db.file_bytes[f] = -1;
        if (fseek(db.data_files[f], 0, SEEK_END) == 0)
            db.file_bytes[f] = ftell(db.data_files[f]);
    }
    for (int i = 0; i < SLICE_COUNT; i++) {
        DbSlice &slice = db.slice_table[i];
        if (!slice.present || slice.value != 0)
            continue;
        FILE *file = db.data_files[slice.file_number];
        if (file == nullptr)
            continue;
        int64_t have = (db.file_bytes[slice.file_number] + DB_BLOCK_SIZE - 1) / DB_BLOCK_SIZE;
        if (static_cast<int64_t>(slice.first_block) + slice.start_count > have) {
            SliceKey k = slicekey(i);
            dbfilename(path, sizeof path, folder, slice.file_number, "cpr");
            logformat(log,
                      "data file %s is shorter than its index claims: slice %i,%i,%i,%i,%i,%i,%c rejected",
                      path, k.bm, k.bk, k.wm, k.wk, k.rb, k.rw, k.side ? 'w' : 'b');
            clearslice(slice);
        }
    }
}

} // namespace

int dbinit(const char *dbpath, int dbmbytes, char *status, EngineLog *log) {
    DatabaseState &db = database_state;

    // Step 1: the lock first; the code and index tables are built at compile time. A second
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

    // Step 2: the folder. File names are built from the folder's full path, so that a relative
    // dbpath still names the same folder after the working directory has moved there.
    char *folder = db.folder;
    snprintf(folder, DB_PATH_SIZE, "%s", dbpath);
    if (dbpath[0] != 0 && setworkingdir(dbpath))
        getworkingdir(folder, DB_PATH_SIZE);
    logline(log, "db search path is:");
    logline(log, dbpath);

    // Step 3: the largest set present.
    char path[DB_PATH_SIZE];
    int largest = 0;
    for (int n = PLAIN_SET_FIRST; n <= PLAIN_SET_LAST; n++) {
        if (!dbfilename(path, sizeof path, folder, n - PLAIN_SET_FIRST, "idx") || !fileexists(path, "r"))
            break;
        largest = n;
    }
    for (int f = EIGHT_PIECE_FIRST_FILE; f < CANDIDATE_FILES; f++)
        if (dbfilename(path, sizeof path, folder, f, "cpr") && fileexists(path, "rb"))
            largest = 8;

    // Step 4: the limits.
    db.sizes = dbsizes(largest, dbmbytes);

    // Step 5: the index files, numbering the blocks of all data files in one sequence.
    int total = 0;
    int plain_last = db.sizes.database_pieces < PLAIN_SET_LAST ? db.sizes.database_pieces : PLAIN_SET_LAST;
    for (int f = 0; f < CANDIDATE_FILES; f++) {
        bool eight = f >= EIGHT_PIECE_FIRST_FILE;
        if ((!eight && f + PLAIN_SET_FIRST > plain_last) || (eight && db.sizes.database_pieces != 8))
            continue;
        if (!dbfilename(path, sizeof path, folder, f, "idx"))
            continue;
        if (eight) {
            logline(log, "trying to parse:");
            logline(log, path);
        }
        settext(status, REPLY_SIZE, "parsing %s", path);
        if (fileexists(path, "r")) {
            appenddetails(path);
            logline(log, "found an index file:");
            logline(log, status != nullptr ? status : path);
        } else {
            logline(log, "could not find the expected index file!");
        }
        int used = 0;
        int r = parseindex(path, total, f, log, &used);
        if (r != -1) {
            db.file_base[f] = total;
            db.file_index_blocks[f] = used;
            total += used;
        }
        if (r >= 0)
            logformat(log, "  %i blocks", total);
    }

    // Every block the accepted index lines reach needs a pointer, also when the files hold more
    // blocks than the size table expects; each line was bounded by its own data file.
    if (total > db.sizes.block_pointer_count)
        db.sizes.block_pointer_count = total;

    // Step 6.
    logline(log, "index files parsed");
    logformat(log, "allocated %i KB for indexing", static_cast<int>(db.indexing_bytes / 1024));

    // Steps 7 to 9.
    if (!allocatecache(status, log)) {
        db.sizes.database_pieces = 0;
        database_summary.database_pieces = 0;
        database_summary.cache_kbytes = 0;
        return 0;
    }
    db.loaded = 1;
    dbpreload(status);
    opendatafiles(folder, log);

    database_summary.database_pieces = db.sizes.database_pieces;
    database_summary.cache_kbytes = db.sizes.cache_blocks;
    return db.sizes.database_pieces;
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
    database_summary.database_pieces = 0;
    database_summary.cache_kbytes = 0;
}

} // namespace quor
