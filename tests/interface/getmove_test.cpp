// getmove through the shared library: the move on the host's board, the reply, the claims,
// the stop flag and what a careless host may hand in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "book/book.h"
#include "hash/hashkeys.h"
#include "host.h"
#include "interface/hostboard.h"
#include "sandbox.h"
#include "search/params.h"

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

namespace {

// One search-information line of the log: the iteration's depth in plies, the seconds it
// had taken when it finished, and its value.
struct Iteration {
    int plies;
    double seconds;
    int value;
};

// The iterations the log records, in order.
std::vector<Iteration> loggediterations(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Iteration> found;
    std::string line;
    while (std::getline(in, line)) {
        Iteration it{};
        const size_t value = line.find("value=");
        if (line.rfind("depth ", 0) == 0 && value != std::string::npos &&
            sscanf(line.c_str(), "depth %d/%*d/%*f  time %lfs", &it.plies, &it.seconds) == 2) {
            it.value = atoi(line.c_str() + value + strlen("value="));
            found.push_back(it);
        }
    }
    return found;
}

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
    const std::string log = sandbox.makelogfolder() + "/quorlog.txt";
    // Black a man short, so the values of whole iterations are far from the 0 of a cut one.
    quortest::startboard(board);
    square(board, 1) = QUOR_EMPTY;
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
    EXPECT_EQ(count(QUOR_BLACK_MAN), 11);
    // The reported move is the one on the board: "%2i-%2i" from a square now empty.
    const int from = atoi(text().c_str() + strlen("interrupt: best "));
    EXPECT_EQ(square(board, from), QUOR_EMPTY) << text();
    expectguardintact();
    // The log holds the interrupted iteration last; the value shown is the one before it,
    // the last that completed.
    const std::vector<Iteration> iterations = loggediterations(log);
    ASSERT_GE(iterations.size(), 2u);
    const Iteration &completed = iterations[iterations.size() - 2];
    EXPECT_EQ(iterations.back().plies, completed.plies + 2);
    const size_t at = text().find(" value ");
    ASSERT_NE(at, std::string::npos) << text();
    EXPECT_EQ(atoi(text().c_str() + at + strlen(" value ")), completed.value) << text();
}

// The time rules, read back from the log: after an iteration that ends past 57 % of the budget
// the search stops; after one that ends past 38 % it runs a single iteration one ply deeper.
// The times in the log are taken a moment before the driver looks at the clock, so they can
// only show the rules kept, never fake a breach. Iterations take several times longer each, so
// the budgets are chosen from a first search to make one end between 38 % and 57 %.
TEST_F(Getmove, IterationsFollowTheTimeRules) {
    const std::string log = sandbox.makelogfolder() + "/quorlog.txt";
    constexpr double ROUNDING = 0.005; // the log shows hundredths of a second
    constexpr double FIRST_BUDGET = 0.5;
    std::vector<double> budgets = {FIRST_BUDGET};
    for (size_t run = 0; run < budgets.size(); run++) {
        const double budget = budgets[run];
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        std::filesystem::remove(log);
        engine.smalltable(); // an empty table: every run searches the same tree
        quortest::startboard(board);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(play(QUOR_BLACK, budget), QUOR_RESULT_NONE) << text();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::vector<Iteration> it = loggediterations(log);
        ASSERT_GE(it.size(), 2u);
        const size_t last = it.size() - 1;
        for (size_t i = 0; i <= last; i++) {
            SCOPED_TRACE(testing::Message() << "iteration of " << it[i].plies << " plies");
            // 1, 3, 5, ... plies; one ply more only for the last.
            const int step = i == 0 ? it[0].plies + 1 : it[i].plies - it[i - 1].plies;
            EXPECT_TRUE(step == 2 || (step == 1 && i == last)) << step;
            if (i == last)
                continue;
            EXPECT_LE(it[i].seconds, quor::GETMOVE_SOFT_STOP * budget + ROUNDING);
            if (it[i].seconds > quor::GETMOVE_LAST_ITERATION * budget + ROUNDING) {
                EXPECT_EQ(i + 1, last);
                EXPECT_EQ(it[i + 1].plies, it[i].plies + 1);
            }
        }
        // Nothing but the clock ends a search from the opening: the driver saw more than 57 %
        // (or 38 % before a last, deeper iteration) go by.
        const bool deeper = it[last].plies == it[last - 1].plies + 1;
        EXPECT_GT(wall, (deeper ? quor::GETMOVE_LAST_ITERATION : quor::GETMOVE_SOFT_STOP) * budget);
        if (std::atomic_ref<int>(stop).load() != 0) {
            EXPECT_GT(wall, quor::GETMOVE_HARD_LIMIT * budget) << "the hard limit is 2.5 times the budget";
        }
        if (run == 0) {
            // The longest iteration that ended within a tenth of a second sets budgets that put
            // its end at 42 %, 47 % and 52 %.
            double seconds = 0.0;
            for (const Iteration &i : it)
                if (i.seconds <= 0.1)
                    seconds = i.seconds;
            if (seconds >= 0.01)
                for (double share : {0.42, 0.47, 0.52})
                    budgets.push_back(seconds / share);
        }
    }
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

namespace {

// A host that asks again and again in the same position, as after taking moves back. Every
// position here gives the side to move exactly one move (a king in its corner), so the engine
// reaches the same position each time, and the second arrival is a repetition when the history
// still holds the first.
struct Request {
    int black_king, black_man, white_king, white_man; // square numbers, 0 for none
    int side;
    int flags;
};

struct RepetitionCase {
    const char *name;
    std::vector<Request> requests;
    bool claimed; // by the last request
};

} // namespace

TEST(GetmoveHistory, RepetitionNeedsKingsOnBothSidesAndTheEntriesKept) {
    const Request kings = {4, 0, 29, 0, QUOR_BLACK, 0}; // 4-8 is Black's only move
    const Request kings_reset = {4, 0, 29, 0, QUOR_BLACK, QUOR_RESET_HISTORY};
    const Request elsewhere = {4, 0, 25, 0, QUOR_BLACK, 0}; // 4-8 again, another position
    const RepetitionCase cases[] = {
        {"kings on both sides", {kings, kings}, true},
        // The flag clears the older entries but keeps the newest, the position left last time.
        {"the newest entry survives the reset", {kings, kings_reset}, true},
        {"older entries count without the reset", {kings, elsewhere, kings}, true},
        {"the reset forgets them", {kings, elsewhere, kings_reset}, false},
        {"only Black has a king", {{4, 0, 0, 29, QUOR_BLACK, 0}, {4, 0, 0, 29, QUOR_BLACK, 0}}, false},
        {"only White has a king", {{0, 4, 29, 0, QUOR_WHITE, 0}, {0, 4, 29, 0, QUOR_WHITE, 0}}, false},
    };
    for (const RepetitionCase &c : cases) {
        Sandbox sandbox;
        HostEngine engine(sandbox.root);
        ASSERT_TRUE(engine.loaded());
        engine.smalltable();
        int result = -1;
        std::string reply;
        for (const Request &r : c.requests) {
            int board[8][8] = {};
            if (r.black_king)
                square(board, r.black_king) = QUOR_BLACK_KING;
            if (r.black_man)
                square(board, r.black_man) = QUOR_BLACK_MAN;
            if (r.white_king)
                square(board, r.white_king) = QUOR_WHITE_KING;
            if (r.white_man)
                square(board, r.white_man) = QUOR_WHITE_MAN;
            char text[QUOR_REPLY_SIZE] = {};
            int stop = 0;
            result = engine.getmove(board, r.side, 0.01, text, &stop, r.flags);
            reply = text;
        }
        EXPECT_EQ(reply.find(" Quor claims repetition draw") != std::string::npos, c.claimed)
            << c.name << ": " << reply;
        if (c.claimed)
            EXPECT_EQ(result, QUOR_RESULT_DRAW) << c.name;
        else
            EXPECT_NE(result, QUOR_RESULT_DRAW) << c.name;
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
    quor::Position position = start;
    ASSERT_GT(quor::generatemoves(quor::NO_HISTORY, position, list, values, quor::NO_RECOMMENDED_MOVE, 0),
              BOOK_INDEX);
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
