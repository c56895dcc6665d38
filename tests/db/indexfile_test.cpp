// The file set and the index files: sizes from the largest set found, lines of every kind,
// and index or data files that lie about their contents.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dbfixture.h"

namespace quor {
namespace {

using quortest::ScratchFolder;

// Gives a reference into the live slice table, not a copy, so what it shows changes with the next
// parse or dbinit. The key's last number is the side to move: 0 for a line's "b", 1 for "w".
const DbSlice &sliceof(const SliceKey &k) {
    return database_state.slice_table[slicenumber(k)];
}

// A file that cannot be opened reads as an empty string, so a log that was never written shows up
// as a failed search for its message. The writer has to close the file first, or buffered text may
// be missing.
std::string readtext(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets of up to four pieces share one row of sizes, so a largest set of 3 still gives 4. The
// megabytes count from seven pieces on: 1536 MB gives 1536 * 1024 = 1572864 blocks, while 32 MB
// would give 32768 and is raised to the minimum of 65536.
TEST(DbSizes, FollowTheLargestSetFound) {
    struct Case {
        int largest, dbmbytes;
        DatabaseSizes sizes;
    };
    const Case cases[] = {
        {0, 1536, {0, 0, 0, 0, 2000}},
        {3, 1536, {4, 3, 100, 250, 2000}},
        {4, 1536, {4, 3, 100, 250, 2000}},
        {5, 1536, {5, 3, 500, 2000, 2000}},
        {6, 1536, {6, 3, 1000, 42000, 42000}},
        {7, 32, {7, 4, 31000, 400000, 65536}},
        {7, 1536, {7, 4, 31000, 400000, 1572864}},
        {8, 64, {8, 4, 44000, 4600000, 65536}},
    };
    for (const Case &c : cases) {
        const DatabaseSizes s = dbsizes(c.largest, c.dbmbytes);
        EXPECT_EQ(s.database_pieces, c.sizes.database_pieces) << c.largest;
        EXPECT_EQ(s.max_side_pieces, c.sizes.max_side_pieces) << c.largest;
        EXPECT_EQ(s.max_block_starts, c.sizes.max_block_starts) << c.largest;
        EXPECT_EQ(s.block_pointer_count, c.sizes.block_pointer_count) << c.largest;
        EXPECT_EQ(s.cache_blocks, c.sizes.cache_blocks) << c.largest << " " << c.dbmbytes;
    }
}

TEST(DbInit, SetsUpToFourPiecesWithFiveMissing) {
    ScratchFolder folder;
    for (int n : {2, 3, 4}) {
        // A slice with a single value needs no blocks, so an empty data file is enough beside this
        // line.
        folder.write("db" + std::to_string(n) + ".idx", "BASE0,1,0,1,0,0,b:=\n");
        folder.write("db" + std::to_string(n) + ".cpr", "");
    }
    folder.write("db6.idx", "BASE0,1,0,1,0,0,b:=\n"); // beyond the gap: not looked at
    EXPECT_EQ(quortest::startdatabases(folder.path, 1536), 4);
    EXPECT_EQ(database_state.sizes.max_side_pieces, 3);
    EXPECT_EQ(database_state.sizes.cache_blocks, 2000);
    EXPECT_EQ(dbpieces(), 4);
    // Copied into a string because the second dbinit writes the summary again; the copy is what
    // the new text is compared with.
    const std::string details = database_summary.database_details;
    EXPECT_NE(details.find("db4.idx\n"), std::string::npos);
    EXPECT_EQ(details.find("db6.idx"), std::string::npos);
    // A second initialisation lists the files once, not twice.
    EXPECT_EQ(quortest::startdatabases(folder.path, 1536), 4);
    EXPECT_EQ(std::string(database_summary.database_details), details);
}

TEST(DbInit, AnEightPieceDataFileLiftsTheSetToEight) {
    ScratchFolder folder;
    for (int n = 2; n <= 6; n++) {
        folder.write("db" + std::to_string(n) + ".idx", "");
        folder.write("db" + std::to_string(n) + ".cpr", "");
    }
    // 3131 is the third eight-piece candidate: file number 8.
    folder.write("db8_3131.idx", "BASE3,1,3,1,2,2,b:+\n");
    folder.write("db8_3131.cpr", "");
    // The log stays open across the whole dbinit call and is closed before it is read back, which
    // flushes what stdio still holds.
    FILE *logfile = fopen(folder.file("log.txt").c_str(), "w");
    EngineLog log{logfile};
    EXPECT_EQ(quortest::startdatabases(folder.path, 64, &log), 8);
    fclose(logfile);
    const DbSlice &slice = sliceof({3, 1, 3, 1, 2, 2, 0});
    EXPECT_EQ(slice.present, 1);
    // File numbers count up from db2 as 0, which makes db7 number 5 and the eight-piece candidates
    // 6, 7 and 8.
    EXPECT_EQ(slice.file_number, 8);
    const std::string text = readtext(folder.file("log.txt"));
    // The position of the message matters, not just its presence: db6.idx has to be named earlier
    // in the log, so the gap is noticed after the last file that exists.
    const size_t at = text.find("could not find the expected index file!");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(text.find("db6.idx"), at);
    EXPECT_NE(text.find("dbfp[5] is null!"), std::string::npos); // db7.cpr
}

// readindexfile over files written for each case, with the sizes of a 2- to 4-piece set.
class IndexFiles : public ::testing::Test {
  protected:
    ScratchFolder folder;
    // Two empty files are enough for dbinit to set up the sizes of a 4-piece set, which the parses
    // then work under. The fatal assertion keeps a test body from running without them.
    void SetUp() override {
        folder.write("db2.idx", "");
        folder.write("db2.cpr", "");
        ASSERT_EQ(quortest::startdatabases(folder.path), 4);
    }
    // Writes name.idx and a data file of data_blocks blocks beside it, then parses.
    int parse(const std::string &text, int data_blocks, int base_block = 0, int *used = nullptr) {
        // The slice table is global and outlives a parse. Without clearing it, a slice accepted in
        // an earlier case would pass for one read in this case.
        dbclearslices();
        folder.write("x.idx", text);
        // The size of this file is what the cases vary: block numbers in the index are checked
        // against it. The zero bytes are filler, as no test of this fixture looks a position up.
        folder.writebytes("x.cpr",
                          std::vector<unsigned char>(static_cast<size_t>(data_blocks) * DB_BLOCK_SIZE, 0));
        FILE *logfile = fopen(folder.file("parse.txt").c_str(), "w");
        EngineLog log{logfile};
        // The 3 is an arbitrary file number that LinesOfEveryKind finds again in the slice.
        const int r = readindexfile(folder.file("x.idx").c_str(), base_block, 3, &log, used);
        fclose(logfile);
        logtext = readtext(folder.file("parse.txt"));
        return r;
    }
    // The log of the latest parse alone, since parse.txt is opened for writing anew each time.
    std::string logtext;
};

TEST_F(IndexFiles, LinesOfEveryKind) {
    // Layout is free: a blank line, leading spaces and two entries on one line are all accepted.
    // Counts may be written in hexadecimal or octal, so 0x1 and 01 both read as 1.
    const std::string text = "\n  BASE1,0,1,0,3,2,w:=\n"
                             "BASE2,1,1,1,3,4,b:5/100 1200 2500\n"
                             "BASE0x1,0,01,0,0,0,b:-\n"
                             "BASE0,1,0,1,0,0,w:+ BASE0,2,0,1,0,0,b:8/0\n";
    EXPECT_EQ(parse(text, 9, 40), 9); // the last block-coded line: 8 + 1
    const DbSlice &draw = sliceof({1, 0, 1, 0, 3, 2, 1});
    EXPECT_EQ(draw.present, 1);
    EXPECT_EQ(draw.value, DB_DRAW);
    EXPECT_EQ(draw.start_count, 0);
    EXPECT_EQ(draw.file_number, 3);
    const DbSlice &coded = sliceof({2, 1, 1, 1, 3, 4, 0});
    ASSERT_EQ(coded.present, 1);
    EXPECT_EQ(coded.value, 0);
    // "5/100 1200 2500" means the codes begin at byte 100 of block 5. The first start, index 0, is
    // implied and not written, so two listed numbers make three starts, in blocks 5, 6 and 7. The
    // base block of 40 is stored apart and not added to first_block.
    EXPECT_EQ(coded.first_block, 5);
    EXPECT_EQ(coded.start_byte, 100);
    EXPECT_EQ(coded.base_block, 40);
    ASSERT_EQ(coded.start_count, 3);
    EXPECT_EQ(coded.block_starts[0], 0u);
    EXPECT_EQ(coded.block_starts[1], 1200u);
    EXPECT_EQ(coded.block_starts[2], 2500u);
    EXPECT_EQ(sliceof({1, 0, 1, 0, 0, 0, 0}).value, DB_LOSS);
    EXPECT_EQ(sliceof({0, 1, 0, 1, 0, 0, 1}).value, DB_WIN);
    EXPECT_EQ(sliceof({0, 2, 0, 1, 0, 0, 0}).start_count, 1);
}

TEST_F(IndexFiles, RejectedLinesLeaveTheirSliceAbsentAndAreLogged) {
    const SliceKey good{0, 1, 0, 1, 0, 0, 0};
    struct Case {
        const char *name;
        const char *line;
        SliceKey rejected; // when in range, the slice the line names
        const char *logged;
    };
    // The parse gets two data blocks, so "2/0" points just past them and "0/0 5000 9000" needs a
    // third. One king against one has 32 * 31 = 992 indices, 0 to 991, which makes a start of 992
    // the first one too large.
    const Case cases[] = {
        {"count beyond 4", "BASE5,0,1,0,0,0,b:+", {}, "numbers out of range"},
        {"row beyond 6", "BASE1,0,1,0,7,0,b:0/0", {}, "numbers out of range"},
        {"negative count", "BASE-1,0,1,0,0,0,b:=", {}, "numbers out of range"},
        {"starts not increasing",
         "BASE0,2,0,2,0,0,b:0/0 5000 4000",
         {0, 2, 0, 2, 0, 0, 0},
         "do not increase"},
        {"start byte past the block", "BASE0,2,0,2,0,0,b:0/1024", {0, 2, 0, 2, 0, 0, 0}, "outside the data"},
        {"block past the data file", "BASE0,2,0,2,0,0,b:2/0", {0, 2, 0, 2, 0, 0, 0}, "outside the data"},
        {"blocks past the data file",
         "BASE0,2,0,2,0,0,b:0/0 5000 9000",
         {0, 2, 0, 2, 0, 0, 0},
         "outside the data"},
        {"start beyond the slice", "BASE0,1,0,1,0,1,b:0/0 992", {0, 1, 0, 1, 0, 1, 0}, "beyond the slice"},
        {"half a block pair", "BASE0,2,0,2,0,0,b:1/x", {0, 2, 0, 2, 0, 0, 0}, "unreadable block pair"},
    };
    for (const Case &c : cases) {
        const std::string text = std::string(c.line) + "\nBASE0,1,0,1,0,0,b:=\n";
        const int r = parse(text, 2);
        EXPECT_GE(r, 0) << c.name;
        EXPECT_EQ(sliceof(good).value, DB_DRAW) << c.name << ": the parse goes on after the line";
        // An all-zero key marks a line whose numbers name no slice, so there is nothing in the
        // table to look at.
        if (c.rejected.bk + c.rejected.bm > 0) {
            EXPECT_EQ(sliceof(c.rejected).present, 0) << c.name;
        }
        EXPECT_NE(logtext.find(c.logged), std::string::npos) << c.name << ": " << logtext;
        EXPECT_NE(logtext.find("x.idx line 1"), std::string::npos) << c.name << ": " << logtext;
    }
}

TEST_F(IndexFiles, FailuresThatEndTheParse) {
    const SliceKey before{0, 2, 0, 2, 0, 0, 0};
    struct Case {
        const char *name;
        std::string text;
        int result;
    };
    // The 99 numbers appended run from 9 to 891. With the implied 0 they make 100 starts,
    // increasing and below the slice's 992 indices, so neither order nor range is at issue.
    std::string many = "BASE0,1,0,1,0,0,w:0/0";
    for (int i = 1; i < 100; i++)
        many.append(1, ' ').append(std::to_string(i * 9));
    // Malformed text gives -2 and an unknown value character 0. Text that does not start a line
    // ends the parse quietly, with the block count so far: 1, from the valid line put in front of
    // every case.
    const Case cases[] = {
        {"head cut short", "BASE1,0,1", -2},
        {"pair at the end of the file", "BASE0,1,0,1,0,0,w:3/", -2},
        {"more block starts than a slice may list", many, -2},
        {"block start too large", "BASE0,1,0,1,0,0,w:0/0 99999999999", -2},
        {"unknown value", "BASE0,1,0,1,0,0,w:?\nBASE1,0,1,0,0,0,b:=", 0},
        {"text that is no line", "garbage\nBASE1,0,1,0,0,0,b:=", 1},
    };
    for (const Case &c : cases) {
        // Starts at -1, a value no block count can have, so a parse that returns without setting
        // it is noticed.
        int used = -1;
        const std::string text = "BASE0,2,0,2,0,0,b:0/0\n" + c.text + "\n";
        EXPECT_EQ(parse(text, 2, 0, &used), c.result) << c.name;
        EXPECT_EQ(sliceof(before).present, 1) << c.name << ": lines before a failure stay";
        EXPECT_EQ(sliceof({1, 0, 1, 0, 0, 0, 0}).present, 0) << c.name << ": nothing after it is read";
        EXPECT_EQ(used, 1) << c.name << ": the blocks reached are still told";
    }
    // A file that cannot be opened has its own result, -1, and both the log and the block count
    // may be null.
    EXPECT_EQ(readindexfile(folder.file("missing.idx").c_str(), 0, 0, nullptr, nullptr), -1);
}

// A data file shorter than its index claims: the slice it cannot hold answers "not covered",
// the others of the file are still read.
TEST(DbInit, TruncatedDataFile) {
    ScratchFolder folder;
    // Codes below 81 (3 to the 4th) spell out four positions; above them come 58 run lengths for
    // each value. The sum is 254, the last length of the third value. The file holds one whole
    // block and 10 bytes of a second.
    std::vector<unsigned char> data(DB_BLOCK_SIZE + 10, 81 + 2 * 58 + 57); // runs of draws
    folder.writebytes("db2.cpr", data);
    // The first slice fits in block 0. The second claims blocks 1 to 3, which the file does not
    // hold, so its line is refused as a whole.
    folder.write("db2.idx", "BASE0,1,0,1,0,0,b:0/0\nBASE0,2,0,2,0,0,b:1/0 90000 180000\n");
    FILE *logfile = fopen(folder.file("log.txt").c_str(), "w");
    EngineLog log{logfile};
    ASSERT_EQ(quortest::startdatabases(folder.path, 0, &log), 4);
    fclose(logfile);
    EXPECT_NE(readtext(folder.file("log.txt")).find("db2.idx line 2"), std::string::npos);
    Position p;
    // dbposition turns an index into a position and dblookup goes the other way, so the test can
    // pick the index it reads.
    ASSERT_TRUE(dbposition({0, 1, 0, 1, 0, 0, 0}, 500, p));
    EXPECT_EQ(dblookup(p, 0, countmaterial(p)), DB_DRAW);
    // One index from each block the refused line claimed: below 90000, below 180000 and above.
    // Even index 0, whose block is partly in the file, has no answer.
    for (uint32_t i : {0u, 100000u, 200000u}) {
        ASSERT_TRUE(dbposition({0, 2, 0, 2, 0, 0, 0}, i, p));
        EXPECT_EQ(dblookup(p, 0, countmaterial(p)), DB_NOT_COVERED) << i;
    }
}

} // namespace
} // namespace quor
