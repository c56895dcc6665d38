// The commands that run the engine, driven as a user drives them: a game with its commands,
// Ctrl-C during a search, and the engine's settings, all in the test's private folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fen.h"
#include "pdn.h"
#include "toolrun.h"

using namespace quor;
using namespace quor::tools;
using namespace quor::tools::testing;

// Two captures leave 10 and land on 26: 10x17x26 over 14 and 22, 10x19x26 over 15 and 23.
constexpr const char *TWO_ROUTES = "B:W14,15,22,23:B10";

TEST_F(Tool, AmbiguousCapturesAreWrittenInFullAndTakenBack) {
    const ToolRun moves = run({"moves", TWO_ROUTES});
    EXPECT_TRUE(contains(moves.out, "10x17x26")) << moves.out;
    EXPECT_TRUE(contains(moves.out, "10x19x26")) << moves.out;

    // The engine's line names the capture by its end squares; the tool writes the one it played.
    const ToolRun analyzed = run({"analyze", TWO_ROUTES, "--time", "0.1"});
    EXPECT_TRUE(contains(analyzed.out, "line         1. 10x17x26") || contains(analyzed.out, "line         1. 10x19x26"))
        << analyzed.out;

    const ToolRun r = run({"play", "--fen", TWO_ROUTES, "--time", "0.05", "--pdn", "g.pdn"}, "10x26\n10x19x26\nquit\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "more than one move fits")) << r.out;
    EXPECT_TRUE(contains(r.out, "it could be: 10x17x26 10x19x26") || contains(r.out, "it could be: 10x19x26 10x17x26"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "you play 10x19x26")) << r.out;
    EXPECT_TRUE(contains(slurp(dir + "/g.pdn"), "10x19x26")) << slurp(dir + "/g.pdn");

    // The engine's own capture from there: its line is shown with the full path too.
    const ToolRun engine = run({"play", "--fen", TWO_ROUTES, "--white", "--time", "0.05", "--pdn", "e.pdn"}, "quit\n");
    ASSERT_EQ(engine.status, 0) << engine.out << engine.err;
    EXPECT_TRUE(contains(engine.out, "'s line: 1. 10x17x26") || contains(engine.out, "'s line: 1. 10x19x26"))
        << engine.out;
}

// fen, hint, undo and switch in one game; the record keeps only the moves not taken back.
TEST_F(Tool, PlayCommandsDuringAGame) {
    const ToolRun r = run({"play", "--time", "0.05", "--pdn", "g.pdn"},
                          "fen\nhint\n11-15\nundo\nundo\n9-14\nswitch\nresign\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12")) << r.out;
    EXPECT_TRUE(contains(r.out, "hint: ")) << r.out;
    EXPECT_TRUE(contains(r.out, "taken back to move 1")) << r.out;
    EXPECT_TRUE(contains(r.out, "nothing to take back")) << r.out;
    EXPECT_TRUE(contains(r.out, "you play White now")) << r.out;
    // After the switch the engine moves for Black, then White (the user) resigns.
    EXPECT_TRUE(contains(r.out, "game over: White resigns (1-0)")) << r.out;
    std::vector<PdnGame> games;
    std::string error;
    ASSERT_TRUE(pdnreadfile((dir + "/g.pdn").c_str(), games, error)) << error;
    ASSERT_EQ(games.size(), 1u);
    ASSERT_EQ(games[0].moves.size(), 3u); // 9-14, the engine's answer, the engine's move as Black
    EXPECT_EQ(games[0].result, BLACK_WINS);
    EXPECT_STREQ(pdntag(games[0], "Black"), "Quor 1.88");
}

TEST_F(Tool, DrawOfferFromALostPositionIsDeclined) {
    // Black to move with one man against two kings: the engine, White, will not agree.
    const ToolRun r = run({"play", "--fen", "B:WK14,K23:B1", "--time", "0.05", "--pdn", "g.pdn"}, "draw\nquit\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "declines the draw")) << r.out;
    const ToolRun even = run({"play", "--fen", "B:WK29:BK4", "--time", "0.05", "--pdn", "g.pdn"}, "draw\n");
    EXPECT_TRUE(contains(even.out, "game over: drawn by agreement (1/2-1/2)")) << even.out;
}

// The game file: the user's data folder by default, checked before the game, and no file
// for a game without a move.
TEST_F(Tool, GameFileChecksAndDefault) {
    const ToolRun missing = run({"play", "--pdn", dir + "/no/such/folder/g.pdn"}, "11-15\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "does not exist")) << missing.err;
    EXPECT_FALSE(contains(missing.out, "to move>")) << "the game must not start\n" << missing.out;

    const ToolRun empty = run({"play", "--time", "0.05"}, "quit\n");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(contains(empty.out, "nothing saved")) << empty.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/data/quor/games.pdn"));

    const ToolRun played = run({"play", "--time", "0.05"}, "11-15\nquit\n");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/quor/games.pdn")) << played.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/quor-games.pdn"));
}

// Ctrl-C stops the search at once, keeps what there is and says so in the exit status.
TEST_F(Tool, InterruptStopsTheSearchAtOnce) {
    SKIP_WITHOUT_INTERRUPTS();
#ifndef _WIN32
    double seconds = 0;
    const ToolRun search = interrupt({"search", "start", "--depth", "97", "--hash", "16"}, "", 1.0, seconds);
    EXPECT_EQ(search.status, 130) << search.out << search.err;
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(contains(search.out, "interrupted after depth ")) << search.out;

    const ToolRun bench = interrupt({"bench", "--depth", "97"}, "", 1.0, seconds);
    EXPECT_EQ(bench.status, 130) << bench.out << bench.err;
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(contains(bench.out, "interrupted in position 1")) << bench.out;

    // The engine thinks for a minute in a library; the game so far is saved.
    const ToolRun play = interrupt({"play", "--time", "60", "--pdn", "g.pdn"}, "11-15\n", 1.5, seconds);
    EXPECT_EQ(play.status, 130) << play.out << play.err;
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(contains(play.out, "game over: the game was interrupted (*)")) << play.out;
    EXPECT_TRUE(contains(slurp(dir + "/g.pdn"), "1. 11-15 {the game was interrupted} *")) << slurp(dir + "/g.pdn");

    const ToolRun analyze = interrupt({"analyze", "start", "--time", "60"}, "", 1.0, seconds);
    EXPECT_EQ(analyze.status, 130) << analyze.out << analyze.err;
    EXPECT_LT(seconds, 1.0);

    // An engine clears its flag when its search starts: a Ctrl-C while it is still setting up
    // (here for 1.5 s) must stop it all the same, not after its minute.
    const ToolRun setup = interrupt({"play", "--white", "--engine", QUOR_FAKE_SETUP, "--time", "60"}, "", 0.5, seconds);
    EXPECT_EQ(setup.status, 130) << setup.out << setup.err;
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(contains(setup.out, "game over: the game was interrupted")) << setup.out;
#endif
}

// Settings set and read back through the engine, in the test's own configuration folder;
// the options of one run leave the store as it was.
TEST_F(Tool, SettingsSetReadBackAndPerRunOptions) {
    std::filesystem::create_directory(dir + "/db");
    for (const auto &[name, value] : std::vector<std::pair<std::string, std::string>>{
             {"hashsize", "8"}, {"book", "0"}, {"dbpath", dir + "/db"}, {"dbmbytes", "64"}, {"allscores", "1"}}) {
        const ToolRun set = run({"settings", "set", name, value});
        EXPECT_EQ(set.status, 0) << name << set.err;
    }
    const ToolRun shown = run({"settings"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const std::string &line : std::vector<std::string>{"hashsize   8 ", "book       0 ", "dbpath     " + dir + "/db ", "dbmbytes   64 ", "allscores  1 "})
        EXPECT_TRUE(contains(shown.out, line)) << line << "\n" << shown.out;

    const std::string before = storedsettings();
    ASSERT_FALSE(before.empty());
    const ToolRun once = run({"analyze", "start", "--time", "0.05", "--hash", "2", "--book", "3", "--db", "."});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(storedsettings(), before);

    const std::vector<std::vector<std::string>> REFUSED = {
        {"settings", "set", "book", "4"},
        {"settings", "set", "hashsize", "big"},
        {"settings", "set", "dbpath", dir + "/missing"},
        {"settings", "set", "colour", "1"},
        {"analyze", "start", "--db", dir + "/missing"},
        {"play", "--hash", "0"},
    };
    for (const auto &args : REFUSED)
        EXPECT_EQ(run(args).status, 2) << args[1] << " " << args.back();
    EXPECT_EQ(storedsettings(), before);
}

// Into a file or a pipe the generator and the verifier write one plain line a step; the bar
// redrawn with carriage returns would make one endless line of a log.
TEST_F(Tool, DatabaseProgressIntoAFileIsPlainLines) {
    const ToolRun built = run({"dbgen", dir + "/db", "--pieces", "3"});
    ASSERT_EQ(built.status, 0) << built.err;
    const ToolRun verified = run({"dbverify", dir + "/db", "--pieces", "3"});
    ASSERT_EQ(verified.status, 0) << verified.err;
    for (const ToolRun *r : {&built, &verified})
        EXPECT_FALSE(contains(r->out, "\r")) << r->out;
    EXPECT_TRUE(contains(built.out, "\ndb3 100%  material ")) << built.out;
}

// The commands that run the engine read its stored settings before their first search: a
// database folder set once is used by analyze, as --db uses it for one run.
TEST_F(Tool, StoredSettingsReachTheEngine) {
    ASSERT_EQ(run({"dbgen", dir + "/db", "--pieces", "3"}).status, 0);
    const std::vector<std::string> ANALYZE = {"analyze", "W:WK10:BK1,K3", "--time", "0.2"};
    const ToolRun without = run(ANALYZE);
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(contains(without.out, " db 0% ")) << without.out;

    std::vector<std::string> once = ANALYZE;
    once.insert(once.end(), {"--db", dir + "/db"});
    EXPECT_TRUE(contains(run(once).out, " db 100% "));
    EXPECT_TRUE(contains(run(ANALYZE).out, " db 0% ")) << "--db is for one run only";

    ASSERT_EQ(run({"settings", "set", "dbpath", dir + "/db"}).status, 0);
    const ToolRun stored = run(ANALYZE);
    EXPECT_TRUE(contains(stored.out, " db 100% ")) << stored.out;

    // search runs in the tool and uses databases only when told.
    const ToolRun searched = run({"search", "W:WK10:BK1,K3", "--depth", "7", "--hash", "1", "--db", dir + "/db"});
    EXPECT_EQ(searched.status, 0) << searched.err;
    EXPECT_TRUE(contains(searched.out, "depth 7/") && contains(searched.out, " db 100% ")) << searched.out;
    EXPECT_TRUE(contains(run({"search", "W:WK10:BK1,K3", "--depth", "7", "--hash", "1"}).out, " db 0% "));
}
