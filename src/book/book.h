// The opening book: a hash table of evaluated positions read from "engines/book.bin".
#pragma once

#include <cstdint>

#include "board/position.h"
#include "interface/log.h"

namespace quor {

struct BookEntry {
    uint32_t lock; // 0: empty slot
    uint32_t info; // move 0-4, value 5-16, side 17 (1: White to move), depth 19-27 (plies)
};
static_assert(sizeof(BookEntry) == 8);

struct OpeningBook {
    BookEntry *entries; // book_entries slots, nullptr when no book is loaded
    int32_t book_entries;
    int32_t book_moves; // slots in use
};

// Reads the book file below the current working directory; returns a book with no entries
// when there is none (or it cannot be used).
OpeningBook loadbook(EngineLog *log);

// 1 when position is in the book: fills value, depth and the move's index in generator order,
// and writes its text into reply (REPLY_SIZE characters). book_setting chooses among good moves.
int booklookup(Position &position, int *value, int *depth, int *move_index, char *reply,
               EngineLog *log, const OpeningBook &book, int book_setting);

} // namespace quor
