// getmove through the shared library: the move on the host's board, the reply, the claims,
// the stop flag and what a careless host may hand in.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "book/book.h"
#include "hash/hashkeys.h"
#include "host.h"
#include "interface/hostboard.h"
#include "sandbox.h"

using quortest::HostEngine;
using quortest::Sandbox;
using quortest::square;

namespace {

constexpr int REPLY_GUARD = 64;
constexpr char GUARD_BYTE = 0x5a;

struct Getmove : ::testing::Test {
    Sandbox sandbox;
    HostEngine engine{sandbox.root};
    int board[8][8] = {};
    char reply[QUOR_REPLY_SIZE + REPLY_GUARD];
    int stop = 0;

    void SetUp() override {
        ASSERT_TRUE(engine.loaded());
        engine.smalltable();
        memset(reply, GUARD_BYTE, sizeof reply);
        reply[0] = 0;
    }
    int play(int side, double seconds = 0.05, int flags = 0) {
        return engine.getmove(board, side, seconds, reply, &stop, flags);
    }
    std::string text() const { return std::string(reply, strnlen(reply, QUOR_REPLY_SIZE)); }
    void expectguardintact() const {
        for (int i = QUOR_REPLY_SIZE; i < QUOR_REPLY_SIZE + REPLY_GUARD; i++)
            ASSERT_EQ(reply[i], GUARD_BYTE) << "reply written past its capacity at " << i;
        EXPECT_NE(memchr(reply, 0, QUOR_REPLY_SIZE), nullptr);
    }
    // The square numbers holding code.
    std::string squares(int code) const {
        std::string list;
        for (int n = 1; n <= 32; n++)
            if (square(const_cast<int(*)[8]>(board), n) == code)
                list += std::to_string(n) + " ";
        return list;
    }
    int count(int code) const {
        int total = 0;
        for (int n = 1; n <= 32; n++)
            total += square(const_cast<int(*)[8]>(board), n) == code;
        return total;
    }
};

} // namespace

TEST_F(Getmove, PlaysALegalOpeningMoveAndShowsTheSearch) {
    quortest::startboard(board);
    board[1][0] = 77; // a square the host uses for itself: never read or written
    stop = 1;         // left over from the host's last request: cleared when the search starts
    EXPECT_EQ(play(QUOR_BLACK), QUOR_RESULT_NONE);
    EXPECT_EQ(count(QUOR_BLACK_MAN), 12);
    EXPECT_EQ(count(QUOR_WHITE_MAN), 12);
    EXPECT_EQ(board[1][0], 77);
    // One of the men on 9..12 stepped forward to 13..16.
    int moved = 0;
    for (int n = 9; n <= 12; n++)
        moved += square(board, n) == QUOR_EMPTY;
    int arrived = 0;
    for (int n = 13; n <= 16; n++)
        arrived += square(board, n) == QUOR_BLACK_MAN;
    EXPECT_EQ(moved, 1) << squares(QUOR_BLACK_MAN);
    EXPECT_EQ(arrived, 1) << squares(QUOR_BLACK_MAN);
    EXPECT_EQ(text().find("depth "), 0u) << text();
    EXPECT_NE(text().find(" nodes "), std::string::npos) << text();
    EXPECT_EQ(text().find("nan"), std::string::npos) << text();
    expectguardintact();

    // White answers on the board the engine left.
    EXPECT_EQ(play(QUOR_WHITE), QUOR_RESULT_NONE);
    EXPECT_EQ(count(QUOR_WHITE_MAN), 12);
    expectguardintact();
}

TEST_F(Getmove, ClaimsFollowTheValue) {
    // Two black kings and a man against a lone white man, no capture for either side.
    square(board, 14) = QUOR_BLACK_KING;
    square(board, 15) = QUOR_BLACK_KING;
    square(board, 5) = QUOR_BLACK_MAN;
    square(board, 29) = QUOR_WHITE_MAN;
    EXPECT_EQ(play(QUOR_BLACK, 0.1), QUOR_RESULT_WIN);
    EXPECT_NE(text().find(" Quor claims a win"), std::string::npos) << text();
    expectguardintact();

    memset(board, 0, sizeof board);
    square(board, 14) = QUOR_BLACK_KING;
    square(board, 15) = QUOR_BLACK_KING;
    square(board, 5) = QUOR_BLACK_MAN;
    square(board, 29) = QUOR_WHITE_MAN;
    EXPECT_EQ(play(QUOR_WHITE, 0.1), QUOR_RESULT_LOSS);
    EXPECT_NE(text().find(" Quor claims a loss"), std::string::npos) << text();
    EXPECT_EQ(square(board, 29), QUOR_EMPTY); // its only move was played
    EXPECT_EQ(square(board, 25), QUOR_WHITE_MAN);
}

TEST_F(Getmove, ASingleCaptureIsPlayedAtOnceWithoutAClaim) {
    // White's man on 15 must take the man on 11; the kings only keep it from being an ending.
    square(board, 15) = QUOR_WHITE_MAN;
    square(board, 11) = QUOR_BLACK_MAN;
    square(board, 32) = QUOR_WHITE_KING;
    square(board, 20) = QUOR_BLACK_KING;
    EXPECT_EQ(play(QUOR_WHITE, 5.0), QUOR_RESULT_NONE);
    EXPECT_EQ(text().find("depth 1/"), 0u) << text(); // one iteration, value 0
    EXPECT_EQ(square(board, 15), QUOR_EMPTY);
    EXPECT_EQ(square(board, 11), QUOR_EMPTY);
    EXPECT_EQ(square(board, 8), QUOR_WHITE_MAN);
}

TEST_F(Getmove, NoLegalMoveLeavesTheBoardAndClaimsALoss) {
    // White to move with no pieces, and with only a man on its crowning row.
    square(board, 5) = QUOR_BLACK_MAN;
    int before[8][8];
    memcpy(before, board, sizeof board);
    EXPECT_EQ(play(QUOR_WHITE), QUOR_RESULT_LOSS);
    EXPECT_EQ(memcmp(before, board, sizeof board), 0);

    square(board, 2) = QUOR_WHITE_MAN;
    memcpy(before, board, sizeof board);
    EXPECT_EQ(play(QUOR_WHITE), QUOR_RESULT_LOSS);
    EXPECT_EQ(memcmp(before, board, sizeof board), 0);
    expectguardintact();
}

TEST_F(Getmove, CodesThatAreNoPieceReadAsEmptyAndSidesAreNormalised) {
    quortest::startboard(board);
    square(board, 16) = QUOR_MAN; // a man of no side
    square(board, 17) = 12;
    square(board, 18) = -1;
    square(board, 19) = 1000;
    for (int side : {0, 3, -1, 99, QUOR_BLACK}) {
        square(board, 16) = QUOR_MAN;
        const int result = play(side);
        EXPECT_TRUE(result >= QUOR_RESULT_DRAW && result <= QUOR_RESULT_NONE) << side;
        EXPECT_EQ(count(QUOR_WHITE_MAN), 12) << side; // Black moved: White's men stay
        expectguardintact();
    }
    for (int n : {17, 18, 19})
        EXPECT_TRUE(square(board, n) == QUOR_EMPTY || square(board, n) == QUOR_BLACK_MAN) << n;
}

TEST_F(Getmove, CarelessArgumentsDoNotCrash) {
    quortest::startboard(board);
    EXPECT_EQ(engine.getmove(board, QUOR_BLACK, 0.02, nullptr, nullptr, 0), QUOR_RESULT_NONE);
    EXPECT_EQ(engine.getmove(nullptr, QUOR_BLACK, 0.02, reply, &stop, 0), QUOR_RESULT_NONE);
    for (double budget : {-1.0, 0.0, std::nan(""), -HUGE_VAL, HUGE_VAL}) {
        quortest::startboard(board);
        EXPECT_EQ(engine.getmove(board, QUOR_BLACK, budget, reply, &stop, 0xffff & ~QUOR_RESET_HISTORY),
                  QUOR_RESULT_NONE)
            << budget;
        EXPECT_EQ(count(QUOR_BLACK_MAN), 12);
    }
    expectguardintact();
}

TEST_F(Getmove, AStopFromAnotherThreadEndsTheSearchWithTheLastCompletedMove) {
    quortest::startboard(board);
    std::atomic<bool> started{false};
    std::thread host([&] {
        while (!started.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::atomic_ref<int>(stop).store(1, std::memory_order_relaxed);
    });
    started.store(true);
    const int result = engine.getmove(board, QUOR_BLACK, 600.0, reply, &stop, 0);
    host.join();
    EXPECT_EQ(result, QUOR_RESULT_NONE);
    EXPECT_EQ(text().find("interrupt: best "), 0u) << text();
    EXPECT_NE(std::atomic_ref<int>(stop).load(), 0); // left set after a stop
    EXPECT_EQ(count(QUOR_BLACK_MAN), 12);
    // The reported move is the one on the board: "%2i-%2i" from a square now empty.
    const int from = atoi(text().c_str() + strlen("interrupt: best "));
    EXPECT_EQ(square(board, from), QUOR_EMPTY) << text();
    expectguardintact();
}

TEST_F(Getmove, AllScoresSettingOfExactlyOne) {
    engine.command("set allscores 1");
    quortest::startboard(board);
    play(QUOR_BLACK);
    EXPECT_EQ(text().rfind("d", 0), 0u) << text();
    EXPECT_NE(text().find("depth "), 0u) << text();

    engine.command("set allscores 2");
    quortest::startboard(board);
    play(QUOR_BLACK);
    EXPECT_EQ(text().find("depth "), 0u) << text();
    // The host's own bit asks for it as well.
    quortest::startboard(board);
    play(QUOR_BLACK, 0.05, QUOR_ALL_SCORES);
    EXPECT_NE(text().find("depth "), 0u) << text();
}

TEST_F(Getmove, RepetitionIsClaimedOnlyWhileTheHistoryKeepsIt) {
    // A king each, far apart: the engine, playing both sides, soon shuffles back to a position
    // it has seen. Forgetting the history before every move hides the repetition.
    for (int flags : {0, QUOR_RESET_HISTORY}) {
        memset(board, 0, sizeof board);
        square(board, 1) = QUOR_BLACK_KING;
        square(board, 32) = QUOR_WHITE_KING;
        int claims = 0;
        int ply = 0;
        for (; ply < 60 && claims == 0; ply++) {
            const int result = play(ply % 2 == 0 ? QUOR_BLACK : QUOR_WHITE, 0.01, flags);
            ASSERT_NE(result, QUOR_RESULT_WIN) << text();
            ASSERT_NE(result, QUOR_RESULT_LOSS) << text();
            if (result == QUOR_RESULT_DRAW) {
                EXPECT_NE(text().find(" Quor claims repetition draw"), std::string::npos) << text();
                claims++;
            }
        }
        EXPECT_EQ(claims, flags == 0 ? 1 : 0) << "flags " << flags << " after " << ply << " plies";
        expectguardintact();
    }
}

// Whether after is one of the positions the legal moves of before lead to, or before itself
// when there is none (the engine's own generator, linked statically, is the judge).
bool legalsuccessor(const int before[8][8], int side, const int after[8][8]) {
    quor::Position from{};
    quor::readhostboard(before, from);
    from.side = side;
    quor::Position to{};
    quor::readhostboard(after, to);
    quor::MoveList list;
    const int n = quor::legalmoves(from, list);
    if (n == 0)
        return from.bm == to.bm && from.bk == to.bk && from.wm == to.wm && from.wk == to.wk;
    for (int i = 0; i < n; i++) {
        quor::Position next = from;
        quor::makemove(next, list.moves[i]);
        if (next.bm == to.bm && next.bk == to.bk && next.wm == to.wm && next.wk == to.wk)
            return true;
    }
    return false;
}

TEST_F(Getmove, BoardsNoGameReachesStillGetALegalMove) {
    // Random codes, kings by the dozen and men on their crowning rows.
    const int codes[] = {QUOR_EMPTY,
                         QUOR_EMPTY,
                         QUOR_WHITE_MAN,
                         QUOR_BLACK_MAN,
                         QUOR_WHITE_KING,
                         QUOR_BLACK_KING,
                         QUOR_WHITE_KING,
                         QUOR_BLACK_KING,
                         3,
                         -6};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int trial = 0; trial < 24; trial++) {
        for (int n = 1; n <= 32; n++)
            square(board, n) = trial == 0 ? (n % 2 ? QUOR_BLACK_KING : QUOR_WHITE_KING) : codes[next() % 10];
        const int side = trial % 2 ? QUOR_WHITE : QUOR_BLACK;
        int before[8][8];
        memcpy(before, board, sizeof board);
        const int result = play(side, 0.01);
        EXPECT_TRUE(result >= QUOR_RESULT_DRAW && result <= QUOR_RESULT_NONE) << trial;
        EXPECT_TRUE(legalsuccessor(before, side, board)) << trial;
        expectguardintact();
    }
}

TEST_F(Getmove, ASelfPlayedGameIsLegalToItsEnd) {
    quortest::startboard(board);
    int side = QUOR_BLACK;
    int ply = 0;
    for (; ply < 200; ply++) {
        int before[8][8];
        memcpy(before, board, sizeof board);
        const int result = play(side, 0.005);
        ASSERT_TRUE(legalsuccessor(before, side, board)) << "ply " << ply << ": " << text();
        expectguardintact();
        if (memcmp(before, board, sizeof board) == 0) {
            // Only a side without a move leaves the board as it was, and it has lost.
            EXPECT_EQ(result, QUOR_RESULT_LOSS) << text();
            break;
        }
        side ^= 3;
    }
}

TEST_F(Getmove, ABookMoveIsPlayedWithoutASearch) {
    // A two-slot book below the working directory holding the initial position with move
    // index 2. The file's first slot begins at the count's last character.
    const quor::Position start = {0x00000FFFu, 0, 0xFFF00000u, 0, quor::BLACK};
    quor::installhashkeys();
    uint32_t key = 0, lock = 0;
    quor::hashkey(start, key, lock);
    constexpr int BOOK_INDEX = 2;
    std::string bytes;
    for (uint32_t word : {uint32_t('2'), 0u, lock, quor::bookinfo(BOOK_INDEX, 5, quor::BLACK, 20)})
        for (int k = 0; k < 4; k++)
            bytes.push_back(static_cast<char>(word >> (8 * k)));
    std::filesystem::create_directories(sandbox.root + "/engines");
    std::ofstream(sandbox.root + "/engines/book.bin", std::ios::binary) << bytes;
    const std::filesystem::path directory = std::filesystem::current_path();
    std::filesystem::current_path(sandbox.root);

    quortest::startboard(board);
    EXPECT_EQ(play(QUOR_BLACK, 5.0), QUOR_RESULT_NONE);
    std::filesystem::current_path(directory);
    EXPECT_EQ(text().find("book move: "), 0u) << text();
    EXPECT_EQ(text().find("depth"), std::string::npos) << text();
    quor::MoveList list;
    quor::MoveValues values;
    quor::SearchContext ctx{};
    quor::Position position = start;
    ASSERT_GT(quor::generatemoves(ctx, position, list, values, quor::NO_RECOMMENDED_MOVE, 0), BOOK_INDEX);
    quor::makemove(position, list.moves[BOOK_INDEX]);
    quor::Position played{};
    quor::readhostboard(board, played);
    EXPECT_TRUE(played.bm == position.bm && played.wm == position.wm) << text();

    // With the book off the engine searches.
    engine.command("set book 0");
    quortest::startboard(board);
    play(QUOR_BLACK);
    EXPECT_EQ(text().find("depth "), 0u) << text();
}
