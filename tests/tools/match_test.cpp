// The match runner: its statistics and clocks on their own, then the tool with its engines in
// worker processes, against fake engines that misbehave in one way each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <filesystem>
#include <vector>

#include "match/clock.h"
#include "match/sprt.h"
#include "match/value_rules.h"
#include "pdn.h"
#include "referee.h"
#include "toolrun.h"

using namespace quor;
using namespace quor::tools;

namespace {

// Pairs scored by a repeating pattern of pair points (half points of A, 0..4), and where the
// test with elo0 = 0, elo1 = 10, alpha = beta = 0.05 stops. The LLR figures were computed
// apart from the engine, with Newton's method for the tilting parameter.
struct SprtCase {
    std::vector<int> pattern;
    double elo0, elo1;
    int llr_pairs;        // after this many pairs ...
    double llr;           // ... the LLR is this
    int decided_at;       // the pair at which a bound is crossed; 0: none within 1000
    SprtDecision decision;
};

TEST(MatchStatistics, SprtCrossesItsBoundsAtTheRightPair) {
    const SprtCase CASES[] = {
        {{3, 2, 4, 2, 3, 1, 2, 3}, 0, 10, 40, 1.134162850, 104, SPRT_H1},
        {{1, 2, 0, 2, 1, 3, 2, 1}, 0, 10, 40, -1.167500222, 101, SPRT_H0},
        {{3, 2, 4, 2, 3, 1, 2, 3}, 0, 10, 8, 0.226387195, 104, SPRT_H1},
        // Hypotheses symmetric about an even score never separate.
        {{2, 1, 3, 2, 2, 1, 3, 2}, -20, 20, 40, 0.0, 0, SPRT_CONTINUE},
    };
    const SprtSetup base{};
    for (const SprtCase &c : CASES) {
        SprtSetup setup = base;
        setup.elo0 = c.elo0;
        setup.elo1 = c.elo1;
        PairCounts counts{};
        int decided_at = 0;
        SprtDecision decision = SPRT_CONTINUE;
        for (int pair = 1; pair <= 1000 && decided_at == 0; pair++) {
            counts.pairs[c.pattern[static_cast<size_t>(pair - 1) % c.pattern.size()]]++;
            const SprtState state = sprtstate(setup, counts);
            if (pair == c.llr_pairs) {
                EXPECT_NEAR(state.llr, c.llr, 1e-6) << "pattern from " << c.pattern[0];
            }
            if (state.decision != SPRT_CONTINUE) {
                decided_at = pair;
                decision = state.decision;
            }
        }
        EXPECT_EQ(decided_at, c.decided_at);
        EXPECT_EQ(decision, c.decision);
    }
    const SprtState empty = sprtstate(base, PairCounts{});
    EXPECT_EQ(empty.llr, 0.0);
    EXPECT_NEAR(empty.lower, std::log(0.05 / 0.95), 1e-12);
    EXPECT_NEAR(empty.upper, std::log(0.95 / 0.05), 1e-12);
}

// For hypotheses close together the generalised LLR approaches the normal approximation
// N (s1 - s0) (2 mean - s0 - s1) / (2 var), var the variance of the pair scores.
TEST(MatchStatistics, SprtAgreesWithTheNormalApproximationForCloseHypotheses) {
    const PairCounts counts{{30, 150, 400, 170, 50}};
    const double elo0 = 0.0, elo1 = 2.0;
    double n = 0, sum = 0, squares = 0;
    for (int k = 0; k < 5; k++) {
        n += counts.pairs[k];
        sum += counts.pairs[k] * k / 4.0;
    }
    const double mean = sum / n;
    for (int k = 0; k < 5; k++)
        squares += counts.pairs[k] * (k / 4.0 - mean) * (k / 4.0 - mean);
    const double var = squares / n;
    auto score = [](double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); };
    const double s0 = score(elo0), s1 = score(elo1);
    const double normal = n * (s1 - s0) * (2 * mean - s0 - s1) / (2 * var);
    EXPECT_NEAR(sprtllr(counts, elo0, elo1), normal, 0.01 * std::fabs(normal));
}

TEST(MatchStatistics, LikelihoodOfSuperiorityMirrorsWithTheColours) {
    const PairCounts even{{5, 10, 20, 10, 5}};
    EXPECT_NEAR(likelihoodofsuperiority(even), 0.5, 1e-12);
    const PairCounts ahead{{2, 8, 20, 14, 6}};
    const PairCounts behind{{6, 14, 20, 8, 2}};
    EXPECT_GT(likelihoodofsuperiority(ahead), 0.9);
    EXPECT_NEAR(likelihoodofsuperiority(ahead) + likelihoodofsuperiority(behind), 1.0, 1e-12);
    EXPECT_EQ(likelihoodofsuperiority(PairCounts{{0, 0, 3, 0, 0}}), 0.5);
}

TEST(MatchClock, TimeControlTexts) {
    struct Case {
        const char *text;
        bool ok;
        int moves;
        double seconds, increment;
    };
    const Case CASES[] = {
        {"40/60+0.5", true, 40, 60, 0.5}, {"60+1", true, 0, 60, 1}, {"10", true, 0, 10, 0},
        {"5/2.5", true, 5, 2.5, 0},       {"0/60", false, 0, 0, 0}, {"40/0", false, 0, 0, 0},
        {"60+", false, 0, 0, 0},          {"x", false, 0, 0, 0},    {"1.5/60", false, 0, 0, 0},
        {"60+-1", false, 0, 0, 0},        {"", false, 0, 0, 0},     {"nan", false, 0, 0, 0},
    };
    for (const Case &c : CASES) {
        TimeControl control;
        std::string error;
        EXPECT_EQ(parsetimecontrol(c.text, control, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_TRUE(control.clock);
        EXPECT_EQ(control.moves, c.moves) << c.text;
        EXPECT_EQ(control.seconds, c.seconds) << c.text;
        EXPECT_EQ(control.increment, c.increment) << c.text;
    }
}

// The budget follows the stated rule, a period's time comes back after its moves, and a
// move past the time left plus the margin loses.
TEST(MatchClock, BudgetsChargesAndLossOnTime) {
    TimeControl period;
    std::string error;
    ASSERT_TRUE(parsetimecontrol("4/12+1", period, error));
    SideClock clock;
    startclock(period, clock);
    EXPECT_DOUBLE_EQ(movebudget(period, clock), 12.0 / 4 + 0.75); // within a third of 12
    for (int move = 0; move < 3; move++)
        ASSERT_TRUE(chargemove(period, clock, 1.0, 0.05));
    EXPECT_DOUBLE_EQ(clock.left, 12.0);                              // 12 - 3 + 3
    EXPECT_DOUBLE_EQ(movebudget(period, clock), 12.0 / 3.0);         // 12 / 1 + 0.75, capped
    ASSERT_TRUE(chargemove(period, clock, 2.0, 0.05));
    EXPECT_DOUBLE_EQ(clock.left, 12.0 - 2.0 + 1.0 + 12.0);           // the next period's time
    EXPECT_EQ(clock.period_moves, 0);

    TimeControl game;
    ASSERT_TRUE(parsetimecontrol("1", game, error));
    startclock(game, clock);
    EXPECT_DOUBLE_EQ(movebudget(game, clock), 1.0 / MOVES_TO_GO_GUESS);
    EXPECT_TRUE(chargemove(game, clock, 1.04, 0.05)) << "within the margin";
    EXPECT_FALSE(chargemove(game, clock, 0.02, 0.05));

    const TimeControl per_move; // --time: no clock, the budget is the time
    EXPECT_DOUBLE_EQ(movebudget(per_move, clock), per_move.seconds);
    EXPECT_TRUE(chargemove(per_move, clock, 100.0, 0.0));
}

// The tool itself (toolrun.h): each run in a folder of its own, also its configuration folder.
using quor::tools::testing::contains;
using quor::tools::testing::ENGINE;
using quor::tools::testing::slurp;

class Match : public quor::tools::testing::Tool {
protected:
    // quor match with the words given.
    int match(const std::vector<std::string> &args) {
        std::vector<std::string> words{"match"};
        words.insert(words.end(), args.begin(), args.end());
        const quor::tools::testing::ToolRun r = run(words);
        out = r.out;
        err = r.err;
        return r.status;
    }

    std::vector<PdnGame> games(const std::string &name) {
        std::vector<PdnGame> read;
        std::string error;
        EXPECT_TRUE(pdnreadfile((dir + "/" + name).c_str(), read, error)) << error;
        return read;
    }

    std::string out, err;
};

// Deterministic engines give the games recorded before the runner moved its engines into
// worker processes, byte for byte; and since every game is fixed before the first starts and
// the file keeps the order games were started in, so do four games at once.
TEST_F(Match, SameGamesAsTheRecordedMatchAtAnyConcurrency) {
    const std::string recorded = slurp(QUOR_SOURCE_DIR "/tests/tools/data/depth-match.pdn");
    ASSERT_FALSE(recorded.empty());
    for (const char *concurrency : {"1", "4"}) {
        ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--games", "8", "--time", "0.01", "--concurrency", concurrency,
                       "--pdn", "m.pdn"}),
                  0)
            << out << err;
        EXPECT_EQ(slurp(dir + "/m.pdn"), recorded) << "concurrency " << concurrency;
    }
}

// Each misbehaving engine loses every game it misbehaves in, the match goes on, and the
// summary counts what happened. The crashing engine dies on its third move in every game,
// since its worker is started afresh after each crash; the illegal one errs on its second
// move, once in each of its two workers (one for each game played at once).
TEST_F(Match, MisbehavingEnginesLoseTheirGamesAndAreCounted) {
    // How a process that aborts ends: by its signal, or on Windows with abort's exit status.
#ifdef _WIN32
    const std::string ABORTED = "exit 3";
#else
    const std::string ABORTED = "signal 6";
#endif
    struct Case {
        const char *engine;
        std::string ending;
        const char *count;
        int a_wins;
    };
    const Case CASES[] = {
        {QUOR_FAKE_CRASH, "B (White) crashed (" + ABORTED + ")", "4 crashed, 0 timed out", 4},
        {QUOR_FAKE_DEAF, "B (White) stopped answering", "0 crashed, 4 timed out", 4},
        {QUOR_FAKE_ILLEGAL, "illegal move by B (", "2 illegal", 2},
        {QUOR_FAKE_MINIMAL, "threefold repetition", "0 illegal, 0 stopped by the watchdog, 0 crashed", 0},
    };
    for (const Case &c : CASES) {
        ASSERT_EQ(match({QUOR_FAKE_DEPTH, c.engine, "--games", "4", "--time", "0.01", "--concurrency", "2", "--pdn",
                       "m.pdn"}),
                  0)
            << c.engine << "\n" << out << err;
        EXPECT_TRUE(contains(out, c.ending)) << out;
        EXPECT_TRUE(contains(out, "B: ") && contains(out.substr(out.find("\nB: ")), c.count)) << out;
        EXPECT_TRUE(contains(out, "games 4: A wins " + std::to_string(c.a_wins) + ",")) << out;
        const std::vector<PdnGame> read = games("m.pdn");
        ASSERT_EQ(read.size(), 4u) << c.engine;
        for (size_t g = 0; g < read.size(); g++)
            EXPECT_EQ(pdntag(read[g], "Round"), std::to_string(g + 1)) << "written in the order started";
    }
}

// An engine that takes three times its budget and a little more loses on a game clock,
// which it never would at a fixed time a move.
TEST_F(Match, SlowEngineLosesOnTime) {
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_SLOW, "--games", "2", "--tc", "1+0", "--pdn", "m.pdn"}), 0) << out << err;
    EXPECT_TRUE(contains(out, "B (White) lost on time")) << out;
    EXPECT_TRUE(contains(out, "B (Black) lost on time")) << out;
    EXPECT_TRUE(contains(out, "1 s a game, 0 s added a move")) << out;
    EXPECT_TRUE(contains(out, "2 lost on time")) << out;
}

// Options reach each engine's worker and the report lists them as get answers them, while
// the user's own settings store stays as it was, byte for byte.
TEST_F(Match, OptionsStayInsideTheWorkers) {
    ASSERT_EQ(run({"settings", "set", "hashsize", "64"}).status, 0);
    ASSERT_EQ(run({"settings", "set", "book", "2"}).status, 0);
    const std::string before = storedsettings();
    ASSERT_EQ(match({ENGINE, ENGINE, "--games", "2", "--time", "0.01", "--option", "hashsize=8", "--option-b", "book=0",
                   "--pdn", "m.pdn"}),
              0)
        << out << err;
    EXPECT_EQ(storedsettings(), before);
    EXPECT_TRUE(contains(out, "settings: hashsize 8, dbmbytes 0, book 2, allscores 0")) << out;
    EXPECT_TRUE(contains(out, "settings: hashsize 8, dbmbytes 0, book 0, allscores 0")) << out;

    EXPECT_EQ(match({ENGINE, QUOR_FAKE_DEPTH, "--games", "2", "--option-a", "nosuchsetting=1", "--pdn", "m.pdn"}), 1);
    EXPECT_TRUE(contains(err, "refused set nosuchsetting 1")) << err;
    EXPECT_EQ(storedsettings(), before);
}

// Openings as PDN games and as position lines; with --order random the same seed gives the
// same games; --start skips into the order.
TEST_F(Match, OpeningsFromGamesAndPositions) {
    std::ofstream(dir + "/games.pdn") << "[Event \"x\"]\n1. 11-15 23-19 2. 8-11 *\n\n"
                                         "[FEN \"W:W18,27,28:B6,10\"]\n[SetUp \"1\"]\n*\n";
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--openings", "games.pdn", "--time", "0.01", "--pdn", "m.pdn"}), 0)
        << out << err;
    std::vector<PdnGame> read = games("m.pdn");
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].moves.size() >= 3, true);
    EXPECT_EQ(read[0].comments[2].rfind("game 1", 0), 0u) << read[0].comments[2];
    EXPECT_EQ(read[2].start.wm, read[3].start.wm);
    EXPECT_NE(read[2].start.wm, read[0].start.wm);

    std::ofstream(dir + "/positions.txt") << "# two\nstart\nW:W18,27,28:B6,10\n";
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--openings", "positions.txt", "--no-repeat", "--time", "0.01",
                   "--pdn", "p.pdn"}),
              0)
        << out << err;
    read = games("p.pdn");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].start.bm, initialposition().bm);
    EXPECT_EQ(read[1].start.side, WHITE);

    std::ofstream(dir + "/bad.txt") << "start\nW:W18:B6:B7\n";
    EXPECT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--openings", "bad.txt", "--pdn", "p.pdn"}), 1);
    EXPECT_TRUE(contains(err, "bad.txt:2: ")) << err;

    for (const char *name : {"r1.pdn", "r2.pdn"})
        ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--games", "4", "--order", "random", "--seed", "7", "--time",
                       "0.01", "--pdn", name}),
                  0)
            << out << err;
    EXPECT_EQ(slurp(dir + "/r1.pdn"), slurp(dir + "/r2.pdn"));
    // The deck's third opening of kinds X and M is number 4.
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--games", "2", "--start", "3", "--time", "0.01", "--pdn",
                     "s.pdn"}),
              0)
        << out << err;
    EXPECT_TRUE(contains(out, "game 1/2  opening 4  A Black")) << out;
    EXPECT_NE(slurp(dir + "/r1.pdn"), slurp(QUOR_SOURCE_DIR "/tests/tools/data/depth-match.pdn"));
}

// Ctrl-C ends the searches under way: the tool exits 130, and the file holds the games that
// finished, each complete. The interrupt comes once the first game is reported, while the
// engine that ignores its stop flag holds up the second.
TEST_F(Match, InterruptKeepsTheFinishedGames) {
    SKIP_WITHOUT_INTERRUPTS();
#ifndef _WIN32
    using quor::tools::testing::shellword;
    std::vector<std::string> words{"match", QUOR_FAKE_DEPTH, QUOR_FAKE_DEAF, "--games", "6", "--time", "0.01",
                                   "--pdn", "m.pdn"};
    const std::string out_file = dir + "/stdout";
    std::ostringstream script;
    script << "(" << commandline(words) << ") </dev/null >" << shellword(out_file) << " 2>"
           << shellword(dir + "/stderr") << " & tool=$!; "
           << "for i in $(seq 1200); do grep -q '^game 1/6' " << shellword(out_file)
           << " && break; sleep 0.05; done; kill -INT $tool; wait $tool; echo $? >" << shellword(dir + "/status");
    ASSERT_EQ(std::system(("sh -c " + shellword(script.str())).c_str()), 0);
    out = slurp(out_file);
    EXPECT_EQ(slurp(dir + "/status"), "130\n") << out << slurp(dir + "/stderr");
    EXPECT_TRUE(contains(out, "the match was interrupted after 1 of 6 games")) << out;
    const std::vector<PdnGame> read = games("m.pdn");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].result, BLACK_WINS);
#endif
}

// Three engines play every pair; with --gauntlet only the first meets the others.
TEST_F(Match, RoundRobinAndGauntlet) {
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_ILLEGAL, QUOR_FAKE_MINIMAL, "--games", "2", "--time", "0.01", "--pdn",
                   "m.pdn"}),
              0)
        << out << err;
    EXPECT_EQ(games("m.pdn").size(), 6u);
    EXPECT_TRUE(contains(out, "round robin of 3 engines, 3 pairings")) << out;
    EXPECT_TRUE(contains(out, "B - C: games 2")) << out;
    EXPECT_TRUE(contains(out, "engine  games  points")) << out;
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_ILLEGAL, QUOR_FAKE_MINIMAL, "--gauntlet", "--games", "2", "--time",
                   "0.01", "--pdn", "m.pdn"}),
              0)
        << out << err;
    EXPECT_EQ(games("m.pdn").size(), 4u);
    EXPECT_FALSE(contains(out, "B - C:")) << out;
}

} // namespace

namespace {

// The referee ends a game the databases cover with its true result before an engine moves:
// two kings against one win for the side that has them, whoever is to move.
TEST_F(Match, DatabaseAdjudication) {
    ASSERT_EQ(run({"dbgen", dir + "/db", "--pieces", "3"}).status, 0);
    std::ofstream(dir + "/positions.txt") << "B:WK18:BK6,K10\nW:WK18:BK6,K10\n";
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--openings", "positions.txt", "--adjudicate-db", "db", "--time",
                   "0.01", "--pdn", "m.pdn"}),
              0)
        << out << err;
    EXPECT_TRUE(contains(out, "adjudicated by the endgame databases in db")) << out;
    EXPECT_FALSE(contains(out, "preloading")) << "the reader's progress stays out of the report\n" << out;
    const std::vector<PdnGame> read = games("m.pdn");
    ASSERT_EQ(read.size(), 4u);
    for (const PdnGame &game : read) {
        EXPECT_EQ(game.result, BLACK_WINS);
        EXPECT_TRUE(game.moves.empty());
    }
    EXPECT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_DEPTH, "--adjudicate-db", "nowhere", "--pdn", "m.pdn"}), 1);
    EXPECT_TRUE(contains(err, "no endgame databases in nowhere")) << err;
}

} // namespace

namespace {

TEST(MatchAdjudication, ReportedValues) {
    struct Case {
        const char *reply;
        bool found;
        int value;
    };
    const Case CASES[] = {
        {"depth 9/14/6.2  time 0.10s  value=35  nodes 1234", true, 35},
        {"depth 9  value<-12  nodes 1", true, -12},
        {"depth 9  value>7 ...\ndepth 10  value=-1998  nodes 9", true, -1998},
        {"interrupt: best 11-15 value 20", true, 20},
        {"9B3C0D1 not found in book", false, 0},
        {"value=", false, 0},
        {"value=99999999999999999999", false, 0},
        {"", false, 0},
    };
    for (const Case &c : CASES) {
        int value = 12345;
        EXPECT_EQ(reportedvalue(c.reply, value), c.found) << c.reply;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.reply;
        }
    }
}

// Moves as the game sees them: who moved and what it reported (or nothing); the rule ends
// the game on the listed ply, or never.
TEST(MatchAdjudication, DrawAndResignRules) {
    struct Step {
        int mover;
        bool has_value;
        int value;
    };
    struct Case {
        const char *what;
        DrawRule draw;
        ResignRule resign;
        std::vector<Step> moves;
        int ends_at; // 1-based move of the list; 0: the game goes on
        GameResult result;
    };
    const DrawRule draw{true, 2, 2, 10};
    const ResignRule resign{true, 2, 300};
    const Case CASES[] = {
        {"quiet values draw after two moves each, from move 2",
         draw, {}, {{BLACK, true, 5}, {WHITE, true, -3}, {BLACK, true, 0}, {WHITE, true, 10}}, 4, DRAWN},
        {"not before the move number", DrawRule{true, 3, 1, 10}, {},
         {{BLACK, true, 0}, {WHITE, true, 0}, {BLACK, true, 0}, {WHITE, true, 0}, {BLACK, true, 0}, {WHITE, true, 0}},
         6, DRAWN},
        {"a loud value breaks the run", draw, {},
         {{BLACK, true, 5}, {WHITE, true, 11}, {BLACK, true, 0}, {WHITE, true, 0}, {BLACK, true, 0}}, 0, UNFINISHED},
        {"a move without a value breaks the run", draw, {},
         {{BLACK, true, 5}, {WHITE, false, 0}, {BLACK, true, 0}, {WHITE, true, 0}, {BLACK, true, 0}}, 0, UNFINISHED},
        {"White resigns when both agree", {}, resign,
         {{BLACK, true, 300}, {WHITE, true, -400}, {BLACK, true, 500}, {WHITE, true, -300}}, 4, BLACK_WINS},
        {"Black resigns, seen after White's move", {}, resign,
         {{BLACK, true, -300}, {WHITE, true, 300}, {BLACK, true, -301}, {WHITE, true, 350}}, 4, WHITE_WINS},
        {"no resignation while the winner does not agree", {}, resign,
         {{BLACK, true, 300}, {WHITE, true, -400}, {BLACK, true, 200}, {WHITE, true, -300}, {BLACK, true, 400},
          {WHITE, true, -300}},
         0, UNFINISHED},
        {"rules off", {}, {}, {{BLACK, true, 0}, {WHITE, true, 0}, {BLACK, true, -900}, {WHITE, true, 900}}, 0,
         UNFINISHED},
    };
    for (const Case &c : CASES) {
        ValueReferee state;
        int ended = 0;
        GameResult result = UNFINISHED;
        for (size_t i = 0; i < c.moves.size() && ended == 0; i++) {
            std::string text;
            const Step &s = c.moves[i];
            result = judgevalue(c.draw, c.resign, state, s.mover, static_cast<int>(i) + 1, s.has_value, s.value, text);
            if (result != UNFINISHED) {
                ended = static_cast<int>(i) + 1;
                EXPECT_FALSE(text.empty()) << c.what;
            }
        }
        EXPECT_EQ(ended, c.ends_at) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

// The test decides inside the match: engine B crashes in every game, A scores two points a
// pair, and with elo1 = 100 the upper bound is crossed at the twelfth pair (computed apart
// from the engine), so the match stops after 24 of its 100 games.
TEST_F(Match, SprtStopsTheMatch) {
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_CRASH, "--games", "100", "--time", "0.01", "--sprt", "elo0=0",
                     "elo1=100", "alpha=0.05", "beta=0.05", "--pdn", "m.pdn"}),
              0)
        << out << err;
    EXPECT_TRUE(contains(out, "SPRT: H1 (elo1) accepted after 24 games")) << out;
    EXPECT_TRUE(contains(out, "LLR ")) << out;
    EXPECT_EQ(games("m.pdn").size(), 24u);
}

// The value rules in a real game: the fake engines report their search values, and a resign
// rule that every lost man fulfils ends the game long before the board does.
TEST_F(Match, ResignRuleEndsGames) {
    ASSERT_EQ(match({QUOR_FAKE_DEPTH, QUOR_FAKE_ILLEGAL, "--games", "2", "--time", "0.01", "--resign", "movecount=1",
                     "score=1", "--pdn", "m.pdn"}),
              0)
        << out << err;
    EXPECT_TRUE(contains(out, "adjudicated a loss once an engine reports <= -1 for 1 moves")) << out;
    EXPECT_TRUE(contains(out, "resigns by the reported values")) << out;
}

} // namespace
