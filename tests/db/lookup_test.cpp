// The block cache and the decoder on a data file written by hand: every index of a slice
// decoded from either end of its blocks, the reads and the recently-used list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "dbfixture.h"

namespace quor {
namespace {

using quortest::ScratchFolder;

TEST(DbCodes, SpansAndValues) {
    struct Case {
        int code;
        uint32_t span;
        int run_value; // -1: a code of four base-3 digits
    };
    const Case cases[] = {{0, 4, -1},   {40, 4, -1},     {80, 4, -1}, {81, 5, 0},
                          {100, 24, 0}, {138, 10000, 0}, {139, 5, 1}, {196, 10000, 1},
                          {197, 5, 2},  {254, 10000, 2}, {255, 5, 3}};
    for (const Case &c : cases) {
        EXPECT_EQ(code_span[c.code], c.span) << c.code;
        if (c.run_value >= 0) {
            EXPECT_EQ(run_value[c.code], c.run_value) << c.code;
        }
    }
}

// Two kings against two kings, black to move: large enough for full blocks.
constexpr SliceKey KINGS{0, 2, 0, 2, 0, 0, 0};
constexpr int FILLER = 1000; // bytes of block 0 before the slice's first code

// The values (0 win, 1 loss, 2 draw) a list of codes stands for, written independently of
// the reader's tables.
void expand(const std::vector<unsigned char> &codes, std::vector<int> &values) {
    static const int lengths[58] = {5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,  16,
                                    17,   18,   19,   20,   21,   22,   23,   24,   25,   26,   27,  28,
                                    29,   30,   31,   32,   36,   40,   44,   48,   52,   56,   60,  70,
                                    80,   90,   100,  150,  200,  250,  300,  400,  500,  650,  800, 1000,
                                    1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};
    for (unsigned char c : codes) {
        if (c <= 80) {
            for (int d = 0, v = c; d < 4; d++, v /= 3)
                values.push_back(v % 3);
        } else {
            values.insert(values.end(), lengths[(c - 81) % 58], (c - 81) / 58);
        }
    }
}

class HandMadeSlice : public ::testing::Test {
  protected:
    ScratchFolder folder;
    std::vector<int> values; // by position index
    uint32_t starts[3] = {};

    void SetUp() override {
        std::vector<unsigned char> block0, block1, block2;
        for (int j = FILLER; j < DB_BLOCK_SIZE; j++)
            block0.push_back(static_cast<unsigned char>((j * 7) % 81));
        for (int j = 0; j < DB_BLOCK_SIZE; j++)
            block1.push_back(static_cast<unsigned char>(j % 5 == 4 ? 100 + j % 3 : (j * 13) % 81));
        block2 = {100, 139, 40, 0, 80, 200, 17};
        expand(block0, values);
        starts[1] = static_cast<uint32_t>(values.size());
        expand(block1, values);
        starts[2] = static_cast<uint32_t>(values.size());
        expand(block2, values);
        // Reserved whole first: GCC 12 sees a false bound in the growing inserts.
        std::vector<unsigned char> file;
        file.reserve(FILLER + block0.size() + block1.size() + block2.size());
        file.assign(FILLER, 0);
        file.insert(file.end(), block0.begin(), block0.end());
        file.insert(file.end(), block1.begin(), block1.end());
        file.insert(file.end(), block2.begin(), block2.end()); // a short last block
        folder.writebytes("db2.cpr", file);
        folder.write("db2.idx", "BASE0,2,0,2,0,0,b:0/" + std::to_string(FILLER) + " " +
                                    std::to_string(starts[1]) + " " + std::to_string(starts[2]) + "\n");
        ASSERT_EQ(quortest::startdatabases(folder.path), 4);
    }

    static int lookup(uint32_t index, int cache_only) {
        Position p;
        EXPECT_TRUE(dbposition(KINGS, index, p));
        return dblookup(p, cache_only, countmaterial(p));
    }
};

// The list is doubly linked from head to tail over every slot, and owners and block pointers
// name each other.
void expectconsistentcache() {
    const DatabaseState &db = database_state;
    int count = 0;
    int32_t before = -1;
    for (int32_t s = db.lru_head; s != -1; s = db.lru[s].next) {
        ASSERT_EQ(db.lru[s].prev, before);
        before = s;
        ASSERT_LE(++count, db.sizes.cache_blocks);
        if (db.lru[s].owner != NO_BLOCK) {
            ASSERT_EQ(db.block_pointers[db.lru[s].owner], s);
        }
    }
    EXPECT_EQ(before, db.lru_tail);
    EXPECT_EQ(count, db.sizes.cache_blocks);
    for (int32_t g = 0; g < db.sizes.block_pointer_count; g++)
        if (db.block_pointers[g] != NO_SLOT) {
            ASSERT_EQ(db.lru[db.block_pointers[g]].owner, g);
        }
}

TEST_F(HandMadeSlice, EveryIndexDecodesFromPreloadedAndFromReadBlocks) {
    const DbSlice &slice = database_state.slice_table[slicenumber(KINGS)];
    ASSERT_EQ(slice.present, 1);
    ASSERT_EQ(slice.start_count, 3);
    EXPECT_EQ(slice.start_byte, FILLER);
    for (int pass = 0; pass < 2; pass++) {
        // First from the preloaded cache, then with every block read on demand.
        if (pass == 1)
            dbdropcache();
        for (uint32_t i = 0; i < values.size(); i++)
            ASSERT_EQ(lookup(i, 0), values[i] + 1) << "index " << i << " pass " << pass;
        expectconsistentcache();
    }
}

TEST_F(HandMadeSlice, CacheOnlyMissLeavesTheListAndAReadBecomesHead) {
    dbdropcache();
    DatabaseState &db = database_state;
    std::vector<LruEntry> list(db.lru, db.lru + db.sizes.cache_blocks);
    const int32_t head = db.lru_head, tail = db.lru_tail;
    EXPECT_EQ(lookup(starts[1] + 10, 1), DB_UNAVAILABLE);
    EXPECT_EQ(db.lru_head, head);
    EXPECT_EQ(db.lru_tail, tail);
    EXPECT_EQ(memcmp(list.data(), db.lru, list.size() * sizeof(LruEntry)), 0);

    EXPECT_EQ(lookup(starts[1] + 10, 0), values[starts[1] + 10] + 1);
    EXPECT_EQ(db.lru_head, tail); // the least recently used slot took the block
    EXPECT_EQ(db.lru[db.lru_head].owner, 1);
    EXPECT_EQ(lookup(starts[1] + 10, 1), values[starts[1] + 10] + 1);
    expectconsistentcache();
}

// Dropping one block empties its slot only, in its place in the list: that block is then
// missing from the cache, the others are not, and a read brings it back with the same values.
TEST_F(HandMadeSlice, DroppingOneBlockLeavesTheOthersAndTheList) {
    DatabaseState &db = database_state;
    const uint32_t in_block1 = starts[1] + 10, in_block2 = starts[2] + 1;
    Position p;
    ASSERT_TRUE(dbposition(KINGS, in_block1, p));
    const int32_t slot = db.block_pointers[1];
    ASSERT_NE(slot, NO_SLOT);
    std::vector<LruEntry> list(db.lru, db.lru + db.sizes.cache_blocks);
    dbdropblockof(p);
    EXPECT_EQ(db.block_pointers[1], NO_SLOT);
    EXPECT_EQ(db.lru[slot].owner, NO_BLOCK);
    list[static_cast<size_t>(slot)].owner = NO_BLOCK;
    EXPECT_EQ(memcmp(list.data(), db.lru, list.size() * sizeof(LruEntry)), 0);
    EXPECT_EQ(lookup(in_block1, 1), DB_UNAVAILABLE);
    EXPECT_EQ(lookup(in_block2, 1), values[in_block2] + 1);
    EXPECT_EQ(lookup(starts[1] - 1, 1), values[starts[1] - 1] + 1);
    EXPECT_EQ(lookup(in_block1, 0), values[in_block1] + 1);
    EXPECT_EQ(lookup(in_block1, 1), values[in_block1] + 1);
    expectconsistentcache();
}

TEST_F(HandMadeSlice, HitOnTheTailMakesItsPredecessorTheTail) {
    DatabaseState &db = database_state;
    // Block 2 sits in slot 2 after the preload; move that slot to the tail of the list.
    const int32_t s = db.block_pointers[2];
    ASSERT_EQ(s, 2);
    db.lru[db.lru[s].prev].next = db.lru[s].next;
    db.lru[db.lru[s].next].prev = db.lru[s].prev;
    db.lru[db.lru_tail].next = s;
    db.lru[s].prev = db.lru_tail;
    db.lru[s].next = -1;
    const int32_t predecessor = db.lru_tail;
    db.lru_tail = s;
    expectconsistentcache();

    EXPECT_EQ(lookup(starts[2], 1), values[starts[2]] + 1);
    EXPECT_EQ(db.lru_head, s);
    EXPECT_EQ(db.lru_tail, predecessor);
    EXPECT_EQ(db.lru[predecessor].next, -1);
    expectconsistentcache();
}

// Threads looking up at once, while some of them empty slots (one block, or now and then the
// whole cache) so that blocks are read back under the lock beside the hits: every answer is the
// single-threaded one, and the list and the block pointers are whole afterwards.
TEST_F(HandMadeSlice, ThreadsLookingUpAtOnceGetTheSingleThreadedAnswers) {
    constexpr int THREADS = 6;
    constexpr int LOOKUPS = 20000;
    constexpr int DROP_EVERY = 64;
    constexpr int DROP_ALL_EVERY = 4096;
    std::vector<Position> positions(values.size());
    for (uint32_t i = 0; i < values.size(); i++)
        ASSERT_TRUE(dbposition(KINGS, i, positions[i]));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) + 1);
            for (int n = 1; n <= LOOKUPS; n++) {
                const uint32_t i = static_cast<uint32_t>(random() % positions.size());
                const Position &p = positions[i];
                if (t % 2 == 1 && n % DROP_ALL_EVERY == 0)
                    dbdropcache();
                else if (t % 2 == 1 && n % DROP_EVERY == 0)
                    dbdropblockof(p);
                if (dblookup(p, 0, countmaterial(p)) != values[i] + 1)
                    wrong.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    expectconsistentcache();
}

// Two slices that start inside the same block, looked up in turn: the slot keeps the count of
// the codes before one slice's first byte, and must not hand it to the other. One king against
// one king from byte 100 of block 0; two kings against one king from byte 400 on into block 1.
TEST(DbCache, TwoSlicesStartingInOneBlockKeepTheirOwnLeadIn) {
    constexpr SliceKey ONE{0, 1, 0, 1, 0, 0, 0}, TWO{0, 2, 0, 1, 0, 0, 0};
    constexpr int ONE_FROM = 100, TWO_FROM = 400;
    std::mt19937 random(7);
    std::vector<unsigned char> file(2 * DB_BLOCK_SIZE);
    for (int j = 0; j < 2 * DB_BLOCK_SIZE; j++)
        file[static_cast<size_t>(j)] = static_cast<unsigned char>(random() % FIRST_RUN_CODE);
    // Runs among the second slice's codes, so that its steps are not all four positions each:
    // short ones in block 0, which must end before the slice does, and up to 100 long in block 1.
    constexpr int SHORT_RUNS = 28, LONGER_RUNS = 39;
    for (int j = TWO_FROM; j < 2 * DB_BLOCK_SIZE; j += 1 + static_cast<int>(random() % 3)) {
        const int lengths = j < DB_BLOCK_SIZE ? SHORT_RUNS : LONGER_RUNS;
        file[static_cast<size_t>(j)] = static_cast<unsigned char>(
            FIRST_RUN_CODE + RUN_LENGTH_COUNT * (random() % 3) + random() % lengths);
    }
    std::vector<unsigned char> one_codes(file.begin() + ONE_FROM, file.begin() + TWO_FROM);
    std::vector<unsigned char> two_in_first(file.begin() + TWO_FROM, file.begin() + DB_BLOCK_SIZE);
    std::vector<unsigned char> two_codes(file.begin() + TWO_FROM, file.end());
    std::vector<int> one, two, two_first;
    expand(one_codes, one);
    expand(two_in_first, two_first);
    expand(two_codes, two);
    ASSERT_GE(one.size(), slicesize(ONE));
    ASSERT_GE(two.size(), slicesize(TWO));
    ASSERT_LT(two_first.size(), slicesize(TWO));
    ScratchFolder folder;
    folder.writebytes("db2.cpr", file);
    folder.write("db2.idx", "BASE0,1,0,1,0,0,b:0/" + std::to_string(ONE_FROM) + "\nBASE0,2,0,1,0,0,b:0/" +
                                std::to_string(TWO_FROM) + " " + std::to_string(two_first.size()) + "\n");
    ASSERT_GT(quortest::startdatabases(folder.path), 0);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            dbdropcache();
        for (int n = 0; n < 4000; n++) {
            const bool first = n % 2 == 0;
            const SliceKey &key = first ? ONE : TWO;
            const uint32_t index = static_cast<uint32_t>(random() % slicesize(key));
            Position p;
            if (!dbposition(key, index, p))
                continue;
            ASSERT_EQ(dblookup(p, 0, countmaterial(p)), (first ? one : two)[index] + 1)
                << (first ? "one king" : "two kings") << " index " << index << " pass " << pass;
        }
    }
}

// The block of an index through the bucket table, against the plain binary search over the
// block starts, on lists whose blocks cover even shares of the slice, very uneven ones (long
// runs beside dense codes), two blocks, and one block per index; indices past the slice's end
// fall in its last block.
TEST(DbBlocks, BucketsFindTheBlockOfTheBinarySearch) {
    std::mt19937 random(20261223);
    for (int trial = 0; trial < 48; trial++) {
        const int32_t count = trial % 4 == 2 ? 2 : 2 + static_cast<int32_t>(random() % 600);
        std::vector<uint32_t> starts(static_cast<size_t>(count));
        uint32_t next = 0;
        for (uint32_t &start : starts) {
            start = next;
            const uint32_t even = 4096 + static_cast<uint32_t>(random() % 64);
            const uint32_t uneven = random() % 8 == 0 ? 1 + static_cast<uint32_t>(random() % 2000000)
                                                      : 1 + static_cast<uint32_t>(random() % 5000);
            next += trial % 4 == 0 ? even : trial % 4 == 3 ? 1 : uneven;
        }
        const uint32_t size = next + static_cast<uint32_t>(random() % 5000);
        int32_t shift = 0;
        const uint32_t buckets = dbbucketcount(size, count, shift);
        ASSERT_GT(buckets, 0u);
        ASSERT_LE(buckets, static_cast<uint32_t>(count) + 1) << "the table outgrows the list";
        std::vector<uint32_t> table(buckets + 1);
        dbfillbuckets(starts.data(), count, shift, buckets, table.data());
        DbSlice plain{1, count, 0, 0, 0, 0, starts.data(), 0};
        DbSlice bucketed = plain;
        bucketed.block_buckets = table.data();
        bucketed.bucket_shift = shift;
        bucketed.bucket_count = buckets;
        const uint32_t step = size / 20000 + 1;
        for (uint64_t x = 0; x < size + 100000ull; x += 1 + random() % step) {
            int32_t lo = 0, hi = count; // the search as the format describes it
            while (hi > lo + 1) {
                const int32_t mid = (lo + hi) / 2;
                (starts[static_cast<size_t>(mid)] > x ? hi : lo) = mid;
            }
            ASSERT_EQ(dbblockof(plain, static_cast<uint32_t>(x)), lo) << "trial " << trial << " index " << x;
            ASSERT_EQ(dbblockof(bucketed, static_cast<uint32_t>(x)), lo)
                << "trial " << trial << " index " << x;
        }
    }
}

// A step of codes walked at once against the walk code by code: random steps of four-position
// codes and runs of every length (thousands of positions included, and the code no position can
// have), every length, and targets on each side of every running sum, about the most a lane
// holds, and beyond it.
TEST(DbCodes, StepAtOnceAsCodeByCode) {
    std::mt19937 random(20261223);
    unsigned char codes[RESTART_STEP];
    uint64_t compared = 0;
    for (int trial = 0; trial < 4000; trial++) {
        const int run_share = trial % 5; // of four: 4 means runs only
        const bool long_runs = trial % 3 == 0;
        for (unsigned char &c : codes) {
            if (static_cast<int>(random() % 4) >= run_share) {
                c = static_cast<unsigned char>(random() % FIRST_RUN_CODE);
            } else {
                const int value = static_cast<int>(random() % 4);
                const int length = long_runs ? RUN_LENGTH_COUNT - 1 - static_cast<int>(random() % 12)
                                             : static_cast<int>(random() % RUN_LENGTH_COUNT);
                c = static_cast<unsigned char>(
                    std::min(255, FIRST_RUN_CODE + value * RUN_LENGTH_COUNT + length));
            }
        }
        const int length = static_cast<int>(random() % (RESTART_STEP + 1));
        std::vector<uint32_t> targets = {0,
                                         1,
                                         3,
                                         4,
                                         5,
                                         STEP_LANE_LIMIT - 1,
                                         STEP_LANE_LIMIT,
                                         STEP_LANE_LIMIT + 1,
                                         0xFFFFu,
                                         0x10000u,
                                         200000u,
                                         UINT32_MAX};
        uint32_t sum = 0;
        for (int b = 0; b < RESTART_STEP; b++) {
            sum += code_span[codes[b]];
            for (uint32_t near : {sum - 1, sum, sum + 1})
                targets.push_back(near);
        }
        targets.push_back(static_cast<uint32_t>(random() % (sum + 1)));
        for (uint32_t remaining : targets) {
            const CodeStep fast = dbstep(codes, length, remaining);
            const CodeStep plain = dbstepplain(codes, length, remaining);
            ASSERT_EQ(fast.passed, plain.passed)
                << "trial " << trial << " length " << length << " target " << remaining;
            ASSERT_EQ(fast.within, plain.within)
                << "trial " << trial << " length " << length << " target " << remaining;
            compared++;
        }
    }
    // The plain walk itself on a step whose sums are known: 4, 8, then a run of 10000.
    const unsigned char known[RESTART_STEP] = {0, 80, FIRST_RUN_CODE + RUN_LENGTH_COUNT - 1};
    EXPECT_EQ(dbstepplain(known, 3, 7).passed, 1);
    EXPECT_EQ(dbstepplain(known, 3, 7).within, 4u);
    EXPECT_EQ(dbstepplain(known, 3, 10008).passed, 3);
    EXPECT_EQ(dbstepplain(known, 3, 10008).within, 10008u);
    EXPECT_EQ(dbstepplain(known, 2, 10008).passed, 2);
    EXPECT_GT(compared, 100000u);
}

// The restart points against the plain walk on blocks of random bytes, damaged ones included:
// short blocks, run codes no position can have, block starts that the codes overshoot or fall
// short of, from every first byte. Both must give the same answer, -1 included, for every index.
TEST(DbCodes, RestartPointsDecodeAsThePlainWalk) {
    std::mt19937 random(20261222);
    std::vector<unsigned char> block(DB_BLOCK_SIZE);
    uint32_t restarts[RESTART_POINTS];
    uint64_t answers = 0, refusals = 0;
    for (int trial = 0; trial < 64; trial++) {
        // Mostly four-position codes, with runs now and then, as in real sets.
        const int run_share = static_cast<int>(random() % 4);
        for (unsigned char &b : block)
            b = static_cast<unsigned char>(static_cast<int>(random() % 4) < run_share
                                               ? FIRST_RUN_CODE + random() % 175
                                               : random() % FIRST_RUN_CODE);
        const int valid = trial % 3 == 0 ? 1 + static_cast<int>(random() % DB_BLOCK_SIZE) : DB_BLOCK_SIZE;
        dbrestarts(block.data(), valid, restarts);
        // Block 0 or 1 of a slice of two or three blocks, its codes from any first byte (often one
        // near the end). The next block starts where the codes end, near it, long before it (the
        // codes overshoot) or long after it (they fall short).
        uint32_t starts[3] = {0, 0, 0};
        const int32_t lo = static_cast<int32_t>(trial % 2);
        const int start_byte = lo != 0         ? 0
                               : trial % 4 < 2 ? static_cast<int>(random() % DB_BLOCK_SIZE)
                                               : DB_BLOCK_SIZE - 1 - static_cast<int>(random() % 64);
        uint32_t covered = 0;
        for (int at = start_byte; at < valid; at++)
            covered += code_span[block[at]];
        const uint32_t low = lo == 0 ? 0 : 1 + static_cast<uint32_t>(random() % 1000);
        int64_t next = static_cast<int64_t>(low) + covered;
        switch ((trial / 2) % 4) {
        case 1:
            next += static_cast<int>(random() % 2001) - 1000;
            break;
        case 2:
            next = low + 1 + random() % 300;
            break;
        case 3:
            next += 2 * static_cast<int64_t>(covered) + random() % 1000;
            break;
        default:
            break;
        }
        starts[lo] = low;
        starts[lo + 1] = static_cast<uint32_t>(next > low ? next : low + 1);
        const DbSlice slice{1, lo + 2, 0, 0, start_byte, 0, starts, 0};
        for (uint32_t x = low; x < starts[lo + 1]; x++) {
            const int plain = dbdecode(block.data(), valid, slice, lo, x);
            ASSERT_EQ(dbdecodeat(block.data(), valid, restarts, slice, lo, x), plain)
                << "trial " << trial << " index " << x << " valid " << valid << " first byte " << start_byte;
            (plain < 0 ? refusals : answers)++;
        }
    }
    EXPECT_GT(answers, 100000u);
    EXPECT_GT(refusals, 1000u);
}

} // namespace
} // namespace quor
