// The databases in play: with the generated set loaded the engine wins a won ending of three
// kings against two and claims a database draw where the position is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "board/movegen.h"
#include "dbfixture.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "quor.h"
#include "search/search.h"

namespace quor {
namespace {

using quortest::bits;
using quortest::ScratchFolder;

constexpr uint32_t SMALL_TABLE = 1u << 16;

class EngineWithDatabases : public ::testing::Test {
  protected:
    ScratchFolder documents;
    void start(const std::string &dbpath) {
#ifndef _WIN32
        // The log's folder: an empty scratch one, so the engine writes no log of these games.
        // Windows asks the shell for the documents folder, and the engine only logs where
        // its own folder already exists there.
        setenv("XDG_DOCUMENTS_DIR", documents.path.c_str(), 1);
#endif
        snprintf(settings.dbpath, sizeof settings.dbpath, "%s", dbpath.c_str());
        settings.book = 0;
        engine.hash_entries = SMALL_TABLE;
        char status[REPLY_SIZE] = {};
        ASSERT_EQ(initengine(status), 1);
    }
    // One engine move; returns the claim code.
    int play(Position &p, double seconds, std::string &reply, int flags = 0) {
        int board[8][8] = {};
        writehostboard(p, board);
        char text[REPLY_SIZE] = {};
        int stop = 0;
        const int result = getmove(board, p.side, seconds, text, &stop, flags);
        const int32_t side = p.side;
        readhostboard(board, p);
        p.side = side ^ SIDE_FLIP;
        reply = text;
        return result;
    }
};

TEST_F(EngineWithDatabases, WinsThreeKingsAgainstTwo) {
    start(quortest::generatedset());
    ASSERT_EQ(dbpieces(), 4);
    // Neither side can capture; Black, to move, wins by forcing a capture into the set.
    Position p{0, bits({0, 1, 2}), 0, bits({27, 31}), BLACK};
    std::string reply;
    // A 0.15 s search under an emulator may see too little to take the shortest way, so the
    // limit leaves room for a slow win; every move on the way is still checked to keep it won.
    constexpr int MOVE_LIMIT = 240;
    int repetitions = 0;
    int ply = 0;
    for (; ply < MOVE_LIMIT; ply++) {
        MoveList list;
        if (legalmoves(p, list) == 0)
            break;
        const int32_t mover = p.side;
        SCOPED_TRACE(reply);
        play(p, 0.15, reply, ply == 0 ? QUOR_RESET_HISTORY : 0);
        // How fast the winner makes progress depends on how deep each 0.15 s search gets, so
        // on a busy machine it may come back to a position once; it must still win in the end.
        if (reply.find("repetition") != std::string::npos)
            repetitions++;
        // The winner never lets the win go; the loser's moves keep it lost.
        // Above the set's size only the search knows the way, down to a capture.
        const MaterialCount c = countmaterial(p);
        const int after = dblookup(p, 0, c);
        if ((p.wm | p.wk) != 0 && c.bm + c.bk + c.wm + c.wk <= dbpieces()) {
            ASSERT_EQ(after, mover == BLACK ? DB_LOSS : DB_WIN) << "ply " << ply << ": " << reply;
        }
    }
    EXPECT_LT(ply, MOVE_LIMIT) << "the win was not brought home (" << repetitions << " repetitions claimed)";
    EXPECT_EQ(p.side, WHITE);
    EXPECT_NE(p.bk, 0u);
}

TEST_F(EngineWithDatabases, ClaimsADatabaseDrawOnlyWithTheDatabases) {
    // Every move of the black king keeps the kings apart in a drawn ending.
    const Position start_position{0, bits({9}), 0, bits({20}), BLACK};
    std::string reply;
    start(quortest::generatedset());
    Position p = start_position;
    EXPECT_EQ(play(p, 0.05, reply, QUOR_RESET_HISTORY), RESULT_DRAW);
    EXPECT_NE(reply.find("claims a database draw"), std::string::npos) << reply;

    ScratchFolder empty;
    start(empty.path);
    ASSERT_EQ(dbpieces(), 0);
    // Another position: the history keeps the position the last move left, and coming back
    // to it would be a repetition.
    p = Position{0, bits({10}), 0, bits({21}), BLACK};
    EXPECT_EQ(play(p, 0.05, reply, QUOR_RESET_HISTORY), RESULT_NONE) << reply;
    EXPECT_EQ(reply.find("database draw"), std::string::npos) << reply;
}

// The piece count has one owner: after "exit" gives the databases back, the report and the
// search both go by the same count, 0.
TEST_F(EngineWithDatabases, EveryReaderAgreesOnThePieceCountAfterExit) {
    start(quortest::generatedset());
    const Position kings{0, bits({9, 14}), 0, bits({31}), BLACK};
    Position p = kings;
    std::string reply;
    play(p, 0.05, reply, QUOR_RESET_HISTORY);
    char text[REPLY_SIZE] = {};
    enginecommand("about", text);
    EXPECT_NE(std::string(text).find("up to 4 pieces"), std::string::npos) << text;

    enginecommand("exit", text);
    ASSERT_STREQ(text, "exit!");
    EXPECT_EQ(dbpieces(), 0);
    enginecommand("about", text);
    EXPECT_NE(std::string(text).find("up to 0 pieces, cache 0 MB"), std::string::npos) << text;

    SearchContext ctx;
    GameHistory history;
    int32_t stop = 0;
    startsearch(ctx, history, kings, &stop, nullptr);
    EXPECT_EQ(ctx.database_pieces, 0);
}

} // namespace
} // namespace quor
