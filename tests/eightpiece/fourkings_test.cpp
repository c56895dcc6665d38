// A real four-against-four file, db8_0404 (four kings against four kings, 736 million
// positions): the reader's eight-piece limits, file number and cache rule on it, its answers
// against the generator's own results, and every position without a capture against its
// successors. Building the file takes about ten minutes on a dozen cores, so the test has its
// own label and runs only when asked for: ctest -L eightpiece. QUOR_DB8_FOLDER names a folder
// where it is built already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "board/movegen.h"
#include "db/dbfixture.h"
#include "db/dbstate.h"
#include "dbgen/dbgen.h"
#include "dbgen/materials.h"
#include "dbgen/results.h"
#include "dbgen/setwriter.h"
#include "longdb/dbsets.h"

namespace quor {
namespace {

constexpr MaterialCount FOUR_KINGS{0, 4, 0, 4};

std::string eightfolder() {
    if (const char *given = getenv("QUOR_DB8_FOLDER"))
        return given;
    const std::string folder = std::string(QUOR_BINARY_DIR) + "/dbsets8";
    std::filesystem::create_directories(folder);
    return folder;
}

class FourKings : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = eightfolder();
        if (std::filesystem::exists(folder + "/db8_0404.idx"))
            return;
        DbGenOptions options{folder.c_str(), 8, 0, dbsets::threads(), nullptr};
        options.eight = FOUR_KINGS;
        DbGenReport report[DBGEN_LAST_PIECES + 1];
        char error[256];
        ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << error;
        EXPECT_EQ(report[8].positions, 736281000u);
    }
    static std::string folder;
};
std::string FourKings::folder;

TEST_F(FourKings, TheReaderTakesTheFileWithTheEightPieceLimits) {
    constexpr int SMALL_CACHE_MB = 32, LARGER_CACHE_MB = 100;
    ASSERT_EQ(quortest::startdatabases(folder, SMALL_CACHE_MB), 8);
    const DatabaseSizes &s = database_state.sizes;
    EXPECT_EQ(s.database_pieces, 8);
    EXPECT_EQ(s.max_side_pieces, 4);
    EXPECT_EQ(s.max_block_starts, 44000);
    EXPECT_GE(s.block_pointer_count, 4600000);
    EXPECT_EQ(s.cache_blocks, 65536); // above six pieces: at least 64 MB whatever dbmbytes says
    const int file = dbgen::setfile(8, FOUR_KINGS);
    EXPECT_EQ(file, CANDIDATE_FILES - 1); // the last of the fifteen candidates
    EXPECT_NE(database_state.data_files[file], nullptr);
    const DbSlice &slice = database_state.slice_table[slicenumber({0, 4, 0, 4, 0, 0, 0})];
    ASSERT_TRUE(slice.present);
    EXPECT_EQ(slice.file_number, file);
    EXPECT_EQ(slice.value, 0);
    // Every result is stored exactly, captures included, so this slice takes more blocks than
    // max_block_starts foresees; the reader allows a slice as many as its size can fill.
    EXPECT_GT(slice.start_count, 1000);
    EXPECT_LT(slice.start_count, blockstartlimit(s, {0, 4, 0, 4, 0, 0, 0}));
    // White to move is stored as the colour-exchanged black to move: no slice of its own.
    EXPECT_FALSE(database_state.slice_table[slicenumber({0, 4, 0, 4, 0, 0, 1})].present);
    dbrelease();
    ASSERT_EQ(quortest::startdatabases(folder, LARGER_CACHE_MB), 8);
    EXPECT_EQ(database_state.sizes.cache_blocks, LARGER_CACHE_MB * 1024);
    dbrelease();
}

// The reader, from disk and from its cache, against the results the generator solved.
TEST_F(FourKings, ReaderAgreesWithTheGeneratorsResultsColdAndWarm) {
    const dbgen::MaterialLayout t = dbgen::layout(FOUR_KINGS);
    dbgen::PackedResults results;
    const std::string work = folder + "/" + DBGEN_WORK_FOLDER;
    ASSERT_TRUE(dbgen::loadresults(dbgen::resultspath(work, FOUR_KINGS), FOUR_KINGS, t.size, results));
    ASSERT_EQ(quortest::startdatabases(folder, 0), 8);
    std::mt19937_64 random(404);
    constexpr int SAMPLES = 200000;
    int counted[4] = {};
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0)
            dbdropcache();
        std::mt19937_64 again = random;
        for (int s = 0; s < SAMPLES; s++) {
            const uint64_t entry = again() % t.size;
            const dbgen::Segment &seg = t.segments[entry < t.segments[1].offset ? 0 : 1];
            Position p;
            ASSERT_TRUE(dbposition(seg.key, static_cast<uint32_t>(entry - seg.offset), p));
            const int want = results.get(entry);
            ASSERT_EQ(dblookup(p, 0, countmaterial(p)), want) << "pass " << pass << " entry " << entry;
            counted[want]++;
        }
    }
    EXPECT_GT(counted[DB_WIN], 0);
    EXPECT_GT(counted[DB_LOSS], 0);
    EXPECT_GT(counted[DB_DRAW], 0);
    dbrelease();
}

// Without the seven-piece set the captures cannot be checked, but a position whose side to move
// has none leads only to positions of the same file, and its result must follow from theirs.
TEST_F(FourKings, PositionsWithoutCapturesFollowFromTheirSuccessors) {
    ASSERT_EQ(quortest::startdatabases(folder, 0), 8);
    std::mt19937_64 random(8);
    const SliceKey key{0, 4, 0, 4, 0, 0, 0};
    const uint32_t size = slicesize(key);
    constexpr int SAMPLES = 100000;
    int checked = 0;
    for (int s = 0; s < SAMPLES; s++) {
        Position p;
        ASSERT_TRUE(dbposition(key, static_cast<uint32_t>(random() % size), p));
        if (random() % 2)
            p.side = WHITE;
        if (cancapture(p))
            continue;
        MoveList list;
        const int n = legalmoves(p, list);
        int expected = DB_LOSS; // also with no move at all
        for (int m = 0; m < n; m++) {
            Position r = p;
            makemove(r, list.moves[m]);
            const int v = dblookup(r, 0, countmaterial(r));
            ASSERT_TRUE(v >= DB_WIN && v <= DB_DRAW) << v;
            if (v == DB_LOSS)
                expected = DB_WIN;
            else if (v == DB_DRAW && expected != DB_WIN)
                expected = DB_DRAW;
        }
        ASSERT_EQ(dblookup(p, 0, countmaterial(p)), expected) << "sample " << s;
        checked++;
    }
    EXPECT_GT(checked, SAMPLES / 10);
    dbrelease();
}

} // namespace
} // namespace quor
