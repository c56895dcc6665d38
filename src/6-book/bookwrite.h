// Writing book files for the book builder; the engine itself only reads them.
//
// The table is laid out so that the engine's reader finds every entry: each lies within
// BOOK_PROBES slots of its home (key mod N, wrapping), the table is at most about two-thirds
// full, and slot 0 begins with the last character of the count text, since the reader starts
// the slots there.
#pragma once

#include <cstdint>
#include <vector>

#include "book/book.h"

namespace quor {

// One position for the table: where it belongs (key), how it is recognised (lock) and what
// the slot says about it (info, as bookinfo packs it).
struct BookRecord {
    uint32_t key;
    uint32_t lock;
    uint32_t info;
};

struct BookTable {
    std::vector<BookEntry> slots; // N slots; slot 0 may be the filler described below
    int32_t placed;               // records in the table
    int32_t dropped;              // records that could not be placed (lock 0, or hopeless clusters)
    bool filler;                  // slot 0 holds no record, only the count's last character
};

// Chooses N and places the records by linear probing. Slot 0 holds a record whose lock
// starts with the count's last digit when one fits there; otherwise it is a filler slot
// whose lock is that digit alone and whose move index is beyond any move list, so even a
// chance match plays nothing.
BookTable placebook(const std::vector<BookRecord> &records);

// The file's bytes: the count text, then the slots starting on its last character.
std::vector<unsigned char> bookfilebytes(const BookTable &table);

// Writes the file through a temporary file in the same folder, so a reader never sees half a
// book. Returns false with errno set when it cannot.
bool writebookfile(const char *path, const BookTable &table);

} // namespace quor
