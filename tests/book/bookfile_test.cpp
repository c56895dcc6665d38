// Loading book files: the count text, where the slots start, and files that lie.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>
#include <string>

#include "book/book.h"
#include "book_test_util.h"
#include "platform/platform.h"

namespace quor {
namespace {

using testing::bookbytes;
using testing::BookHolder;
using testing::CapturedLog;
using testing::TempDir;
using testing::writebytes;

// Slot 0 must start with the count's last character; the other bytes mark the slot.
BookEntry firstslot(char last) {
    // The lock is stored lowest byte first, so the count's last character leads the slot. For '3'
    // it is 0x5A5A0133: the byte 0x01 after the digit ends the number, and the upper half 0x5A5A
    // is the mark the tests look for.
    return {static_cast<uint8_t>(last) | 0x5A5A0100u, 0x00112233u};
}
constexpr BookEntry FULL = {0xDEADBEEFu, 0x01020304u};
constexpr BookEntry EMPTY = {0, 0x7FFFFFFFu}; // info without a lock is still an empty slot

// Writes the bytes as a book file and loads it, keeping the loader's progress text out of the test
// output. The caller owns the returned book and puts it in a BookHolder to have it freed.
OpeningBook loadbytes(const TempDir &dir, const std::string &bytes, EngineLog *log = nullptr) {
    writebytes(dir.file("book.bin"), bytes);
    ::testing::internal::CaptureStdout();
    OpeningBook book = loadbookfile(dir.file("book.bin").c_str(), dir.path().c_str(), log);
    ::testing::internal::GetCapturedStdout();
    return book;
}

struct CountCase {
    const char *name;
    std::string bytes;
    int32_t entries; // 0: no book
    // Whole slots actually held in memory, limited by both the count and the file's length.
    int32_t stored;
    // Stored slots whose lock is not zero.
    int32_t moves;
};

TEST(BookFile, CountTextAndSlotPlacement) {
    // In "octal stops at 8" the slot's second byte is the character 8, so the loader meets the
    // text 028 and must stop after 02, giving 2. In "partial last slot" 13 bytes follow the slot
    // start, which is one whole slot of 8 and a rest that is dropped, so 1 of the 2 claimed slots
    // is stored.
    const CountCase cases[] = {
        {"decimal", bookbytes("3", {firstslot('3'), FULL, EMPTY}), 3, 3, 2},
        {"blanks and sign", bookbytes(" \t\n+3", {firstslot('3'), EMPTY, FULL}), 3, 3, 2},
        {"hex", bookbytes("0x3", {firstslot('3'), FULL, FULL}), 3, 3, 3},
        {"hex upper", bookbytes("0X2", {firstslot('2'), FULL}), 2, 2, 2},
        {"octal", bookbytes("03", {firstslot('3'), FULL, FULL}), 3, 3, 3},
        {"octal stops at 8", bookbytes("02", {{'2' | 0x5A5A3800u, 0}, FULL}), 2, 2, 2},
        // The file holds fewer slots than it claims: the rest are empty and not in memory.
        {"count beyond the file", bookbytes("9", {firstslot('9'), FULL}), 9, 2, 2},
        {"absurd count", bookbytes("99999999999999999999", {firstslot('9')}), INT32_MAX, 1, 1},
        {"largest count", bookbytes("2147483647", {firstslot('7'), FULL}), INT32_MAX, 2, 2},
        {"partial last slot", bookbytes("2", {firstslot('2')}) + std::string(5, '\x11'), 2, 1, 1},
        {"count below the file", bookbytes("1", {firstslot('1'), FULL, FULL}), 1, 1, 1},
        {"count at end of file", "7", 7, 0, 0},
        {"zero", bookbytes("0", {firstslot('0'), FULL}), 0, 0, 0},
        {"negative", bookbytes("-2", {firstslot('2'), FULL}), 0, 0, 0},
        {"negative hex", bookbytes("-0x2", {firstslot('2'), FULL}), 0, 0, 0},
        {"hex prefix alone", "0xg" + std::string(16, '\1'), 0, 0, 0},
        {"no number", "book" + std::string(16, '\1'), 0, 0, 0},
        {"only blanks", "   \n", 0, 0, 0},
        {"empty file", "", 0, 0, 0},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BookHolder held{loadbytes(dir, c.bytes)};
        const OpeningBook &book = held.book;
        // A refused count must also leave no table behind.
        if (c.entries == 0) {
            EXPECT_FALSE(bookloaded(book));
            EXPECT_EQ(book.entries, nullptr);
            continue;
        }
        ASSERT_TRUE(bookloaded(book));
        EXPECT_EQ(book.book_entries, c.entries);
        EXPECT_EQ(book.stored, c.stored);
        EXPECT_EQ(book.book_moves, c.moves);
        if (c.stored > 0) {
            // Only the upper half is compared, because the lower half holds the digit and the byte
            // after it, which differ between cases.
            EXPECT_EQ(bookslot(book, 0).lock & 0xFFFF0000u, 0x5A5A0000u);
        }
        // Slots the file does not hold read as empty, inside and outside the table.
        EXPECT_EQ(bookslot(book, c.stored).lock, 0u);
        EXPECT_EQ(bookslot(book, -1).lock, 0u);
        // The claimed count can be far larger than the table: with INT32_MAX entries and one
        // stored slot, the last valid index still has to answer as empty.
        if (c.entries > c.stored) {
            EXPECT_EQ(bookslot(book, c.entries - 1).lock, 0u);
        }
    }
}

TEST(BookFile, SlotsAreLittleEndianWords) {
    TempDir dir;
    std::string bytes = "2";
    // These seven bytes complete slot 0, whose first byte is the '2' already written.
    bytes += std::string("\x01\x02\x03\x04\x05\x06\x88", 7);
    // The explicit length is needed because the text starts with zero bytes, where a plain C
    // string would end. The slot has a zero lock and full info, so it must not count as a move.
    bytes += std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8);
    BookHolder held{loadbytes(dir, bytes)};
    ASSERT_EQ(held.book.stored, 2);
    EXPECT_EQ(bookslot(held.book, 0).lock, 0x03020132u); // '2' is 0x32
    EXPECT_EQ(bookslot(held.book, 0).info, 0x88060504u);
    EXPECT_EQ(bookslot(held.book, 1).lock, 0u);
    EXPECT_EQ(bookslot(held.book, 1).info, 0xFFFFFFFFu);
    EXPECT_EQ(held.book.book_moves, 1);
}

TEST(BookFile, LogAndStandardOutput) {
    TempDir dir;
    CapturedLog log;
    writebytes(dir.file("book.bin"), bookbytes("0x80", [] {
                   // 128 slots of 8 bytes make exactly the 1 KB named in the messages. The count
                   // text ends in '0', so slot 0 has to begin with that character, and the one
                   // empty slot leaves 127 moves.
                   std::vector<BookEntry> slots(128, FULL);
                   slots[0] = firstslot('0');
                   slots[5] = EMPTY;
                   return slots;
               }()));
    ::testing::internal::CaptureStdout();
    BookHolder held{loadbookfile(dir.file("book.bin").c_str(), dir.path().c_str(), log.get())};
    std::string out = ::testing::internal::GetCapturedStdout();
    // The first messages run together on standard output, while the log puts line breaks between
    // its own and adds the number of moves.
    EXPECT_EQ(out, "book found, loadingbook claims to have 128 book entriesallocated 1 KB for book hashtable"
                   "book hashtable with 128 entries allocated\n");
    EXPECT_EQ(log.text(), "\nallocated 1 KB for book hashtable\nbook hashtable with 128 entries allocated\n"
                          "\n127 moves in opening book\n");
}

TEST(BookFile, CountBelowOneIsLoggedAndLeavesNoBook) {
    TempDir dir;
    CapturedLog log;
    // The sign is outside the slots: they start at the '1', the last character of the count.
    BookHolder held{loadbytes(dir, bookbytes("-1", {firstslot('1')}), log.get())};
    EXPECT_FALSE(bookloaded(held.book));
    EXPECT_EQ(log.text(), "\nbook claims -1 entries: no book loaded");
}

TEST(BookFile, MissingFileNamesTheDirectory) {
    TempDir dir;
    CapturedLog log;
    // The temporary folder exists but has no engines folder in it. The second argument supplies
    // the directory that the message names.
    BookHolder held{loadbookfile(dir.file("engines/book.bin").c_str(), dir.path().c_str(), log.get())};
    EXPECT_FALSE(bookloaded(held.book));
    EXPECT_EQ(log.text(), "\nno opening book detected under " + dir.path() + PATH_SEPARATOR + "engines" +
                              PATH_SEPARATOR + "book.bin\n");
}

// loadbook looks below the current working directory.
TEST(BookFile, LoadsFromTheWorkingDirectory) {
    TempDir dir;
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the checks and before TempDir removes the folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CapturedLog log;
    ::testing::internal::CaptureStdout();
    // Runs before the engines folder exists, so the same call first fails and then, once the file
    // is written, succeeds.
    BookHolder missing{loadbook(log.get())};
    ASSERT_TRUE(std::filesystem::create_directory("engines"));
    writebytes("engines/book.bin", bookbytes("2", {firstslot('2'), FULL}));
    // Loading without a log must work too; it also keeps the log text limited to the failed
    // attempt.
    BookHolder found{loadbook(nullptr)};
    ::testing::internal::GetCapturedStdout();
    // Asked from the system while still inside the folder, since it may spell the path differently
    // from dir.path(), for example when a link is resolved.
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(previous);
    EXPECT_FALSE(bookloaded(missing.book));
    EXPECT_NE(log.text().find("under " + here + PATH_SEPARATOR + "engines" + PATH_SEPARATOR + "book.bin\n"),
              std::string::npos);
    EXPECT_TRUE(bookloaded(found.book));
    EXPECT_EQ(found.book.book_moves, 2);
}

// Files of random bytes, biased towards the characters a count is made of: the loader never
// keeps more slots than the file holds, and a book it keeps is consistent.
TEST(BookFile, RandomFilesAreSafe) {
    // A fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 random(11);
    const std::string alphabet = " \t\n+-0123456789xXabcdefABCDEF";
    TempDir dir;
    for (int round = 0; round < 300; round++) {
        std::string bytes;
        // At most 47 bytes, enough for no more than five whole slots, so many counts claim more
        // than the file holds.
        const size_t length = random() % 48;
        for (size_t k = 0; k < length; k++)
            bytes.push_back(random() % 2 ? alphabet[random() % alphabet.size()]
                                         : static_cast<char>(random()));
        // Each round overwrites the same file, and the holder frees the book before the next one
        // starts.
        BookHolder held{loadbytes(dir, bytes)};
        const OpeningBook &book = held.book;
        // Most random texts need not form a count; having no book is a valid result.
        if (!bookloaded(book))
            continue;
        EXPECT_GE(book.book_entries, 1);
        EXPECT_LE(book.stored, book.book_entries);
        EXPECT_LE(static_cast<size_t>(book.stored) * BOOK_ENTRY_BYTES, bytes.size());
        EXPECT_LE(book.book_moves, book.stored);
    }
}

TEST(BookFile, InfoFieldsRoundTrip) {
    // The extremes of each field are combined with those of the others, so a value that spilled
    // into a neighbouring field would show up there.
    for (int value : {0, 1, -1, 12, -30, 2000, -2000, BOOK_MAX_VALUE, BOOK_MIN_VALUE})
        for (int depth : {0, 1, 17, BOOK_MAX_DEPTH})
            for (int move : {0, 5, BOOK_MAX_MOVE_INDEX})
                for (int32_t side : {BLACK, WHITE}) {
                    uint32_t info = bookinfo(move, value, side, depth);
                    EXPECT_EQ(bookvalue(info), value);
                    EXPECT_EQ(bookdepth(info), depth);
                    EXPECT_EQ(bookmove(info), move);
                    EXPECT_EQ(bookside(info), side);
                    EXPECT_EQ(info & 0xF0040000u, 0u); // bits 18 and 28-31 stay clear
                }
    // White to move is bit 17 set; value -1 is 0xFFF in bits 5-16.
    EXPECT_EQ(bookinfo(0, 0, WHITE, 0), 1u << 17);
    // Values are kept in 12 bits as two's complement, so -1 sets all twelve and must not reach the
    // side bit at 17.
    EXPECT_EQ(bookinfo(0, -1, BLACK, 0), 0xFFFu << 5);
    // The move index takes the lowest bits and the depth starts at bit 19.
    EXPECT_EQ(bookinfo(3, 0, BLACK, 9), 3u | 9u << 19);
    // Unused bits do not change what a slot says.
    EXPECT_EQ(bookvalue(0xF0040000u | bookinfo(1, -7, WHITE, 4)), -7);
    EXPECT_EQ(bookdepth(0xF0040000u | bookinfo(1, -7, WHITE, 4)), 4);
}

} // namespace
} // namespace quor
