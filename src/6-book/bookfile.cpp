// Loading the book file. The file comes from the installation or from a user, so nothing in
// it is trusted: the count may be missing, negative or far larger than the file, and the
// entries may hold any bits. The table in memory never grows beyond what the file supplies.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "book/booktexts.h"
#include "common/diagnostic.h"
#include "platform/platform.h"

namespace quor {

namespace {

constexpr int WORKING_DIR_SIZE = 256;
constexpr int LINE_SIZE = 512;
// The slots are read in chunks of this many, so a short file never needs the claimed size.
constexpr int32_t READ_CHUNK_SLOTS = 1 << 16;

// The count as "%i" reads it. Consumed bytes go into `consumed` (at most two past the
// number's last character: the first byte that ended it, and for "0x" the 'x'); the number's
// last character is consumed[last]. Returns false when no number could be read.
struct CountText {
    int32_t value;
    int last;           // index in consumed of the number's last character
    int consumed_count; // bytes held in consumed
    unsigned char consumed[3];
};

// Keeps the last few consumed bytes: only the number's last character and what follows it
// matter for where the slots begin.
void keep(CountText &text, int c) {
    if (text.consumed_count == 3) {
        text.consumed[0] = text.consumed[1];
        text.consumed[1] = text.consumed[2];
        text.consumed_count = 2;
        text.last--;
    }
    text.consumed[text.consumed_count++] = static_cast<unsigned char>(c);
}

bool readcount(FILE *file, CountText &text) {
    text = {0, -1, 0, {0, 0, 0}};
    int c = getc(file);
    while (c != EOF && isspace(c))
        c = getc(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = getc(file);
    }
    int base = 10;
    long long magnitude = 0;
    if (c == '0') {
        keep(text, c);
        text.last = text.consumed_count - 1;
        c = getc(file);
        if (c == 'x' || c == 'X') {
            keep(text, c); // "0x" with no hex digit after it reads as 0
            base = 16;
            c = getc(file);
        } else {
            base = 8;
        }
    }
    for (int v; c != EOF && (v = digitvalue(c, base)) >= 0; c = getc(file)) {
        keep(text, c);
        text.last = text.consumed_count - 1;
        // Saturate: a count this large is absurd for any file and is treated as such below.
        magnitude = magnitude * base + v;
        if (magnitude > INT32_MAX)
            magnitude = static_cast<long long>(INT32_MAX) + 1;
    }
    if (c != EOF)
        keep(text, c);
    if (text.last < 0)
        return false;
    if (negative)
        text.value = magnitude > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-magnitude);
    else
        text.value = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
    return true;
}

uint32_t littleword(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void logandprint(EngineLog *log, const char *text) {
    logline(log, text);
    diagnostictext(text);
}

// Reads up to `count` slots starting with the bytes already consumed after the count's last
// character. Only whole slots are kept; a trailing partial slot counts as not supplied.
// Returns false on an allocation failure.
bool readslots(FILE *file, const CountText &text, int32_t count, OpeningBook &book) {
    unsigned char pending[BOOK_ENTRY_BYTES];
    int pending_bytes = 0;
    for (int k = text.last; k < text.consumed_count; k++)
        pending[pending_bytes++] = text.consumed[k];

    int32_t capacity = 0;
    BookEntry *entries = nullptr;
    int32_t stored = 0;
    bool more = true;
    while (more && stored < count) {
        if (stored == capacity) {
            // Grow geometrically, never past the claimed count, so memory follows the data
            // the file really holds.
            int32_t room = capacity > READ_CHUNK_SLOTS ? capacity : READ_CHUNK_SLOTS;
            if (room > count - capacity)
                room = count - capacity;
            // In a 32-bit build the byte count of a table this size would wrap.
            if (static_cast<uint64_t>(capacity) + static_cast<uint64_t>(room) >
                SIZE_MAX / sizeof(BookEntry)) {
                std::free(entries);
                return false;
            }
            auto *grown = static_cast<BookEntry *>(
                std::realloc(entries, static_cast<size_t>(capacity + room) * sizeof(BookEntry)));
            if (grown == nullptr) {
                std::free(entries);
                return false;
            }
            entries = grown;
            capacity += room;
        }
        while (pending_bytes < BOOK_ENTRY_BYTES) {
            size_t got = fread(pending + pending_bytes, 1,
                               static_cast<size_t>(BOOK_ENTRY_BYTES - pending_bytes), file);
            if (got == 0) {
                more = false;
                break;
            }
            pending_bytes += static_cast<int>(got);
        }
        if (pending_bytes < BOOK_ENTRY_BYTES)
            break;
        entries[stored++] = {littleword(pending), littleword(pending + 4)};
        pending_bytes = 0;
    }
    if (stored == 0) {
        // Keep a table so the book counts as loaded: every slot is empty.
        std::free(entries);
        entries = static_cast<BookEntry *>(std::calloc(1, sizeof(BookEntry)));
        if (entries == nullptr)
            return false;
    } else if (stored < capacity) {
        auto *fitted =
            static_cast<BookEntry *>(std::realloc(entries, static_cast<size_t>(stored) * sizeof(BookEntry)));
        if (fitted != nullptr)
            entries = fitted;
    }
    book.entries = entries;
    book.stored = stored;
    return true;
}

} // namespace

OpeningBook loadbookfile(const char *path, const char *directory, EngineLog *log) {
    OpeningBook book = {nullptr, 0, 0, 0};
    char line[LINE_SIZE];

    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        snprintf(line, sizeof line, BOOKLOG_NOT_FOUND, directory, PATH_SEPARATOR, PATH_SEPARATOR);
        logline(log, line);
        return book;
    }

    diagnostictext(BOOKCONSOLE_LOADING);
    CountText text;
    if (!readcount(file, text)) {
        fclose(file);
        logandprint(log, BOOKLOG_NO_COUNT);
        return book;
    }
    diagnostic(BOOKCONSOLE_CLAIMED_ENTRIES, text.value);
    if (text.value < 1) {
        fclose(file);
        snprintf(line, sizeof line, BOOKLOG_BAD_COUNT, text.value);
        logandprint(log, line);
        return book;
    }

    if (!readslots(file, text, text.value, book)) {
        fclose(file);
        logline(log, BOOKLOG_NO_MEMORY);
        return book;
    }
    fclose(file);
    book.book_entries = text.value;

    // What is really in memory; for an honest file that is the claimed table.
    size_t kilobytes = static_cast<size_t>(book.stored) * BOOK_ENTRY_BYTES / 1024;
    snprintf(line, sizeof line, BOOKLOG_TABLE_MEMORY, kilobytes);
    logandprint(log, line);
    snprintf(line, sizeof line, BOOKLOG_TABLE_ENTRIES, book.book_entries);
    logandprint(log, line);

    for (int32_t i = 0; i < book.stored; i++)
        if (book.entries[i].lock != 0)
            book.book_moves++;
    snprintf(line, sizeof line, BOOKLOG_MOVES, book.book_moves);
    logline(log, line);
    return book;
}

OpeningBook loadbook(EngineLog *log) {
    char directory[WORKING_DIR_SIZE];
    if (getworkingdir(directory, sizeof directory) == 0)
        directory[0] = '\0';
    char path[32];
    snprintf(path, sizeof path, "engines%cbook.bin", PATH_SEPARATOR);
    return loadbookfile(path, directory, log);
}

void freebook(OpeningBook &book) {
    std::free(book.entries);
    book = {nullptr, 0, 0, 0};
}

} // namespace quor
