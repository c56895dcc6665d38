// Writing book files: whatever the builder writes, the engine's reader must find again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "book/bookwrite.h"
#include "book_test_util.h"

namespace quor {
namespace {

using testing::BookHolder;
using testing::TempDir;

OpeningBook readback(const TempDir &dir, const BookTable &table) {
    const std::string path = dir.file("book.bin");
    EXPECT_TRUE(writebookfile(path.c_str(), table));
    ::testing::internal::CaptureStdout();
    OpeningBook book = loadbookfile(path.c_str(), dir.path().c_str(), nullptr);
    ::testing::internal::GetCapturedStdout();
    return book;
}

std::vector<BookRecord> randomrecords(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<BookRecord> records;
    for (int i = 0; i < count; i++) {
        uint32_t lock = static_cast<uint32_t>(random()) | 1u;
        records.push_back({static_cast<uint32_t>(random()), lock,
                           bookinfo(static_cast<int>(random() % 32), static_cast<int>(random() % 4096) - 2048,
                                    random() % 2 ? WHITE : BLACK, static_cast<int>(random() % 512))});
    }
    return records;
}

// Write, read with the engine's loader, and find every record through the engine's probe.
TEST(BookWrite, EveryRecordIsFoundAfterReading) {
    for (int count : {0, 1, 2, 5, 6, 9, 66, 100, 1000, 30000}) {
        SCOPED_TRACE(count);
        std::vector<BookRecord> records = randomrecords(count, static_cast<uint32_t>(count) + 1);
        BookTable table = placebook(records);
        ASSERT_EQ(table.dropped, 0);
        ASSERT_EQ(table.placed, count);
        const int32_t n = static_cast<int32_t>(table.slots.size());
        const int32_t used = table.placed + (table.filler ? 1 : 0);
        EXPECT_LE(used * 3, n * 2 + 3) << "more than about two-thirds full";
        TempDir dir;
        BookHolder held{readback(dir, table)};
        const OpeningBook &book = held.book;
        ASSERT_TRUE(bookloaded(book));
        EXPECT_EQ(book.book_entries, n);
        EXPECT_EQ(book.stored, n);
        EXPECT_EQ(book.book_moves, used);
        for (const BookRecord &r : records) {
            int32_t slot = bookfind(book, r.key, r.lock, bookside(r.info), nullptr);
            ASSERT_GE(slot, 0);
            EXPECT_EQ(bookslot(book, slot).info, r.info);
        }
        if (table.filler) {
            EXPECT_EQ(bookmove(book.entries[0].info), BOOK_MAX_MOVE_INDEX);
        }
    }
}

// A record whose lock begins with the count's last digit (and no digit after it) can open
// the file, and the writer looks at a few larger sizes for one; then no filler is needed.
TEST(BookWrite, RecordFittingSlotZeroReplacesTheFiller) {
    std::vector<BookRecord> records = randomrecords(5, 3);
    // 6 records and room for a filler need 11 slots: last digit '1', then 'A'.
    records.push_back({0, 0x12344131u, bookinfo(4, 17, WHITE, 8)});
    BookTable table = placebook(records);
    ASSERT_EQ(table.slots.size(), 11u);
    EXPECT_FALSE(table.filler);
    EXPECT_EQ(table.slots[0].lock, 0x12344131u);
    std::vector<unsigned char> bytes = bookfilebytes(table);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "11A4");
    // Ending in '9' the first size that fits is 19.
    records.back().lock = 0x12344139u;
    table = placebook(records);
    EXPECT_EQ(table.slots.size(), 19u);
    EXPECT_FALSE(table.filler);
    // A digit right after it would lengthen the count as the reader sees it.
    records.back().lock = 0x12343531u;
    table = placebook(records);
    EXPECT_EQ(table.slots.size(), 11u);
    EXPECT_TRUE(table.filler);
    EXPECT_EQ(table.slots[0].lock, static_cast<uint32_t>('1'));
}

// Records that all want the same slot cannot all lie within the probe window: the writer
// grows the table, gives up after a while and leaves the rest out, and what it keeps is found.
TEST(BookWrite, HopelessClusterIsCutAndLockZeroIsDropped) {
    std::vector<BookRecord> records;
    for (uint32_t i = 0; i < 100; i++)
        records.push_back({12345u, 0x1000u + i, bookinfo(1, 0, BLACK, 1)});
    records.push_back({7u, 0u, bookinfo(1, 0, BLACK, 1)});
    BookTable table = placebook(records);
    EXPECT_EQ(table.placed + table.dropped, 101);
    EXPECT_GE(table.placed, BOOK_PROBES - 1);
    EXPECT_GE(table.dropped, 1 + 100 - BOOK_PROBES);
    TempDir dir;
    BookHolder held{readback(dir, table)};
    int found = 0;
    for (const BookRecord &r : records)
        found += r.lock != 0 && bookfind(held.book, r.key, r.lock, BLACK, nullptr) >= 0;
    EXPECT_EQ(found, table.placed);
}

TEST(BookWrite, UnwritablePathFailsAndLeavesNothing) {
    TempDir dir;
    BookTable table = placebook(randomrecords(3, 1));
    const std::string path = dir.file("missing/book.bin");
    EXPECT_FALSE(writebookfile(path.c_str(), table));
    EXPECT_EQ(testing::readbytes(path + ".partial"), "");
}

} // namespace
} // namespace quor
