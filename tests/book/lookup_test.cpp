// Finding positions in the book and choosing among book moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "book_test_util.h"
#include "hash/hashkeys.h"
#include "search/context.h"

namespace quor {
namespace {

using testing::CapturedLog;

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// A book held in memory: every slot is stored, none virtual.
struct MemoryBook {
    std::vector<BookEntry> slots;
    explicit MemoryBook(int32_t n) : slots(static_cast<size_t>(n), BookEntry{0, 0}) {}
    OpeningBook book() {
        int32_t moves = 0;
        for (const BookEntry &slot : slots)
            moves += slot.lock != 0;
        return {slots.data(), static_cast<int32_t>(slots.size()), moves, static_cast<int32_t>(slots.size())};
    }
    int32_t home(const Position &p) const {
        uint32_t key, lock;
        hashkey(p, key, lock);
        return static_cast<int32_t>(key % slots.size());
    }
    void put(int32_t slot, const Position &p, int move, int value, int depth, int32_t side = 0) {
        uint32_t key, lock;
        hashkey(p, key, lock);
        slots[static_cast<size_t>(slot)] = {lock, bookinfo(move, value, side != 0 ? side : p.side, depth)};
    }
};

Position after(const Position &p, int move) {
    MoveList list;
    EXPECT_LT(move, bookmoves(p, list));
    Position next = p;
    makemove(next, list.moves[move]);
    return next;
}

std::string text(const Position &p, int move) {
    MoveList list;
    bookmoves(p, list);
    char t[MOVETEXT_SIZE];
    movetext(list.moves[move], p, t);
    return t;
}

struct Lookup {
    int found;
    int value, depth, move;
    std::string reply;
    std::string out;
};

Lookup lookup(OpeningBook book, int setting, EngineLog *log = nullptr, Position p = START) {
    Lookup r = {0, -9999, -9999, -9999, "", ""};
    char reply[REPLY_SIZE] = "previous reply";
    ::testing::internal::CaptureStdout();
    r.found = booklookup(p, &r.value, &r.depth, &r.move, reply, log, book, setting);
    r.out = ::testing::internal::GetCapturedStdout();
    r.reply = reply;
    return r;
}

class BookLookup : public ::testing::Test {
  protected:
    void SetUp() override { installhashkeys(); }
};

// The root sits in the last slot and its first move's successor wrapped to slot 1, both
// homed near the end: each is found only through the wrap from N - 1 to 0.
TEST_F(BookLookup, WrapsFromTheLastSlotToTheFirst) {
    const Position child = after(START, 0);
    int32_t n = 100;
    for (;; n++) {
        MemoryBook probe(n);
        if (probe.home(START) >= n - 40 && probe.home(START) < n - 1 && probe.home(child) >= n - 40)
            break;
    }
    MemoryBook m(n);
    m.put(n - 1, START, 2, 15, 7);
    m.put(1, child, 0, -11, 6);
    CapturedLog log;
    Lookup r = lookup(m.book(), 3, log.get());
    ASSERT_EQ(r.found, 1);
    EXPECT_NE(r.out.find("found position in book at index " + std::to_string(n - 1)), std::string::npos);
    EXPECT_EQ(r.move, 2);
    EXPECT_EQ(r.value, 15);
    EXPECT_EQ(r.depth, 7);
    EXPECT_EQ(r.reply, "book  " + text(START, 0) + " v11 d7   ");
}

// A file that holds only its first slots while claiming many more: the probes that start in
// the slots it does not hold see them as empty and wrap into the ones it does.
TEST_F(BookLookup, SlotsTheFileDoesNotHoldAreEmptyToTheProbes) {
    const Position child = after(START, 0);
    int32_t n = 100;
    for (;; n++) {
        MemoryBook probe(n);
        if (probe.home(START) >= n - 40 && probe.home(child) >= n - 40)
            break;
    }
    MemoryBook m(3);
    m.put(1, START, 1, -9, 4);
    m.put(2, child, 0, 3, 5);
    const std::string count = std::to_string(n);
    m.slots[0] = {static_cast<uint8_t>(count.back()), 0};
    testing::TempDir dir;
    testing::writebytes(dir.file("book.bin"), testing::bookbytes(count, m.slots));
    ::testing::internal::CaptureStdout();
    testing::BookHolder held{loadbookfile(dir.file("book.bin").c_str(), dir.path().c_str(), nullptr)};
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(held.book.book_entries, n);
    ASSERT_EQ(held.book.stored, 3);
    Lookup r = lookup(held.book, 3);
    ASSERT_EQ(r.found, 1);
    EXPECT_NE(r.out.find("found position in book at index 1"), std::string::npos);
    EXPECT_EQ(r.move, 1);
    EXPECT_EQ(r.value, -9);
    EXPECT_EQ(r.reply, "book  " + text(START, 0) + " v-3 d6   ");
}

TEST_F(BookLookup, SlotForTheOtherSideIsPassedOver) {
    MemoryBook m(997);
    const int32_t h = m.home(START);
    m.put(h, START, 1, 40, 3, WHITE); // same lock, White to move
    {
        Lookup r = lookup(m.book(), 3);
        EXPECT_EQ(r.found, 0);
        EXPECT_EQ(r.reply, "previous reply");
        EXPECT_NE(r.out.find("position not found in book after 64 iterations"), std::string::npos);
    }
    m.put((h + 5) % 997, START, 4, -3, 9);
    Lookup r = lookup(m.book(), 3);
    ASSERT_EQ(r.found, 1);
    EXPECT_EQ(r.move, 4);
    EXPECT_EQ(r.value, -3);
    // A successor entry for the wrong side gives no candidate value either.
    MemoryBook s(997);
    s.put(s.home(START), START, 1, 0, 3);
    s.put(s.home(after(START, 0)), after(START, 0), 0, 5, 2, BLACK);
    EXPECT_EQ(lookup(s.book(), 3).reply.rfind("book move: ", 0), 0u);
}

TEST_F(BookLookup, EntryBeyondTheWindowIsNotFound) {
    MemoryBook m(997);
    const int32_t h = m.home(START);
    m.put((h + BOOK_PROBES) % 997, START, 1, 0, 3);
    EXPECT_EQ(lookup(m.book(), 3).found, 0);
    m.put((h + BOOK_PROBES - 1) % 997, START, 1, 0, 3);
    EXPECT_EQ(lookup(m.book(), 3).found, 1);
}

// The book line lists the known moves best first by value * 100 + depth; a later matching
// slot of a successor overrides an earlier one.
TEST_F(BookLookup, BookLineIsSortedAndTheStoredMoveIsPlayedAtSettingThree) {
    MemoryBook m(4099);
    m.put(m.home(START), START, 3, 8, 11);
    const int successor_values[] = {-10, 5, -10, 7}; // from the successor's side
    const int successor_depths[] = {8, 4, 11, 9};
    for (int j = 0; j < 4; j++) {
        Position c = after(START, j);
        m.put(m.home(c) + 1, c, 0, successor_values[j], successor_depths[j]);
    }
    // An earlier slot of move 1's successor with another value loses to the later one.
    m.put(m.home(after(START, 1)), after(START, 1), 0, 99, 1);
    Lookup r = lookup(m.book(), 3);
    ASSERT_EQ(r.found, 1);
    EXPECT_EQ(r.reply, "book  " + text(START, 2) + " v10 d12   " + text(START, 0) + " v10 d9   " +
                           text(START, 1) + " v-5 d5   " + text(START, 3) + " v-7 d10   ");
    EXPECT_EQ(r.move, 3);
    EXPECT_EQ(r.value, 8);
    EXPECT_EQ(r.depth, 11);
}

// With equal best values setting 2 chooses between the two best moves; setting 1 also takes
// the third (5: within 9 of 12 and above -30), never the fourth (-4) or the last. The draw
// is the runtime generator's first number after seeding it with the current second, taken
// mod the number of candidates, and the outputs are the chosen move's candidate values.
TEST_F(BookLookup, SettingsOneAndTwoChooseAmongGoodMoves) {
    MemoryBook m(4099);
    m.put(m.home(START), START, 6, 0, 5);
    const int successor_values[] = {-12, -12, -5, 20, 4};
    const int successor_depths[] = {3, 6, 2, 9, 1};
    for (int j = 0; j < 5; j++) {
        Position c = after(START, j);
        m.put(m.home(c), c, 0, successor_values[j], successor_depths[j]);
    }
    // Best first by value * 100 + depth: move 1 (12, d7), move 0 (12, d4), move 2 (5, d3).
    const int sorted[] = {1, 0, 2};
    for (int setting : {1, 2}) {
        SCOPED_TRACE(setting);
        const int candidates = setting == 2 ? 2 : 3;
        Lookup r;
        time_t before, after_lookup;
        do {
            before = time(nullptr);
            r = lookup(m.book(), setting);
            after_lookup = time(nullptr);
        } while (before != after_lookup);
        ASSERT_EQ(r.found, 1);
        srand(static_cast<unsigned>(before));
        const int chosen = sorted[rand() % candidates];
        EXPECT_EQ(r.move, chosen);
        EXPECT_EQ(r.value, -successor_values[chosen]);
        EXPECT_EQ(r.depth, successor_depths[chosen] + 1);
    }
    for (int setting : {3, 4, -1}) {
        Lookup r = lookup(m.book(), setting);
        EXPECT_EQ(r.move, 6);
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(r.depth, 5);
    }
}

// Without the first generated move's successor the book offers nothing to choose from.
TEST_F(BookLookup, FirstMoveMissingGivesTheSingleBookMoveLine) {
    MemoryBook m(4099);
    m.put(m.home(START), START, 2, -4, 13);
    for (int j = 1; j < 5; j++) {
        Position c = after(START, j);
        m.put(m.home(c), c, 0, 0, 4);
    }
    for (int setting : {1, 2, 3}) {
        Lookup r = lookup(m.book(), setting);
        ASSERT_EQ(r.found, 1);
        EXPECT_EQ(r.reply, "book move: " + text(START, 2) + " v -4 d 13");
        EXPECT_EQ(r.move, 2);
    }
}

TEST_F(BookLookup, LogsEveryProbe) {
    MemoryBook m(4099);
    const int32_t h = m.home(START);
    m.put(h, START, 1, 0, 3, WHITE);
    m.put((h + 1) % 4099, START, 1, 0, 3);
    uint32_t key, lock;
    hashkey(START, key, lock);
    CapturedLog log;
    Lookup r = lookup(m.book(), 3, log.get());
    ASSERT_EQ(r.found, 1);
    const std::string l = log.text();
    char line[512];
    snprintf(line, sizeof line,
             "\nhash is %i (key) %i (lock), index is %i, searching through 4099 book entries\nthe size of an "
             "int32 is 4\niteration 0 index %i: %i =? %i\n\npotential match in book found\niteration 1 index "
             "%i: %i =? %i\n\npotential match in book found\nfound position in book at index %i",
             static_cast<int32_t>(key), static_cast<int32_t>(lock), h, h, static_cast<int32_t>(lock),
             static_cast<int32_t>(lock), (h + 1) % 4099, static_cast<int32_t>(lock),
             static_cast<int32_t>(lock), (h + 1) % 4099);
    EXPECT_NE(l.find(line), std::string::npos) << l;
    EXPECT_EQ(l.find("\n\n"), 0u); // the board picture comes first
    EXPECT_EQ(r.out, "previous replyfound position in book at index " + std::to_string((h + 1) % 4099));
}

struct ChoiceCase {
    const char *name;
    std::vector<int32_t> values; // sorted, BOOK_NO_VALUE for moves not in the book
    int setting;
    int last; // -1: the stored move
};

TEST(BookChoice, RangeBySetting) {
    const ChoiceCase cases[] = {
        {"equal best", {12, 12, 5}, 2, 1},
        {"near best", {12, 5, 1}, 1, 1},
        {"near best, none", {-25, -33, -40}, 1, 0},
        {"floor", {-20, -29, -30}, 1, 1},
        {"equal best, none", {12, 11, 11}, 2, 0},
        {"stored at 3", {12, 12, 12}, 3, -1},
        {"stored above 3", {12, 12, 12}, 9, -1},
        {"other setting", {12, 12, 12}, -2, -1},
        {"one known move", {12, BOOK_NO_VALUE, BOOK_NO_VALUE}, 1, -1},
        {"known after a gap", {12, BOOK_NO_VALUE, 8}, 1, 2},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        BookCandidates k = {};
        k.count = static_cast<int>(c.values.size());
        for (int i = 0; i < k.count; i++)
            k.value[i] = c.values[static_cast<size_t>(i)];
        EXPECT_EQ(bookchoicerange(k, c.setting), c.last);
    }
}

TEST(BookChoice, SortIsByValueThenDepthAndStable) {
    BookCandidates k = {};
    const int32_t values[] = {10, BOOK_NO_VALUE, 10, 3, 10, 10};
    const int32_t depths[] = {9, 0, 12, 40, 9, 12};
    k.count = 6;
    for (int i = 0; i < k.count; i++) {
        k.value[i] = values[i];
        k.depth[i] = depths[i];
        k.index[i] = i;
    }
    booksort(k);
    const int32_t order[] = {2, 5, 0, 4, 3, 1};
    for (int i = 0; i < k.count; i++) {
        EXPECT_EQ(k.index[i], order[i]) << i;
        EXPECT_EQ(k.value[i], values[order[i]]);
        EXPECT_EQ(k.depth[i], depths[order[i]]);
    }
    // Equal keys keep their generator order.
    BookCandidates e = {};
    e.count = 5;
    for (int i = 0; i < e.count; i++) {
        e.value[i] = i == 2 ? 1 : 7;
        e.depth[i] = 3;
        e.index[i] = i;
    }
    booksort(e);
    const int32_t kept[] = {0, 1, 3, 4, 2};
    for (int i = 0; i < e.count; i++)
        EXPECT_EQ(e.index[i], kept[i]) << i;
}

// Entries with any bits: locks that match the root or its successors, move indices beyond
// the move list, extreme values. The lookup must stay inside its arrays whatever it finds.
TEST_F(BookLookup, AnyBitPatternIsSafe) {
    std::mt19937 random(7);
    MemoryBook m(61);
    uint32_t key, lock;
    std::vector<uint32_t> locks;
    hashkey(START, key, lock);
    locks.push_back(lock);
    for (int j = 0; j < 7; j++) {
        hashkey(after(START, j), key, lock);
        locks.push_back(lock);
    }
    for (int round = 0; round < 300; round++) {
        for (BookEntry &slot : m.slots)
            slot = {random() % 3 == 0 ? locks[random() % locks.size()] : static_cast<uint32_t>(random()),
                    static_cast<uint32_t>(random())};
        for (int setting : {1, 2, 3}) {
            Lookup r = lookup(m.book(), setting);
            if (r.found == 0)
                continue;
            EXPECT_GE(r.move, 0);
            EXPECT_LE(r.move, BOOK_MAX_MOVE_INDEX);
            EXPECT_GE(r.depth, 0);
            EXPECT_LE(r.depth, BOOK_MAX_DEPTH + 1);
            EXPECT_LT(r.reply.size(), static_cast<size_t>(REPLY_SIZE));
        }
    }
}

} // namespace
} // namespace quor
