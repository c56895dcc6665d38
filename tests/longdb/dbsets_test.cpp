// The 5-piece set: built (or resumed) in the build folder, the files the generator has always
// written, every position checked by the verifier, and the engine holding a won five-piece ending move by move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "dbgen/dbgen.h"
#include "db/dbstate.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "dbgen/fingerprint.h"
#include "db/dbfixture.h"
#include "db/fullblock.h"
#include "longdb/dbsets.h"
#include "quor.h"

namespace quor {
namespace {

using dbsets::buildsets;
using dbsets::setcomplete;
using dbsets::setfolder;

TEST(LongDb, FivePieceSetIsTheKnownOneAndVerifies) {
    if (!setcomplete(5))
        buildsets(5);
    quortest::expectknownfiles(setfolder(), 2, 5);
    DbVerifyReport report;
    char error[256];
    ASSERT_TRUE(dbverify(setfolder().c_str(), 5, 5, dbsets::threads(), nullptr, report, error, sizeof error))
        << error;
    EXPECT_GE(report.database_pieces, 5);
    EXPECT_GT(report.positions, 0u);
    EXPECT_EQ(report.disagreements, 0u);
    EXPECT_EQ(report.uncovered, 0u);
}

// Every position of the 2- to 5-piece sets looked up through the engine's cache against its
// block decoded whole, in slice order: first from the preloaded blocks, then after emptying the
// cache, so that each block is read and counted at its first lookup and then used warm. The set
// is four times the cache's 2000 slots, so slots are reused with blocks of their own each pass.
TEST(LongDb, EveryLookupAgreesWithWholeBlocksColdAndWarm) {
    if (!setcomplete(5))
        buildsets(5);
    quortest::ScratchFolder only_five; // the build folder may hold db6 as well
    for (int n = 2; n <= 5; n++)
        for (const char *ext : {".idx", ".cpr"})
            std::filesystem::copy_file(setfolder() + "/db" + std::to_string(n) + ext,
                                       only_five.file("db" + std::to_string(n) + ext));
    ASSERT_EQ(quortest::startdatabases(only_five.path), 5);
    ASSERT_NE(database_state.restarts, nullptr);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            dbdropcache();
        const quortest::LookupCheck check = quortest::checklookups(2, 5);
        EXPECT_GT(check.compared, 90000000u) << "pass " << pass;
        EXPECT_EQ(check.mismatches, 0u) << "pass " << pass;
    }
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
    ASSERT_GE(dbpieces(), 5);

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
