// The 5-piece set (and on request the 6-piece set): built (or resumed) in the build folder,
// every position checked by the verifier, and the engine holding a won five-piece ending move by move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "db/dbgen.h"
#include "db/dbstate.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "quor.h"

namespace quor {
namespace {

// Kept between runs: a later run reads the sets back instead of computing them again.
std::string setfolder() {
    const std::string folder = std::string(QUOR_BINARY_DIR) + "/dbsets";
    std::filesystem::create_directories(folder);
    return folder;
}

int threads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void buildsets(int last) {
    const std::string folder = setfolder();
    DbGenOptions options{folder.c_str(), last, 0, threads(), nullptr};
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    char error[256];
    ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << error;
    for (int n = DBGEN_FIRST_PIECES; n <= last; n++)
        EXPECT_EQ(report[n].positions, report[n].wins + report[n].draws + report[n].losses) << n;
}

bool setcomplete(int last) {
    const std::string folder = setfolder();
    for (int n = DBGEN_FIRST_PIECES; n <= last; n++)
        for (const char *ext : {".idx", ".cpr"})
            if (!std::filesystem::exists(folder + "/db" + std::to_string(n) + ext))
                return false;
    return true;
}

TEST(LongDb, FivePieceSetVerifies) {
    if (!setcomplete(5))
        buildsets(5);
    DbVerifyReport report;
    char error[256];
    ASSERT_TRUE(dbverify(setfolder().c_str(), 5, 5, 1, nullptr, report, error, sizeof error)) << error;
    EXPECT_GE(report.database_pieces, 5);
    EXPECT_GT(report.positions, 0u);
    EXPECT_EQ(report.disagreements, 0u);
    EXPECT_EQ(report.uncovered, 0u);
}

// The six-piece set takes about half an hour to build and check on two cores, more than the
// whole suite may take, so it runs only when asked for: QUOR_LONGDB_SIX=1.
TEST(LongDb, SixPieceSetVerifies) {
    const char *wanted = std::getenv("QUOR_LONGDB_SIX");
    if (wanted == nullptr || std::string(wanted) != "1")
        GTEST_SKIP() << "set QUOR_LONGDB_SIX=1 to build and check the six-piece set";
    // A complete set from an earlier run is checked as it is: reading the six-piece results
    // back to resume would cost more than the check.
    if (!setcomplete(6))
        buildsets(6);
    DbVerifyReport report;
    char error[256];
    ASSERT_TRUE(dbverify(setfolder().c_str(), 5, 6, 1, nullptr, report, error, sizeof error)) << error;
    EXPECT_EQ(report.database_pieces, 6);
    EXPECT_GT(report.positions, 800000000u);
    EXPECT_EQ(report.disagreements, 0u);
    EXPECT_EQ(report.uncovered, 0u);
}

uint32_t bits(std::initializer_list<int> list) {
    uint32_t x = 0;
    for (int b : list)
        x |= 1u << b;
    return x;
}

TEST(LongDb, EngineHoldsTheWinOfThreeKingsAgainstTwoEveryMove) {
    buildsets(5);
    char name[] = "/tmp/quor-longdb-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    setenv("XDG_DOCUMENTS_DIR", name, 1);
    const std::string folder = setfolder();
    snprintf(settings.dbpath, sizeof settings.dbpath, "%s", folder.c_str());
    settings.book = 0;
    engine.hash_entries = 1u << 18;
    char status[REPLY_SIZE] = {};
    ASSERT_EQ(initengine(status), 1);
    ASSERT_GE(engine.database_pieces, 5);

    Position p{0, bits({0, 1, 2}), 0, bits({27, 31}), BLACK};
    ASSERT_EQ(dblookup(p, 0, countmaterial(p)), DB_WIN);
    constexpr int MOVE_LIMIT = 200;
    int ply = 0;
    for (; ply < MOVE_LIMIT; ply++) {
        MoveList list;
        if (legalmoves(p, list) == 0)
            break;
        int board[8][8] = {};
        writehostboard(p, board);
        char reply[REPLY_SIZE] = {};
        int stop = 0;
        getmove(board, p.side, 0.2, reply, &stop, ply == 0 ? QUOR_RESET_HISTORY : 0);
        const int32_t mover = p.side;
        readhostboard(board, p);
        p.side = mover ^ SIDE_FLIP;
        if ((p.wm | p.wk) == 0)
            break;
        ASSERT_EQ(dblookup(p, 0, countmaterial(p)), mover == BLACK ? DB_LOSS : DB_WIN)
            << "ply " << ply << ": " << reply;
    }
    EXPECT_LT(ply, MOVE_LIMIT);
    std::filesystem::remove_all(name);
}

} // namespace
} // namespace quor
