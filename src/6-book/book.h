// The opening book: a hash table of evaluated positions read from "engines/book.bin".
//
// File layout: the slot count N as text (read like "%i": blanks, a sign, decimal, 0x hex or
// 0-prefixed octal), then N slots of 8 bytes, two little-endian words each. The slots begin
// at the byte that holds the count's last character, so the first slot's lowest byte is
// that character. A position with hash key k lives in slot k mod N or one of the
// BOOK_PROBES - 1 slots after it (wrapping), and is recognised by its lock and side.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "common/log.h"

namespace quor {

struct BookEntry {
    uint32_t lock; // 0: empty slot
    uint32_t info; // move 0-4, value 5-16, side 17 (1: White to move), depth 19-27 (plies)
};
static_assert(sizeof(BookEntry) == 8);

constexpr int BOOK_ENTRY_BYTES = 8;
constexpr int BOOK_PROBES = 64;
// Candidate value of a move whose successor is not in the book.
constexpr int BOOK_NO_VALUE = -2000;

// The info word's fields.
constexpr uint32_t BOOK_MOVE_MASK = 0x1Fu;
constexpr int BOOK_VALUE_SHIFT = 5;
constexpr uint32_t BOOK_VALUE_MASK = 0xFFFu;
constexpr int BOOK_SIDE_SHIFT = 17;
constexpr int BOOK_DEPTH_SHIFT = 19;
constexpr uint32_t BOOK_DEPTH_MASK = 0x1FFu;
constexpr int BOOK_MAX_MOVE_INDEX = 31;
constexpr int BOOK_MIN_VALUE = -2048;
constexpr int BOOK_MAX_VALUE = 2047;
constexpr int BOOK_MAX_DEPTH = 511;

constexpr int bookmove(uint32_t info) {
    return static_cast<int>(info & BOOK_MOVE_MASK);
}
constexpr int bookvalue(uint32_t info) {
    int raw = static_cast<int>((info >> BOOK_VALUE_SHIFT) & BOOK_VALUE_MASK);
    return raw >= 2048 ? raw - 4096 : raw;
}
constexpr int32_t bookside(uint32_t info) {
    return ((info >> BOOK_SIDE_SHIFT) & 1u) != 0 ? WHITE : BLACK;
}
constexpr int bookdepth(uint32_t info) {
    return static_cast<int>((info >> BOOK_DEPTH_SHIFT) & BOOK_DEPTH_MASK);
}
// Packs the fields; each is cut to its width (callers keep them in range).
constexpr uint32_t bookinfo(int move, int value, int32_t side, int depth) {
    return (static_cast<uint32_t>(move) & BOOK_MOVE_MASK) |
           ((static_cast<uint32_t>(value) & BOOK_VALUE_MASK) << BOOK_VALUE_SHIFT) |
           (side == WHITE ? 1u << BOOK_SIDE_SHIFT : 0u) |
           ((static_cast<uint32_t>(depth) & BOOK_DEPTH_MASK) << BOOK_DEPTH_SHIFT);
}

// The table has book_entries slots; only the first `stored` are in memory. The file may
// claim more slots than it holds, and those are empty: keeping them virtual means a count
// that lies costs nothing.
struct OpeningBook {
    BookEntry *entries; // `stored` slots, nullptr when no book is loaded
    int32_t book_entries;
    int32_t book_moves; // slots in use
    int32_t stored = 0;
};

inline bool bookloaded(const OpeningBook &book) {
    return book.entries != nullptr && book.book_entries > 0;
}

inline BookEntry bookslot(const OpeningBook &book, int32_t index) {
    if (index < 0 || index >= book.stored)
        return {0, 0};
    return book.entries[index];
}

inline int32_t bookhome(const OpeningBook &book, uint32_t key) {
    return static_cast<int32_t>(key % static_cast<uint32_t>(book.book_entries));
}

// Reads the book file below the current working directory; returns a book with no entries
// when there is none (or it cannot be used).
OpeningBook loadbook(EngineLog *log);
// The same for a given file; directory is only named in the message for a missing file.
OpeningBook loadbookfile(const char *path, const char *directory, EngineLog *log);
void freebook(OpeningBook &book);

// 1 when position is in the book: fills value, depth and the move's index in generator order,
// and writes its text into reply (REPLY_SIZE characters). book_setting chooses among good moves.
int booklookup(Position &position, int *value, int *depth, int *move_index, char *reply, EngineLog *log,
               const OpeningBook &book, int book_setting);

// The slot that holds the position with this key, lock and side to move: the first match of
// lock and side within BOOK_PROBES slots of its home, or -1. Logs every probe when log is open.
int32_t bookfind(const OpeningBook &book, uint32_t key, uint32_t lock, int32_t side, EngineLog *log);

// The position's moves in the order the book's move indices count them: its captures when it
// has any, else its ordinary moves. Returns their number.
int bookmoves(const Position &position, MoveList &list);

// What the book knows about each move of a position, in generator order before booksort and
// best first after it.
struct BookCandidates {
    int count;
    int32_t value[MAXMOVES]; // BOOK_NO_VALUE when the successor is not in the book
    int32_t depth[MAXMOVES];
    int32_t index[MAXMOVES]; // the move's index in generator order
    Move moves[MAXMOVES];    // in generator order, indexed by index[]
};

// Generates the moves of position (captures, else ordinary moves) and looks up each successor.
void bookcandidates(const OpeningBook &book, const Position &position, BookCandidates &candidates);
// Sorts by value * 100 + depth, highest first; equal keys keep their order.
void booksort(BookCandidates &candidates);
// The engine chooses evenly among sorted positions 0 to the returned one, or plays the stored
// move when this is -1 (book setting 3 and above, or fewer than two moves to choose from).
int bookchoicerange(const BookCandidates &sorted, int book_setting);

} // namespace quor
