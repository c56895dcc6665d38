// Finding a position in the book and choosing the move to play. The root's entry gives the
// stored best move; the successors' entries give every book move a value, so that the book
// setting can pick at random among moves that are about as good as the best.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/boardlog.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/booktexts.h"
#include "common/diagnostic.h"
#include "common/text.h"
#include "hash/hashkeys.h"

namespace quor {

namespace {

constexpr int LINE_SIZE = 256;

// Setting 1 accepts moves within this much of the best and above a floor; setting 2 only
// moves that equal the best.
constexpr int CHOICE_MARGIN = 10;
constexpr int CHOICE_FLOOR = -30;
constexpr int SETTING_NEAR_BEST = 1;
constexpr int SETTING_EQUAL_BEST = 2;
constexpr int SETTING_STORED_MOVE = 3;

// One point of value outweighs any depth difference below 100, so depth only breaks ties: value 6
// at depth 3 gives 603 and sorts ahead of value 5 at depth 12, which gives 512.
constexpr int SORT_VALUE_WEIGHT = 100;

int32_t asint(uint32_t word) {
    return static_cast<int32_t>(word);
}

int sortkey(const BookCandidates &c, int k) {
    return c.value[k] * SORT_VALUE_WEIGHT + c.depth[k];
}

} // namespace

// Ordinary moves are generated only when there is no capture. The order of the list is what a
// stored move index refers to, and bookscored and readjournal compare their value counts with this
// count, so a change here invalidates existing books and journals.
int bookmoves(const Position &position, MoveList &list) {
    int32_t values[MAXMOVES] = {};
    int count = generatecaptures(position, list, values, 0);
    if (count == 0) {
        Position scratch = position;
        count = generatemoves(NO_HISTORY, scratch, list, values, 0, 0);
    }
    if (count < 0)
        count = 0;
    return count < MAXMOVES ? count : MAXMOVES;
}

// Probes at most BOOK_PROBES slots from the home slot and returns the index of the first one
// matching in both lock and side. A slot that fails either test doesn't end the search.
int32_t bookfind(const OpeningBook &book, uint32_t key, uint32_t lock, int32_t side, EngineLog *log) {
    if (!bookloaded(book))
        return -1;
    int32_t i = bookhome(book, key);
    for (int t = 0; t < BOOK_PROBES; t++) {
        BookEntry slot = bookslot(book, i);
        logformat(log, BOOKLOG_PROBE, t, i, asint(slot.lock), asint(lock));
        if (slot.lock == lock) {
            logline(log, BOOKLOG_POTENTIAL_MATCH);
            if (bookside(slot.info) == side)
                return i;
        }
        // The window wraps at the claimed size: with 1000 entries, slot 999 is followed by slot 0.
        // In a short file that size exceeds book.stored.
        i = i + 1 == book.book_entries ? 0 : i + 1;
    }
    return -1;
}

void bookcandidates(const OpeningBook &book, const Position &position, BookCandidates &candidates) {
    MoveList list;
    candidates.count = bookmoves(position, list);
    for (int j = 0; j < candidates.count; j++) {
        candidates.moves[j] = list.moves[j];
        // Stays in place when no slot matches the successor, and marks the move as unknown to the
        // later steps.
        candidates.value[j] = BOOK_NO_VALUE;
        candidates.depth[j] = 0;
        candidates.index[j] = j;
        if (!bookloaded(book))
            continue;
        Position next = position;
        makemove(next, list.moves[j]);
        uint32_t key, lock;
        hashkey(next, key, lock);
        // Every slot of the window counts and a later match wins, unlike the root's probe.
        int32_t i = bookhome(book, key);
        for (int t = 0; t < BOOK_PROBES; t++) {
            BookEntry slot = bookslot(book, i);
            if (slot.lock == lock && bookside(slot.info) == next.side) {
                // The successor is stored from the opponent's side, so its value changes sign and
                // the move leading to it adds one ply: -15 at depth 8 becomes 15 at depth 9.
                candidates.value[j] = -bookvalue(slot.info);
                candidates.depth[j] = bookdepth(slot.info) + 1;
            }
            i = i + 1 == book.book_entries ? 0 : i + 1;
        }
    }
}

// Sorts value, depth and index together but leaves moves in generator order, so afterwards a move
// must be read as moves[index[k]]. The strict comparison keeps equal keys in generator order.
void booksort(BookCandidates &c) {
    for (int pass = 0; pass < c.count; pass++)
        for (int k = 0; k + 1 < c.count; k++)
            if (sortkey(c, k) < sortkey(c, k + 1)) {
                int32_t v = c.value[k], d = c.depth[k], x = c.index[k];
                c.value[k] = c.value[k + 1];
                c.depth[k] = c.depth[k + 1];
                c.index[k] = c.index[k + 1];
                c.value[k + 1] = v;
                c.depth[k + 1] = d;
                c.index[k + 1] = x;
            }
}

// Expects candidates already sorted by booksort. Returns the last place that may be drawn, place 0
// being the best, or -1 to keep the stored move.
int bookchoicerange(const BookCandidates &c, int book_setting) {
    int known = 0;
    for (int k = 0; k < c.count; k++)
        if (c.value[k] != BOOK_NO_VALUE)
            known = k + 1;
    if (known <= 1 || book_setting >= SETTING_STORED_MOVE)
        return -1;
    int last = 0;
    if (book_setting == SETTING_EQUAL_BEST) {
        for (int k = 1; k < c.count; k++)
            if (c.value[k] == c.value[0])
                last = k;
    } else if (book_setting == SETTING_NEAR_BEST) {
        // With a best of 20, a 14 qualifies but a 10 doesn't, since both bounds are exclusive.
        // With a best of -25 the floor decides: -28 qualifies, -30 doesn't.
        for (int k = 1; k < c.count; k++)
            if (c.value[k] > c.value[0] - CHOICE_MARGIN && c.value[k] > CHOICE_FLOOR)
                last = k;
    } else {
        return -1;
    }
    return last;
}

int booklookup(Position &position, int *value, int *depth, int *move_index, char *reply, EngineLog *log,
               const OpeningBook &book, int book_setting) {
    if (!bookloaded(book))
        return 0;

    // The root's key, lock and home slot.
    logboard(position, log);
    uint32_t key, lock;
    hashkey(position, key, lock);
    logformat(log, BOOKLOG_KEYS, asint(key), asint(lock), bookhome(book, key), book.book_entries);
    diagnostictext(reply, REPLY_SIZE);
    logformat(log, BOOKLOG_INT_SIZE, sizeof(int32_t));

    // The probe.
    int32_t found = bookfind(book, key, lock, position.side, log);
    char line[LINE_SIZE];
    if (found < 0)
        snprintf(line, sizeof line, BOOKLOG_NOT_IN_BOOK, BOOK_PROBES);
    else
        snprintf(line, sizeof line, BOOKLOG_IN_BOOK, found);
    logline(log, line);
    diagnostictext(line);
    if (found < 0)
        return 0;

    // The outputs are filled from the root's entry first, so the returns below that make no choice
    // leave the stored move standing.
    BookEntry entry = bookslot(book, found);
    *value = bookvalue(entry.info);
    *depth = bookdepth(entry.info);
    *move_index = bookmove(entry.info);

    // The successors.
    BookCandidates c;
    bookcandidates(book, position, c);

    // Without the first move's successor the book has nothing to choose from.
    char text[MOVETEXT_SIZE];
    // Must run before booksort, while place 0 is still the generator's first move. The builder's
    // expand queues that successor even when it is outside the margin.
    if (c.count == 0 || c.value[0] == BOOK_NO_VALUE) {
        if (*move_index < c.count)
            movetext(c.moves[*move_index], position, text);
        else
            snprintf(text, sizeof text, BOOKREPLY_UNKNOWN_MOVE);
        snprintf(reply, REPLY_SIZE, BOOKREPLY_MOVE, text, *value, *depth);
        return 1;
    }

    // The book line, best first.
    snprintf(reply, REPLY_SIZE, BOOKREPLY_LINE);
    booksort(c);
    for (int k = 0; k < c.count; k++) {
        if (c.value[k] == BOOK_NO_VALUE)
            continue;
        movetext(c.moves[c.index[k]], position, text);
        appendtext(reply, REPLY_SIZE, BOOKREPLY_LINE_MOVE, text, c.value[k], c.depth[k]);
    }

    // The choice.
    int last = bookchoicerange(c, book_setting);
    if (last < 0)
        return 1;
    srand(static_cast<unsigned>(time(nullptr)));
    // A last of 2 draws a place from 0 to 2; c.index then turns the sorted place back into a
    // generator index.
    int p = rand() % (last + 1);
    *value = c.value[p];
    *depth = c.depth[p];
    *move_index = c.index[p];
    return 1;
}

} // namespace quor
