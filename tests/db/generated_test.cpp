// The generated 2- to 4-piece set, read through the reader: the verifier, an independent
// solver of the 2- and 3-piece endings, lookups with the cache cold and warm, and resuming.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "board/movegen.h"
#include "dbfixture.h"
#include "fullblock.h"

namespace quor {
namespace {

using quortest::ScratchFolder;

TEST(GeneratedSet, VerifierFindsEveryResultConsistent) {
    const std::string &folder = quortest::generatedset();
    DbVerifyReport report;
    char error[256];
    ASSERT_TRUE(dbverify(folder.c_str(), 2, 4, 4, nullptr, report, error, sizeof error)) << error;
    EXPECT_EQ(report.database_pieces, 4);
    EXPECT_GT(report.positions, 6000000u);
    EXPECT_EQ(report.disagreements, 0u);
    EXPECT_EQ(report.uncovered, 0u);
    EXPECT_GT(report.reader_checks, 1000u);
    EXPECT_EQ(report.reader_mismatches, 0u);
    // A piece count the folder does not hold is a failure that says so.
    EXPECT_FALSE(dbverify(folder.c_str(), 2, 5, 4, nullptr, report, error, sizeof error));
    EXPECT_NE(std::string(error).find("up to 4 pieces, not 5"), std::string::npos) << error;
}

std::vector<unsigned char> readbytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One changed code in a copy of the set must show.
TEST(GeneratedSet, VerifierReportsADamagedCode) {
    ScratchFolder copy;
    const std::string &folder = quortest::generatedset();
    for (const char *name : {"db2.idx", "db2.cpr", "db3.idx", "db3.cpr", "db4.idx", "db4.cpr"})
        std::filesystem::copy_file(folder + "/" + name, copy.file(name));
    // The first block-coded slice of db3: its first code stands for index 0 and up.
    std::ifstream idx(copy.file("db3.idx"));
    std::string line;
    int first = -1, start = -1;
    while (std::getline(idx, line) && first < 0)
        if (line.find('/') != std::string::npos)
            sscanf(line.c_str() + line.find(':') + 1, "%d/%d", &first, &start);
    ASSERT_GE(first, 0);
    std::vector<unsigned char> data = readbytes(copy.file("db3.cpr"));
    unsigned char &code = data[static_cast<size_t>(first) * DB_BLOCK_SIZE + static_cast<size_t>(start)];
    code = code < FIRST_RUN_CODE
               ? static_cast<unsigned char>((code + 1) % FIRST_RUN_CODE)
               : static_cast<unsigned char>(FIRST_RUN_CODE + (code - FIRST_RUN_CODE + RUN_LENGTH_COUNT) %
                                                                 (3 * RUN_LENGTH_COUNT));
    copy.writebytes("db3.cpr", data);
    DbVerifyReport report;
    char error[256];
    ASSERT_TRUE(dbverify(copy.path.c_str(), 3, 3, 4, nullptr, report, error, sizeof error)) << error;
    EXPECT_GT(report.disagreements + report.uncovered, 0u);
    EXPECT_GT(report.kept, 0);
}

// A solver that shares nothing with the generator: every position of up to three pieces with
// its successors, and repeated passes until nothing changes (a win needs a lost successor, a
// loss needs every successor won); whatever is left is a draw.
struct Solved {
    std::vector<Position> positions;
    std::vector<int> value; // DB_WIN, DB_LOSS, DB_DRAW or 0 while open
};

uint64_t keyof(const Position &p) {
    // Four disjoint sets of at most three squares each fit in 5 bits a square.
    uint64_t key = static_cast<uint64_t>(p.side);
    const uint32_t sets[4] = {p.bm, p.bk, p.wm, p.wk};
    for (uint32_t set : sets)
        for (int j = 0; j < 3; j++) {
            key = key * 33 + (set != 0 ? static_cast<uint64_t>(lowestbit(set)) + 1 : 0);
            set &= set == 0 ? 0 : set - 1;
        }
    return key;
}

void place(std::vector<Position> &out, Position p, const int kinds[], int n, int at, int lowest) {
    if (at == n) {
        out.push_back(p);
        p.side = WHITE;
        out.push_back(p);
        return;
    }
    // Pieces of one kind in increasing order, so each set is placed once.
    const int from = at > 0 && kinds[at] == kinds[at - 1] ? lowest : 0;
    for (int b = from; b < 32; b++) {
        const uint32_t bit = 1u << b;
        if (occupied(p) & bit)
            continue;
        if ((kinds[at] == 0 && (bit & BLACK_CROWN_ROW)) || (kinds[at] == 2 && (bit & WHITE_CROWN_ROW)))
            continue;
        Position q = p;
        uint32_t *sets[4] = {&q.bm, &q.bk, &q.wm, &q.wk};
        *sets[kinds[at]] |= bit;
        place(out, q, kinds, n, at + 1, b + 1);
    }
}

Solved solvesmall() {
    Solved s;
    const std::vector<std::vector<int>> materials = {
        {1, 3},    {0, 2},    {1, 2},    {0, 3},    {1, 1, 3}, {1, 1, 2}, {0, 1, 3}, {0, 1, 2},
        {0, 0, 3}, {0, 0, 2}, {3, 3, 1}, {3, 3, 0}, {2, 3, 1}, {2, 3, 0}, {2, 2, 1}, {2, 2, 0}};
    for (const std::vector<int> &kinds : materials)
        place(s.positions, Position{0, 0, 0, 0, BLACK}, kinds.data(), static_cast<int>(kinds.size()), 0, 0);
    std::unordered_map<uint64_t, int> number;
    for (size_t i = 0; i < s.positions.size(); i++)
        number.emplace(keyof(s.positions[i]), static_cast<int>(i));
    // Successors: an index, or -1 for a side left without pieces (a loss for it).
    std::vector<std::vector<int>> next(s.positions.size());
    for (size_t i = 0; i < s.positions.size(); i++) {
        MoveList list;
        const int n = legalmoves(s.positions[i], list);
        for (int m = 0; m < n; m++) {
            Position r = s.positions[i];
            makemove(r, list.moves[m]);
            const uint32_t mine = r.side == BLACK ? r.bm | r.bk : r.wm | r.wk;
            next[i].push_back(mine == 0 ? -1 : number.at(keyof(r)));
        }
    }
    s.value.assign(s.positions.size(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < s.positions.size(); i++) {
            if (s.value[i] != 0)
                continue;
            bool win = false, all_won = true;
            for (int j : next[i]) {
                const int v = j < 0 ? DB_LOSS : s.value[j];
                win = win || v == DB_LOSS;
                all_won = all_won && v == DB_WIN;
            }
            if (win || all_won) {
                s.value[i] = win ? DB_WIN : DB_LOSS;
                changed = true;
            }
        }
    }
    for (int &v : s.value)
        v = v == 0 ? DB_DRAW : v;
    return s;
}

TEST(GeneratedSet, AgreesWithAnIndependentSolverColdAndWarm) {
    ASSERT_EQ(quortest::startdatabases(quortest::generatedset()), 4);
    const Solved s = solvesmall();
    ASSERT_GT(s.positions.size(), 390000u);
    int wins = 0, draws = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0)
            dbdropcache(); // every block comes from disk at its first use
        for (size_t i = 0; i < s.positions.size(); i++) {
            const Position &p = s.positions[i];
            ASSERT_EQ(dblookup(p, 0, countmaterial(p)), s.value[i]) << "pass " << pass << " position " << i;
            wins += s.value[i] == DB_WIN;
            draws += s.value[i] == DB_DRAW;
        }
    }
    EXPECT_GT(wins, 0);
    EXPECT_GT(draws, 0);
}

// Every position of the set looked up from its restart points against its block decoded whole:
// from the preloaded blocks (restart points counted at the first lookup), from blocks read again
// after the cache was emptied, and once more with everything counted.
TEST(GeneratedSet, LookupsAgreeWithWholeBlocksColdAndWarm) {
    ASSERT_EQ(quortest::startdatabases(quortest::generatedset()), 4);
    ASSERT_NE(database_state.restarts, nullptr);
    for (const char *pass : {"preloaded", "read again", "warm"}) {
        if (std::string(pass) == "read again")
            dbdropcache();
        const quortest::LookupCheck check = quortest::checklookups(2, 4);
        EXPECT_GT(check.compared, 390000u) << pass;
        EXPECT_EQ(check.mismatches, 0u) << pass;
    }
}

TEST(GeneratedSet, CoverageAndCacheOnlyLookups) {
    ASSERT_EQ(quortest::startdatabases(quortest::generatedset()), 4);
    using quortest::bits;
    const Position five{0, bits({1, 2, 3}), 0, bits({20, 24}), BLACK};
    EXPECT_EQ(dblookup(five, 0, countmaterial(five)), DB_NOT_COVERED);
    const Position four_a_side{0, bits({1, 2, 3, 5}), 0, 0, BLACK};
    EXPECT_EQ(dblookup(four_a_side, 0, countmaterial(four_a_side)), DB_NOT_COVERED);

    // Two kings against one in the corner: block-coded. Three kings against none: one value.
    const Position kings{0, bits({13, 14}), 0, bits({31}), BLACK};
    const Position alone{0, bits({1, 2, 3}), 0, 0, WHITE};
    dbdropcache();
    EXPECT_EQ(dblookup(kings, 1, countmaterial(kings)), DB_UNAVAILABLE);
    EXPECT_EQ(dblookup(alone, 1, countmaterial(alone)), DB_LOSS);
    EXPECT_EQ(dblookup(kings, 0, countmaterial(kings)), DB_WIN);
    EXPECT_EQ(dblookup(kings, 1, countmaterial(kings)), DB_WIN);
}

} // namespace
} // namespace quor
