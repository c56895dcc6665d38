// Reading an index file into the slice table. The text is read whole and parsed with a cursor
// of its own, so that a damaged file is refused line by line instead of misread.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "db/dbreader.h"
#include "db/dbtexts.h"

namespace quor {

namespace {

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
        if (x && digitvalue(static_cast<unsigned char>(in.text[in.at + 2]), 16) >= 0) {
            base = 16;
            in.at += 2;
        }
    }
    int64_t number = 0;
    int digits = 0;
    while (peekchar(in) != EOF && digitvalue(peekchar(in), base) >= 0) {
        number = number * base + digitvalue(nextchar(in), base);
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

} // namespace

void clearslice(DbSlice &slice) {
    free(slice.block_starts);
    if (slice.block_starts != nullptr)
        database_state.indexing_bytes -= static_cast<size_t>(slice.start_count) * sizeof(uint32_t);
    if (slice.block_buckets != nullptr)
        database_state.bucket_bytes -= (static_cast<size_t>(slice.bucket_count) + 1) * sizeof(uint32_t);
    slice = {};
}

void dbclearslices() {
    for (DbSlice &slice : database_state.slice_table)
        clearslice(slice);
    database_state.indexing_bytes = 0;
    database_state.bucket_bytes = 0;
}

int readindexfile(const char *path, int base_block, int file_number, EngineLog *log, int *blocks_used) {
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
            logformat(log, DBLOG_INDEX_INCOMPLETE_HEAD, path, head.line);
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
            logformat(log, DBLOG_INDEX_OUT_OF_RANGE, path, head.line);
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
                    logformat(log, DBLOG_INDEX_INCOMPLETE_PAIR, path, head.line);
                    result = -2;
                    break;
                }
                logformat(log, DBLOG_INDEX_UNREADABLE_PAIR, path, head.line);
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
                logformat(log, DBLOG_INDEX_UNREADABLE_START, path, head.line);
                if (slice != nullptr)
                    clearslice(*slice);
                result = -2;
                break;
            }
            if (too_many) {
                logformat(log, DBLOG_INDEX_TOO_MANY_STARTS, path, head.line, start_limit - 1);
                if (slice != nullptr)
                    clearslice(*slice);
                result = -2;
                break;
            }
            if (accept && !increasing) {
                logformat(log, DBLOG_INDEX_STARTS_NOT_INCREASING, path, head.line);
                accept = false;
            }
            if (accept && (first < 0 || start_byte < 0 || start_byte >= DB_BLOCK_SIZE ||
                           static_cast<int64_t>(first) + count > data_blocks)) {
                logformat(log, DBLOG_INDEX_OUTSIDE_DATA, path, head.line, first, start_byte);
                accept = false;
            }
            if (accept && starts[count - 1] >= slicesize(key)) {
                logformat(log, DBLOG_INDEX_START_BEYOND_SLICE, path, head.line);
                accept = false;
            }
            if (slice != nullptr)
                clearslice(*slice);
            if (!accept)
                continue;
            // The block starts and, after them in the same allocation, their bucket table.
            int32_t shift = 0;
            const uint32_t buckets = dbbucketcount(slicesize(key), count, shift);
            size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
            const size_t bucket_bytes = buckets == 0 ? 0 : (static_cast<size_t>(buckets) + 1) * sizeof(uint32_t);
            uint32_t *copy = static_cast<uint32_t *>(malloc(bytes + bucket_bytes));
            if (copy == nullptr) {
                result = -2;
                break;
            }
            memcpy(copy, starts, bytes);
            db.indexing_bytes += bytes;
            db.bucket_bytes += bucket_bytes;
            uint32_t *table = buckets == 0 ? nullptr : copy + count;
            if (table != nullptr)
                dbfillbuckets(copy, count, shift, buckets, table);
            *slice = {1, count, base_block, first, start_byte, 0, copy, file_number, table, shift, buckets};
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
            logformat(log, DBLOG_INDEX_UNKNOWN_VALUE, path, head.line);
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

} // namespace quor
