// The quor tool driven as a user drives it: the real executable, the real engine library,
// moves on standard input, and the game files it leaves behind read back under the rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fen.h"
#include "toolrun.h"
#include "pdn.h"
#include "referee.h"

using namespace quor;
using namespace quor::tools;

using namespace quor::tools::testing;

namespace {

// Checks the play, analyze and match commands through exit status, printed text and saved PDN
// files. Each test passes arguments, and for play also typed input, to run, which returns the
// status with both output streams once the tool has ended. Input files are written into dir before
// that call, and games() parses what the tool saved there afterwards. Status 0 means the command
// did its work, 2 a usage error and 1 a failure after the arguments were accepted. Checks that
// later lines depend on are ASSERTs, so a failed run stops its test early.
class PlayTool : public Tool {
protected:
    // Returns a value, so it can't use ASSERT, which needs a void function. A read error is
    // recorded as a test failure and whatever was read is still returned, so callers must assert
    // the size before indexing.
    std::vector<PdnGame> games(const std::string &name) {
        std::vector<PdnGame> read;
        std::string error;
        EXPECT_TRUE(pdnreadfile((dir + "/" + name).c_str(), read, error)) << error;
        return read;
    }
};

} // namespace

// The human plays Black from a set-up position: the engine's only move is a capture, the
// human first types a move that is not there and a jump left half done, then the whole
// double jump, which takes White's last pieces.
TEST_F(PlayTool, PlaySessionToTheEnd) {
    // White's man on 14 could jump 9 only by landing on 5, which is occupied, so the forced
    // capture is 32x23 over 27. That leaves men on 14 and 23, and Black's 9 jumps 14 to 18, then
    // 23 to 27. Moving any of these pieces can give the engine a choice and break the fixed
    // script.
    const ToolRun r = run({"play", "--fen", "W:W14,32:B5,9,27", "--time", "0.2", "--pdn", "game.pdn"},
                      "help\n11-15\n9x18\n9x18x27\n");
    // The script holds no quit, so the session has to end because the game does.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "plays 32x23")) << r.out;
    EXPECT_TRUE(contains(r.out, "depth ")) << "the engine's search line is shown\n" << r.out;
    // Square 11 is empty here. Both refused entries must leave the position and the turn as they
    // were, or the full jump typed last would not be accepted.
    EXPECT_TRUE(contains(r.out, "illegal move '11-15'")) << r.out;
    EXPECT_TRUE(contains(r.out, "illegal move '9x18'")) << r.out;
    // The jump is typed with its middle square but reported by its start and landing squares
    // alone.
    EXPECT_TRUE(contains(r.out, "you play 9x27")) << r.out;
    EXPECT_TRUE(contains(r.out, "game over: White has no move (1-0)")) << r.out;
    EXPECT_TRUE(contains(r.out, "  |   .   .   .   . |")) << "the board is drawn\n" << r.out;

    const std::string file = slurp(dir + "/game.pdn");
    EXPECT_TRUE(contains(file, "[GameType \"21\"]")) << file;
    EXPECT_TRUE(contains(file, "[SetUp \"1\"]\n[FEN \"W:W14,32:B5,9,27\"]")) << file;
    // White moves first in this set-up, so numbering opens with "1..." and Black's reply is move
    // 2. Black's score comes first in a result, which makes 1-0 a Black win.
    EXPECT_TRUE(contains(file, "1... 32x23 2. 9x27 {White has no move} 1-0")) << file;
    const std::vector<PdnGame> read = games("game.pdn");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].moves.size(), 2u);
    EXPECT_EQ(read[0].result, BLACK_WINS);
}

// Playing White: the engine opens, the square numbers are shown on request, and quitting
// leaves the game unfinished in the file; a second game is appended to it.
TEST_F(PlayTool, PlayQuitsAndAppendsUnfinishedGames) {
    for (int game = 0; game < 2; game++) {
        // Both rounds name the same file, so a run that overwrote it would leave one game instead
        // of two.
        const ToolRun r = run({"play", "--white", "--time", "0.05", "--pdn", "games.pdn"}, "numbers\nquit\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "| 29    30    31    32    |")) << r.out;
        EXPECT_TRUE(contains(r.out, "game over: the game was stopped (*)")) << r.out;
    }
    const std::vector<PdnGame> read = games("games.pdn");
    ASSERT_EQ(read.size(), 2u);
    for (const PdnGame &game : read) {
        // The one move is the engine's opening as Black, made before quit is handled.
        EXPECT_EQ(game.moves.size(), 1u);
        EXPECT_EQ(game.result, UNFINISHED);
        // A game from the normal start carries no FEN tag, unlike the set-up game above.
        EXPECT_EQ(pdntag(game, "FEN"), nullptr);
    }
}

TEST_F(PlayTool, AnalyzeFindsTheWinningDoubleJump) {
    // Black's men are given as 9,1 and must be printed as 1,9, so the echoed position is the
    // tool's own rendering and not the argument's text. The man on 9 jumps 14 and 23 to reach 27,
    // and White keeps 30.
    const ToolRun r = run({"analyze", "B:W14,23,30:B9,1", "--depth", "5"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "position     B:W14,23,30:B1,9")) << r.out;
    EXPECT_TRUE(contains(r.out, "value        ")) << r.out;
    EXPECT_TRUE(contains(r.out, "static eval  ")) << r.out;
    EXPECT_TRUE(contains(r.out, "best move    9x27")) << r.out;
    EXPECT_TRUE(contains(r.out, "line         1. 9x27")) << r.out;
    EXPECT_TRUE(contains(r.out, "search       depth ")) << r.out;

    // The man on 29 can only go by 25, which is occupied, and the jump over it is blocked by 22.
    // Having no move is a valid answer, so the status stays 0.
    const ToolRun lost = run({"analyze", "W:W29:B25,22", "--time", "0.1"});
    EXPECT_EQ(lost.status, 0) << lost.err;
    EXPECT_TRUE(contains(lost.out, "White has no move")) << lost.out;
}

// The engine against itself over two openings: totals that add up, and a game file whose
// every game replays legally to the ending its result claims.
TEST_F(PlayTool, ShortSelfMatch) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it. Two openings, each played with both colours, fill the four games.
    std::ofstream(dir + "/openings.txt") << "# two openings\n1 9-13 21-17 5-9 X\n2 11-15 23-19 8-11 X\n";
    const ToolRun r = run({"match", ENGINE, ENGINE, "--games", "4", "--time", "0.01", "--openings", "openings.txt", "--pdn",
                       "match.pdn"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int wins = -1;
    int draws = -1;
    int losses = -1;
    const size_t at = r.out.find("games 4: A wins ");
    // Must come before the sscanf, which would otherwise start reading at an offset of npos.
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "games 4: A wins %d, draws %d, losses %d", &wins, &draws, &losses), 3);
    EXPECT_EQ(wins + draws + losses, 4);
    EXPECT_TRUE(contains(r.out, "pairs 2 by A's points")) << r.out;
    EXPECT_TRUE(contains(r.out, "Elo A - B: ")) << r.out;
    // Games 1 and 2 use opening 1, games 3 and 4 opening 2: (3 + 1) / 2 is 2.
    for (int g = 1; g <= 4; g++)
        EXPECT_TRUE(contains(r.out, "game " + std::to_string(g) + "/4  opening " + std::to_string((g + 1) / 2)))
            << r.out;

    const std::vector<PdnGame> read = games("match.pdn");
    ASSERT_EQ(read.size(), 4u);
    int a_wins = 0;
    int a_draws = 0;
    for (size_t g = 0; g < read.size(); g++) {
        const PdnGame &game = read[g];
        ASSERT_NE(pdntag(game, "Black"), nullptr);
        // Both sides load the same library, so the "(A)" mark is what tells them apart.
        const bool a_black = contains(pdntag(game, "Black"), "(A)");
        EXPECT_EQ(a_black, g % 2 == 0) << "colours alternate within a pair";
        Referee referee;
        refereestart(referee, game.start);
        // The state is tested before each move, so a game recorded past its end fails at the first
        // surplus move.
        for (const Move &move : game.moves) {
            ASSERT_EQ(refereestate(referee), GAME_ON) << "game " << g + 1 << " goes on after its end";
            refereeplay(referee, move);
        }
        const GameState end = refereestate(referee);
        EXPECT_EQ(stateresult(end, referee.position.side), game.result) << "game " << g + 1;
        if (game.result == DRAWN)
            a_draws++;
        else if ((game.result == BLACK_WINS) == a_black)
            a_wins++;
    }
    // With four games on both sides of the comparison, matching wins and draws also settle the
    // losses.
    EXPECT_EQ(a_wins, wins);
    EXPECT_EQ(a_draws, draws);
}

// An engine that hands back its board unchanged loses every game on its first move, and the
// report says so.
TEST_F(PlayTool, IllegalMoveLosesAndIsReported) {
    std::ofstream(dir + "/openings.txt") << "7 9-13 22-18 10-15 X\n";
    // Three opening plies leave White to move. In game 1 B is White and fails at once; in game 2 A
    // replies as White before B fails, so the files hold 3 and 4 moves. The refused move is not
    // recorded.
    const ToolRun r = run({"match", ENGINE, QUOR_FROZEN_ENGINE, "--time", "0.01", "--openings", "openings.txt", "--pdn",
                           "match.pdn"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "game 1/2  opening 7  A Black  1-0     illegal move by B (White)")) << r.out;
    EXPECT_TRUE(contains(r.out, "game 2/2  opening 7  A White  0-1     illegal move by B (Black)")) << r.out;
    EXPECT_TRUE(contains(r.out, "games 2: A wins 2, draws 0, losses 0")) << r.out;
    EXPECT_TRUE(contains(r.out, "B: 2 moves, ")) << r.out;
    EXPECT_TRUE(contains(r.out, ", 2 illegal")) << r.out;
    const std::vector<PdnGame> read = games("match.pdn");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].moves.size(), 3u);
    EXPECT_EQ(read[0].result, BLACK_WINS);
    EXPECT_EQ(read[1].moves.size(), 4u); // A, as White, answered the opening first
    EXPECT_EQ(read[1].result, WHITE_WINS);
    EXPECT_TRUE(contains(read[1].comments.back(), "illegal move by B")) << read[1].comments.back();
}

TEST_F(PlayTool, BadArgumentsGetUsageAndFailure) {
    // The libraries named a.so and b.so are never created, so status 2 here also shows that
    // arguments are checked before any engine is loaded. The "nan" row matters because a NaN
    // compares false with every bound and can slip through a plain range test.
    const std::vector<std::vector<std::string>> USAGE_ERRORS = {
        {},
        {"no-such-command"},
        {"play", "--time"},
        {"play", "--time", "-1"},
        {"play", "--time", "soon"},
        {"play", "--time", "nan"},
        {"play", "--black", "--white"},
        {"play", "--fen", "X:W1:B2"},
        {"play", "--fen", "W:W33:B1"},
        {"play", "--pdn"},
        {"play", "extra"},
        {"analyze"},
        {"analyze", "B:W21-32:B1-12", "B:W21-32:B1-12"},
        {"analyze", "W:W21:B1:B2"},
        {"analyze", "B:W21-32:B1-12", "--depth", "0"},
        {"analyze", "B:W21-32:B1-12", "--depth", "3x"},
        {"analyze", "B:W21-32:B1-12", "--time", "1", "--depth", "3"},
        {"analyze", "B:W21-32:B1-12", "--fast"},
        {"match"},
        {"match", "a.so"},
        {"match", "a.so", "b.so", "--tc", "40/0"},
        {"match", "a.so", "b.so", "--sprt", "elo0=5", "elo1=0", "alpha=0.05", "beta=0.05"},
        {"match", "a.so", "b.so", "--option", "hashsize"},
        {"match", "a.so", "b.so", "--games", "0"},
        {"match", "a.so", "b.so", "--games", "many"},
        {"match", "a.so", "b.so", "--time", "0"},
        {"match", "a.so", "b.so", "--kinds", "xm"},
        {"match", "a.so", "b.so", "--bogus"},
    };
    for (const auto &args : USAGE_ERRORS) {
        const ToolRun r = run(args);
        std::string line;
        for (const std::string &a : args)
            line += a + " ";
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "usage: quor")) << line << "\n" << r.err;
    }
    // Arguments that read well but name what is not there fail with a reason, not a usage.
    std::ofstream(dir + "/broken.txt") << "1 9-13 21-17 5-10 X\n";
    // This file exists, so its case gets past the missing-file check and fails on loading.
    std::ofstream(dir + "/not-a-library.so") << "text";
    // The third row is run again by index below, so keep the broken openings file in that place.
    const std::vector<std::vector<std::string>> FAILURES = {
        {"play", "--engine", dir + "/missing.so"},
        {"analyze", "B:W21-32:B1-12", "--engine", dir + "/not-a-library.so"},
        {"match", ENGINE, ENGINE, "--openings", dir + "/broken.txt"},
        {"match", ENGINE, ENGINE, "--openings", dir + "/missing.txt"},
        {"match", ENGINE, dir + "/missing.so", "--games", "1"},
        {"match", ENGINE, ENGINE, "--games", "1", "--pdn", dir + "/no/such/folder/m.pdn"},
    };
    for (const auto &args : FAILURES) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args.back() << "\n" << r.out << r.err;
        EXPECT_FALSE(r.err.empty()) << args[0];
        EXPECT_FALSE(contains(r.err, "usage:")) << r.err;
    }
    // A man on 5 can step only to 9, so 5-10 is illegal; the message must give file, line and
    // move.
    const ToolRun broken = run(FAILURES[2]);
    EXPECT_TRUE(contains(broken.err, "broken.txt:1: move \"5-10\"")) << broken.err;
}
