// The seven-piece set loaded in the engine: the reader's limits and cache rule above six pieces,
// and the engine playing a won four-against-three ending to the win and holding a drawn one,
// both sides through getmove, every move checked against the database. The set takes half an
// hour or more to build (quor dbgen FOLDER --pieces 7), so the test reads a folder built before,
// named by QUOR_DB7_FOLDER, and runs only when asked for: ctest -L sevenpiece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "board/movegen.h"
#include "db/dbstate.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "quor.h"

namespace quor {
namespace {

constexpr int CACHE_MB = 256;
constexpr double SECONDS_A_MOVE = 0.3;
// The winner has this many plies (moves of both sides) to take the last piece or leave the
// loser without a move; the drawn ending is played this long.
constexpr int WIN_PLIES = 200;
constexpr int DRAW_PLIES = 80;
constexpr int SQUARES = 32;

class SevenPieces : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char *given = getenv("QUOR_DB7_FOLDER");
        folder = given != nullptr ? given : "";
        if (folder.empty() || !std::filesystem::exists(folder + "/db7.idx") ||
            !std::filesystem::exists(folder + "/db7.cpr"))
            return;
        char name[] = "/tmp/quor-sevenpiece-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        documents = name;
        setenv("XDG_DOCUMENTS_DIR", name, 1); // the engine's log goes there
        // The engine loads the largest set a folder holds, and the folder may hold an
        // eight-piece file beside the seven-piece set: the set under test is db2 .. db7 alone,
        // linked into a folder of its own.
        const std::string set = documents + "/set";
        std::filesystem::create_directory(set);
        for (int pieces = 2; pieces <= 7; pieces++)
            for (const char *kind : {".idx", ".cpr"}) {
                const std::string file = "db" + std::to_string(pieces) + kind;
                if (std::filesystem::exists(folder + "/" + file))
                    std::filesystem::create_symlink(std::filesystem::absolute(folder + "/" + file), set + "/" + file);
            }
        snprintf(settings.dbpath, sizeof settings.dbpath, "%s", set.c_str());
        settings.dbmbytes = CACHE_MB;
        settings.book = 0;
        engine.hash_entries = 1u << 20;
        char status[REPLY_SIZE] = {};
        ASSERT_EQ(initengine(status), 1) << status;
        ready = true;
    }
    static void TearDownTestSuite() {
        if (!documents.empty())
            std::filesystem::remove_all(documents);
    }
    void SetUp() override {
        ASSERT_TRUE(ready) << "QUOR_DB7_FOLDER must name a folder holding db2 .. db7 (quor dbgen FOLDER "
                              "--pieces 7); it is '"
                           << folder << "'";
    }

    // The first position, from a fixed seed, of the material with black to move, neither side
    // able to capture, whose database result for black is want.
    static Position pick(const MaterialCount &c, int want) {
        std::mt19937 random(20261222);
        for (int attempt = 0; attempt < 1000000; attempt++) {
            uint32_t taken = 0;
            auto place = [&](int count, uint32_t allowed) {
                uint32_t set = 0;
                while (count > 0) {
                    const uint32_t square = 1u << (random() % SQUARES);
                    if ((taken & square) || !(allowed & square))
                        continue;
                    set |= square;
                    taken |= square;
                    count--;
                }
                return set;
            };
            Position p{};
            p.bm = place(c.bm, ~BLACK_CROWN_ROW);
            p.wm = place(c.wm, ~WHITE_CROWN_ROW);
            p.bk = place(c.bk, ~0u);
            p.wk = place(c.wk, ~0u);
            p.side = BLACK;
            Position other = p;
            other.side = WHITE;
            if (cancapture(p) || cancapture(other))
                continue;
            if (dblookup(p, 0, countmaterial(p)) == want)
                return p;
        }
        ADD_FAILURE() << "no position of the material has the result " << want;
        return {};
    }

    // Both sides played by getmove from p; after every move the database result of the position
    // for black must be expect, until one side has no piece or no move. Returns the plies played;
    // first receives getmove's claim after the first move.
    static int play(Position p, int expect, int plies, int &first) {
        int ply = 0;
        for (; ply < plies; ply++) {
            MoveList list;
            if (legalmoves(p, list) == 0)
                break;
            int board[8][8] = {};
            writehostboard(p, board);
            char reply[REPLY_SIZE] = {};
            int stop = 0;
            const int claim =
                getmove(board, p.side, SECONDS_A_MOVE, reply, &stop, ply == 0 ? QUOR_RESET_HISTORY : 0);
            if (ply == 0)
                first = claim;
            const int32_t mover = p.side;
            readhostboard(board, p);
            p.side = mover ^ SIDE_FLIP;
            if ((p.bm | p.bk) == 0 || (p.wm | p.wk) == 0)
                break;
            const int result = dblookup(p, 0, countmaterial(p));
            // The result is the side to move's; turned to black's.
            const int for_black = p.side == BLACK     ? result
                                  : result == DB_WIN  ? DB_LOSS
                                  : result == DB_LOSS ? DB_WIN
                                                      : result;
            EXPECT_EQ(for_black, expect)
                << "ply " << ply << " by " << (mover == BLACK ? "black" : "white") << ": " << reply;
            if (for_black != expect)
                return ply;
        }
        return ply;
    }

    static std::string folder, documents;
    static bool ready;
};
std::string SevenPieces::folder, SevenPieces::documents;
bool SevenPieces::ready = false;

TEST_F(SevenPieces, TheEngineLoadsTheSetWithTheSevenPieceLimits) {
    EXPECT_EQ(dbpieces(), 7);
    const DatabaseSizes &s = database_state.sizes;
    EXPECT_EQ(s.database_pieces, 7);
    EXPECT_EQ(s.max_side_pieces, 4);
    // Above six pieces the cache is the setting's megabytes, in blocks of a kilobyte.
    EXPECT_EQ(s.cache_blocks, CACHE_MB * 1024);
    EXPECT_EQ(database_summary.cache_kbytes, CACHE_MB * 1024);
    EXPECT_NE(std::string(database_summary.database_details).find("db7.idx"), std::string::npos);
}

TEST_F(SevenPieces, TheEnginePlaysAWonFourAgainstThreeToTheWin) {
    const Position start = pick({2, 2, 2, 1}, DB_WIN);
    int first = QUOR_RESULT_NONE;
    const int plies = play(start, DB_WIN, WIN_PLIES, first);
    EXPECT_LT(plies, WIN_PLIES) << "the win was not taken within " << WIN_PLIES << " plies";
    // Seven pieces and no capture in sight: the search knows the win from the set at once.
    EXPECT_EQ(first, QUOR_RESULT_WIN);
}

TEST_F(SevenPieces, TheEngineHoldsADrawnFourAgainstThree) {
    const Position start = pick({2, 2, 2, 1}, DB_DRAW);
    int first = QUOR_RESULT_NONE;
    EXPECT_EQ(play(start, DB_DRAW, DRAW_PLIES, first), DRAW_PLIES);
}

} // namespace
} // namespace quor
