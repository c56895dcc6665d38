// quor match: engine libraries play each other over a list of openings, every opening twice
// with the colours exchanged, each engine in a worker process of its own (match/worker.cpp),
// under a referee that trusts none of them (match/game.h).
//
// The runner measures what the engines take and reports its own overhead: the wall time of
// a move as the runner saw it, less the time the worker spent inside getmove.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "boardview.h"
#include "cli.h"
#include "commands.h"
#include "elo.h"
#include "hostargs.h"
#include "match/runner.h"
#include "openings.h"
#include "match/match_openings.h"
#include "match/sprt.h"
#include "pdn.h"
#include "referee.h"
#include "system/console.h"
#include "system/files.h"
#include "system/settingsstore.h"

namespace quor::tools {

namespace {

// Initial value of MatchOptions::seconds, the fixed time a move gets. It goes into the time
// control first, and a --tc text is then parsed over it.
constexpr double DEFAULT_MATCH_SECONDS = 0.1;
constexpr const char *DEFAULT_MATCH_FILE = "quor-match.pdn";
constexpr const char *DEFAULT_KINDS = "XM"; // the 156-opening deck
// Upper bound of both --games and --start, and the bound is per pairing, so a round robin of
// several engines can schedule a multiple of it.
constexpr long MAX_GAMES = 1000000;
constexpr int MAX_CONCURRENCY = 256;
constexpr int DEFAULT_DB_CACHE_MB = 256;
constexpr int MAX_DB_CACHE_MB = 4096;
// How long the watcher thread in matchcommand sleeps between looks at the stop request. It bounds
// both the delay before an interrupt reaches the runner and the wait for the thread to end after
// the match.
constexpr int STOP_POLL_MS = 20;
// The settings the report lists, as the engine's get answers them.
const char *const REPORTED_SETTINGS[] = {"hashsize", "dbmbytes", "book", "allscores", "dbpath"};

// Shared by usageerror and by the command's registration at the end, so the text printed after a
// wrong call and the registered one stay the same.
const char *const MATCH_USAGE = "match LIB_A LIB_B [LIB_C ...] [--games N] [--time S | --tc MOVES/S+INC] "
                                "[--concurrency N] [--option NAME=VALUE] [--sprt ...] [--pdn FILE] (--help for all)";

// The command line as parsed, before any of it is interpreted. The initial values are the
// defaults, and those registered with capture_default_str are also shown in the help, so a default
// is changed here alone. An empty tc, openings, adjudicate_db, sprt, draw or resign means the
// option was not given, and matchcommand tests for exactly that.
struct MatchOptions {
    std::vector<std::string> libraries;
    long games = 0; // 0: every opening twice (once without --repeat)
    double seconds = DEFAULT_MATCH_SECONDS;
    std::string tc;
    double time_margin = DEFAULT_TIME_MARGIN;
    int concurrency = 1;
    std::string openings;
    std::string kinds = DEFAULT_KINDS;
    std::string pdn = DEFAULT_MATCH_FILE;
    std::vector<std::string> option_all, option_a, option_b;
    std::vector<std::string> sprt, draw, resign;
    std::string adjudicate_db;
    int db_cache_mb = DEFAULT_DB_CACHE_MB;
    std::string order = "sequential";
    unsigned long seed = 1;
    bool repeat = true;
    long start = 1;
    bool gauntlet = false;
};

// Returns the exit status besides printing, so that a check can report and leave in one statement.
int usageerror(const std::string &problem) {
    fprintf(stderr, "quor match: %s\nusage: quor %s\n", problem.c_str(), MATCH_USAGE);
    return EXIT_USAGE;
}

// "name=value" words into a map; false with a reason on a word that is not one, or a name
// that is not among the allowed.
bool keyvalues(const std::vector<std::string> &words, const std::vector<std::string> &allowed,
               std::map<std::string, double> &values, std::string &error) {
    // A name given twice is accepted and the later value replaces the earlier. Without an '=' the
    // name is the whole word, because substr takes npos as "to the end", and the test for npos
    // then rejects it.
    for (const std::string &word : words) {
        const size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        if (eq == std::string::npos || std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            error = "'" + word + "' is not one of NAME=VALUE with NAME among the expected";
            return false;
        }
        char *end = nullptr;
        const double value = strtod(word.c_str() + eq + 1, &end);
        // Three ways to fail: nothing after the '=' was read as a number ("alpha="), text was left
        // over ("alpha=0.05x"), or strtod accepted "inf" or "nan". Callers can therefore compare
        // and cast the values without thinking of NaN.
        if (end == word.c_str() + eq + 1 || *end != 0 || !std::isfinite(value)) {
            error = "'" + word + "' needs a number";
            return false;
        }
        values[name] = value;
    }
    // Each allowed name is also a required one, so callers may read the map with [] and not pick
    // up a zero that operator[] had just inserted.
    for (const std::string &name : allowed)
        if (values.count(name) == 0) {
            error = "missing " + name + "=";
            return false;
        }
    return true;
}

// Splits NAME=VALUE words into pairs and appends them to out, keeping order and duplicates. Unlike
// keyvalues it does not check the names.
bool engineoptions(const std::vector<std::string> &words, std::vector<std::pair<std::string, std::string>> &out,
                   std::string &error) {
    for (const std::string &word : words) {
        const size_t eq = word.find('=');
        // Only the name is restricted: not empty and without a space, since it is sent as "set
        // NAME VALUE", where a space would end it. The value may be empty or hold spaces and
        // further '=' signs: "dbpath=C:/my db" splits at the first '='. With no space in the word
        // find gives npos, which is not below eq.
        if (eq == std::string::npos || eq == 0 || word.find(' ') < eq) {
            error = "an engine option is NAME=VALUE, not '" + word + "'";
            return false;
        }
        out.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    }
    return true;
}

// Fills o and returns 0 when the match should go ahead, -1 when the parser ended the command with
// success, and otherwise the exit status of the error. The -1 is needed because EXIT_OK from the
// parser would look like "go ahead"; matchcommand turns it back into 0.
int readmatchoptions(int argc, char **argv, MatchOptions &o) {
    CommandLine app("match",
                    "An engine match between engine libraries that export getmove and enginecommand. Each\n"
                    "engine runs in a worker process of its own with a private settings store (a copy of\n"
                    "yours), so a match never changes your settings and a crashing engine loses its game,\n"
                    "not the match. Two engines play a match, more a round robin (or --gauntlet).\n"
                    "Every opening is played twice, the colours exchanged.");
    // The upper limit of 26 belongs to the labels: matchcommand names the engines 'A' + index, and
    // the 26th is 'Z'.
    required(app.add_option("libraries", o.libraries, "engine libraries, two or more")->expected(2, 26));
    // Zero is outside the accepted range, so o.games == 0 later means that the option was not
    // given.
    app.add_option("--games", o.games, "games for each pair of engines (default: every opening twice)")
        ->check(CLI::Range(1L, MAX_GAMES));
    addseconds(app, "--time", o.seconds, "time a move, when no --tc is given");
    app.add_option("--tc", o.tc, "clock: MOVES/SECONDS+INC or SECONDS+INC; a move gets the time left over the "
                                 "moves to go (30 without MOVES) plus 3/4 of INC, at most a third of the time left");
    app.add_option("--time-margin", o.time_margin, "seconds past the clock before a move loses on time")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 60.0));
    addcount(app, "--concurrency", o.concurrency, 1, MAX_CONCURRENCY,
             "games played at once; parallel games share the machine's cores and caches, so keep it "
             "at most the number of cores; every game has its own two engine processes, each with its "
             "own table (--option hashsize=MB)");
    app.add_option("--openings", o.openings,
                   "openings: this project's list, PDN games or position lines (default "
                   "data/openings/three-move.txt)");
    app.add_option("--kinds", o.kinds, "opening kinds of the project's list to play (empty for all)")
        ->capture_default_str()
        ->check([](const std::string &k) {
            // A CLI11 check reports success with an empty string and failure with the message. An
            // empty list of kinds passes because the loop has nothing to look at.
            for (const char c : k)
                if (c < 'A' || c > 'Z')
                    return std::string("capital letters, as in XM");
            return std::string();
        });
    app.add_option("--order", o.order, "opening order")
        ->capture_default_str()
        ->check(CLI::IsMember({"sequential", "random"}));
    app.add_option("--seed", o.seed, "seed of the random opening order")->capture_default_str();
    // The '!' makes --no-repeat store false in the same variable.
    app.add_flag("--repeat,!--no-repeat", o.repeat, "play each opening twice, the colours exchanged (default)");
    app.add_option("--start", o.start, "begin with the K-th opening of the order")
        ->capture_default_str()
        ->check(CLI::Range(1L, MAX_GAMES));
    // A vector option in CLI11 otherwise takes all the words that follow it. With extra arguments
    // off each --option takes one word, and a library path after it stays a positional argument.
    app.add_option("--option", o.option_all, "NAME=VALUE sent to every engine as \"set NAME VALUE\" (hashsize, "
                                             "dbpath, dbmbytes, book, allscores; repeatable)")
        ->allow_extra_args(false);
    app.add_option("--option-a", o.option_a, "NAME=VALUE for engine A only")->allow_extra_args(false);
    app.add_option("--option-b", o.option_b, "NAME=VALUE for engine B only")->allow_extra_args(false);
    // The four words may come in any order, since keyvalues looks them up by name.
    app.add_option("--sprt", o.sprt, "elo0=A elo1=B alpha=X beta=Y: stop when the game-pair SPRT decides")
        ->expected(4);
    app.add_option("--adjudicate-db", o.adjudicate_db, "end a game with its true result once the endgame "
                                                       "databases in FOLDER cover it");
    addcount(app, "--adjudicate-db-cache", o.db_cache_mb, 1, MAX_DB_CACHE_MB, "megabytes of the referee's database cache");
    app.add_option("--draw-adjudicate", o.draw, "movenumber=N movecount=M score=S: a draw once both engines "
                                                "report |value| <= S for M moves each, from move N")
        ->expected(3);
    app.add_option("--resign", o.resign, "movecount=M score=S: a loss once an engine reports <= -S for M moves "
                                         "and its opponent >= S")
        ->expected(2);
    app.add_flag("--gauntlet", o.gauntlet, "with more than two engines, the first plays each of the others");
    app.add_option("--pdn", o.pdn, "game file, written afresh")->capture_default_str();
    int status = EXIT_OK;
    if (!app.read(argc, argv, status))
        return status == EXIT_OK ? -1 : status;
    // Refused here, before any engine is started; the file itself is first opened much later,
    // after the engines have been probed.
    if (o.pdn.empty())
        return usageerror("--pdn needs a file name");
    return 0;
}

// Prints half points as points, in whole numbers: 7 gives "3.5" and 6 gives "3". The label comes
// first, so a caller can put an engine's letter or a dash before the number.
void printscore(const char *label, int half) { printf("%s%d%s", label, half / 2, half % 2 ? ".5" : ""); }

// Points of the pairing's first engine (in half points) from a game.
int halfpoints(GameResult result, bool first_is_black) {
    if (result == DRAWN || result == UNFINISHED)
        return EXIT_FAILED;
    // The comparison covers both colours. If White won, the left side is false, which equals
    // first_is_black exactly when the first engine had White, and it gets 2; if it had Black, it
    // gets 0.
    return ((result == BLACK_WINS) == first_is_black) ? 2 : 0;
}

// Rounds to whole seconds before choosing the form, so 3599.6 becomes 3600 and prints "1h00m", not
// "59m60s". Below an hour 125 gives "2m05s"; from an hour on the seconds are dropped, and 3725
// gives "1h02m".
std::string durationtext(double seconds) {
    char text[32];
    const long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600)
        snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else
        snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
    return text;
}

// Two engines, as indices into the contestants, and their running score, told from the first
// engine's side; the second's points are worked out as 2 * played - half. Single games feed half,
// wins, draws, losses and played, while pairs grows only when both games of an opening have
// finished.
struct Pairing {
    int first;
    int second;
    int half = 0; // the first engine's half points
    int wins = 0, draws = 0, losses = 0;
    long played = 0;
    PairCounts pairs{};
    std::map<long, int> open_pairs; // round pair -> half points of its finished game
};

// One engine's sums over all its pairings. The points are kept in half points here too, although
// the type is double, and are halved only when printed.
struct EngineTotals {
    SideReport sum;
    double half = 0;
    long games = 0;
};

// Adds one game's side report to an engine's sums. A counter added to SideReport has to be added
// here as well, or it will stay at its initial value in the final table.
void addside(SideReport &sum, const SideReport &s) {
    sum.moves += s.moves;
    sum.engine_seconds += s.engine_seconds;
    sum.wall_seconds += s.wall_seconds;
    sum.crashes += s.crashes;
    sum.timeouts += s.timeouts;
    sum.time_losses += s.time_losses;
    sum.illegal += s.illegal;
    sum.stopped += s.stopped;
}

// Prints the Elo line of a pairing in one of three forms: no complete pair, an estimate without an
// interval, or an estimate with its 95% interval. The bounds are formatted only in the last case,
// the one where has_interval says they exist.
void printelo(const char *what, const PairCounts &pairs) {
    const EloEstimate estimate = estimateelo(pairs);
    char elo[16], low[16], high[16];
    formatelo(estimate.elo, elo, sizeof elo);
    if (estimate.pair_count == 0) {
        printf("%s: no complete game pair\n", what);
    } else if (!estimate.has_interval) {
        printf("%s: %s (no 95%% interval: %s)\n", what, elo,
               estimate.pair_count < 2 ? "a single pair" : "every pair scored the same");
    } else {
        formatelo(estimate.elo_low, low, sizeof low);
        formatelo(estimate.elo_high, high, sizeof high);
        printf("%s: %s, 95%% interval %s to %s\n", what, elo, low, high);
    }
}

// Runs in stages, and their order matters. All options are checked first, then openings and
// schedule are built, then each engine is started once as a probe, and only then is the game file
// emptied. A mistake in the options or an engine that does not load thus ends the command with an
// earlier game file untouched. After that the runner plays the schedule and reports through the
// finished callback, and the totals are printed.
int matchcommand(int argc, char **argv) {
    MatchOptions o;
    if (const int status = readmatchoptions(argc, argv, o); status != 0)
        return status < 0 ? 0 : status;
    std::string error;
    MatchRules rules;
    rules.control.seconds = o.seconds;
    rules.time_margin = o.time_margin;
    if (!o.tc.empty() && !parsetimecontrol(o.tc, rules.control, error))
        return usageerror("--tc " + o.tc + ": " + error);
    SprtSetup sprt;
    const bool sprt_on = !o.sprt.empty();
    if (sprt_on) {
        std::map<std::string, double> v;
        if (!keyvalues(o.sprt, {"elo0", "elo1", "alpha", "beta"}, v, error))
            return usageerror("--sprt: " + error);
        sprt = {v["elo0"], v["elo1"], v["alpha"], v["beta"]};
        // Written as !(elo0 < elo1) so that equal values are refused too. The limits of alpha and
        // beta are exclusive: 0 and 0.5 themselves are errors.
        if (!(sprt.elo0 < sprt.elo1) || sprt.alpha <= 0 || sprt.alpha >= 0.5 || sprt.beta <= 0 || sprt.beta >= 0.5)
            return usageerror("--sprt needs elo0 < elo1 and alpha, beta between 0 and 0.5");
        if (o.libraries.size() != 2)
            return usageerror("--sprt is for a match between two engines");
    }
    if (!o.draw.empty()) {
        std::map<std::string, double> v;
        if (!keyvalues(o.draw, {"movenumber", "movecount", "score"}, v, error))
            return usageerror("--draw-adjudicate: " + error);
        // The casts cut off fractions, and the test below sees the cut values: movecount=0.5
        // becomes 0 and is refused, movecount=8.9 counts as 8.
        rules.draw = {true, static_cast<int>(v["movenumber"]), static_cast<int>(v["movecount"]),
                      static_cast<int>(v["score"])};
        if (rules.draw.movenumber < 0 || rules.draw.movecount < 1 || rules.draw.score < 0)
            return usageerror("--draw-adjudicate needs movenumber >= 0, movecount >= 1, score >= 0");
    }
    if (!o.resign.empty()) {
        std::map<std::string, double> v;
        if (!keyvalues(o.resign, {"movecount", "score"}, v, error))
            return usageerror("--resign: " + error);
        rules.resign = {true, static_cast<int>(v["movecount"]), static_cast<int>(v["score"])};
        if (rules.resign.movecount < 1 || rules.resign.score < 1)
            return usageerror("--resign needs movecount >= 1 and score >= 1");
    }
    RunnerSetup setup;
    const size_t engines = o.libraries.size();
    for (size_t e = 0; e < engines; e++) {
        Contestant c;
        c.label = static_cast<char>('A' + e);
        c.setup.library = o.libraries[e];
        std::vector<std::string> words = o.option_all;
        // The inner conditional mixes an object with a temporary, so the whole expression yields a
        // temporary vector, a copy for engines A and B and an empty one from the third engine on.
        // Binding it to a const reference keeps it alive to the end of the loop body.
        const std::vector<std::string> &own = e == 0 ? o.option_a : e == 1 ? o.option_b : std::vector<std::string>{};
        // The engine's own options follow the common ones, and engineoptions keeps that order.
        // With --option hashsize=64 and --option-a hashsize=128, engine A's list holds both, the
        // 128 last.
        words.insert(words.end(), own.begin(), own.end());
        if (!engineoptions(words, c.setup.options, error))
            return usageerror(error);
        setup.contestants.push_back(c);
    }

    char default_list[4096];
    if (o.openings.empty()) {
        if (!defaultopeningspath(default_list, sizeof default_list)) {
            fprintf(stderr, "quor match: the opening list data/openings/three-move.txt is missing; "
                            "name one with --openings\n");
            return EXIT_FAILED;
        }
        // Stored back into the options because the report below names the list that was used.
        o.openings = default_list;
    }
    bool from_list = false;
    if (!loadmatchopenings(o.openings.c_str(), o.kinds.c_str(), setup.openings, from_list, error)) {
        fprintf(stderr, "quor match: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    // The order of the openings, then the games of every pairing over them.
    std::vector<size_t> order(setup.openings.size());
    // A permutation of indices is shuffled and the openings stay in place, so
    // ScheduledGame::opening remains a direct index into setup.openings.
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    if (o.order == "random") {
        // The generator's numbers are fixed by the C++ standard, but the way std::shuffle uses
        // them is not. A seed therefore repeats an order with the same standard library and the
        // same number of openings, not necessarily with another library.
        std::mt19937_64 random(o.seed);
        std::shuffle(order.begin(), order.end(), random);
    }
    const long per_opening = o.repeat ? 2 : 1;
    // With 156 openings and no --games this is 312 games for each pairing, or 156 with
    // --no-repeat. A given --games is taken as it is; an odd number leaves the last opening with
    // one game, which then enters no pair.
    const long games_per_pairing = o.games != 0 ? o.games : per_opening * static_cast<long>(order.size());
    // Each unordered pair of engines appears once, the lower index first. Four engines make six
    // pairings in a round robin and three in a gauntlet, where only those with engine 0 are kept.
    std::vector<Pairing> pairings;
    for (size_t i = 0; i < engines; i++)
        for (size_t j = i + 1; j < engines; j++)
            if (!o.gauntlet || i == 0)
                pairings.push_back(Pairing{static_cast<int>(i), static_cast<int>(j), 0, 0, 0, 0, 0, {}, {}});
    for (size_t p = 0; p < pairings.size(); p++)
        for (long g = 0; g < games_per_pairing; g++) {
            // Consecutive games share an opening when it is repeated, and the list starts again at
            // its end. With 4 openings, --start 3 and two games each, game 5 gives 5 / 2 + 3 - 1 =
            // 4, and 4 % 4 = 0, the first opening of the order.
            const size_t at = static_cast<size_t>((g / per_opening + o.start - 1) % static_cast<long>(order.size()));
            // The first engine has Black in the even games. With repeated openings that exchanges
            // the colours within a pair; with --no-repeat the colours still alternate, but from
            // one opening to the next.
            const bool first_black = g % 2 == 0;
            // The first field is the game's position in setup.games. The writer below relies on
            // these numbers starting at 0 and having no gaps.
            ScheduledGame game{static_cast<long>(setup.games.size()),
                               first_black ? pairings[p].first : pairings[p].second,
                               first_black ? pairings[p].second : pairings[p].first,
                               static_cast<int>(p),
                               order[at],
                               g};
            setup.games.push_back(game);
        }
    const long total_games = static_cast<long>(setup.games.size());

    // Declared outside the if because rules keeps a pointer to it: the object has to live until
    // the runner has finished.
    DatabaseReferee databases;
    if (!o.adjudicate_db.empty()) {
        if (!databases.open(o.adjudicate_db, o.db_cache_mb, error)) {
            fprintf(stderr, "quor match: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        rules.databases = &databases;
    }
    // The rules are copied here, so this has to stay after the last change to them, the databases
    // pointer included.
    setup.rules = rules;
    setup.concurrency = o.concurrency;

    // Private settings stores are named after folders in one scratch folder, and removed
    // with it when the match ends.
    std::string scratch;
    if (!makeprivatefolder("quor-match-", scratch, error)) {
        fprintf(stderr, "quor match: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    setup.private_root = scratch;
    // A destructor does the removal so that every return from here on cleans up, also the early
    // ones for a failed probe or match. The stores go before the folder whose path identifies
    // them. remove_all gets an error_code because an exception leaving a destructor would end the
    // program.
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            removeprivatestores(path);
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{scratch};
    ignorebrokenpipes();

    // Each engine once before the match: its name, whether it loads, its settings.
    std::vector<std::string> settings(engines);
    for (size_t e = 0; e < engines; e++) {
        Contestant &c = setup.contestants[e];
        EngineWorker probe;
        // A copy, so the probe's folder does not end up in the contestant's setup that the match
        // uses. The name, in contrast, is written through the reference c and is kept.
        EngineSetup engine = c.setup;
        engine.config_folder = scratch + "/probe" + c.label;
        if (!prepareprivatestore(engine.config_folder, error) || !probe.start(engine, error)) {
            fprintf(stderr, "quor match: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        c.name = probe.name();
        for (const char *name : REPORTED_SETTINGS) {
            std::string reply;
            bool handled = false;
            // A setting is listed only if the command went through and the engine says it handled
            // it; an unknown one is left out silently. An empty answer is shown as '' so that it
            // cannot be mistaken for a missing one, as in "hashsize 64, dbpath ''".
            if (probe.command(std::string("get ") + name, reply, handled) && handled)
                settings[e] += std::string(settings[e].empty() ? "" : ", ") + name + " " +
                               (reply.empty() ? "''" : reply);
        }
    }
    // Opening with "wb" empties the file, since the games are appended one by one later. It also
    // shows before the first game whether the path can be written.
    FILE *file = fopen(o.pdn.c_str(), "wb");
    if (file == nullptr || fclose(file) != 0) {
        fprintf(stderr, "quor match: cannot write %s\n", o.pdn.c_str());
        return EXIT_FAILED;
    }
    for (size_t e = 0; e < engines; e++) {
        const Contestant &c = setup.contestants[e];
        printf("%c  %s  (%s)\n", c.label, c.name.c_str(), c.setup.library.c_str());
        printf("   settings: %s\n", settings[e].empty() ? "none reported" : settings[e].c_str());
    }
    if (pairings.size() > 1)
        printf("%s of %zu engines, %zu pairings\n", o.gauntlet ? "gauntlet" : "round robin", engines,
               pairings.size());
    printf("%ld games, %s, openings from %s (%zu", total_games, timecontroltext(rules.control).c_str(),
           o.openings.c_str(), setup.openings.size());
    if (from_list)
        printf(" of kinds %s", o.kinds.empty() ? "any" : o.kinds.c_str());
    printf(")\n");
    // Printed only if at least one of these choices differs from its default, so a plain match has
    // a shorter heading.
    if (o.order == "random" || o.start != 1 || !o.repeat || o.concurrency != 1)
        printf("openings in %s order%s starting at the %ld. of the order, %s; %d games at once\n", o.order.c_str(),
               o.order == "random" ? (" (seed " + std::to_string(o.seed) + ")").c_str() : "", o.start,
               o.repeat ? "each twice with the colours exchanged" : "each once", o.concurrency);
    static_assert(MOVE_LIMIT == 200 && QUIET_MOVE_LIMIT == 40, "the text below names the limits");
    printf("drawn on the third repetition, after 40 moves each without a capture or a man's move,\n"
           "or at 200 moves each; an illegal move loses");
    if (rules.control.clock)
        printf("; a move past the clock by more than %.3f s loses on time", rules.time_margin);
    printf("\n");
    if (rules.databases != nullptr)
        printf("adjudicated by the endgame databases in %s (positions of up to %d pieces)\n", o.adjudicate_db.c_str(),
               databases.pieces());
    if (rules.draw.on)
        printf("adjudicated a draw from move %d once both engines report |value| <= %d for %d moves each\n",
               rules.draw.movenumber, rules.draw.score, rules.draw.movecount);
    if (rules.resign.on)
        printf("adjudicated a loss once an engine reports <= -%d for %d moves and its opponent >= +%d\n",
               rules.resign.score, rules.resign.movecount, rules.resign.score);
    if (sprt_on) {
        // No pair has been played yet; the call is made only for the two bounds, which are shown
        // before the match.
        const SprtState s = sprtstate(sprt, PairCounts{});
        printf("SPRT on game pairs: elo0 %g, elo1 %g, alpha %g, beta %g; bounds %.2f and %.2f\n", sprt.elo0,
               sprt.elo1, sprt.alpha, sprt.beta, s.lower, s.upper);
    }
    printf("\n");
    // When stdout goes to a file or a pipe it is usually buffered in full, and without the flush
    // the heading could stay unseen for a long time.
    fflush(stdout);

    // The games are written in the order they were started: a finished game waits here for
    // the ones started before it.
    std::map<long, FinishedGame> waiting;
    long next_to_write = 0;
    long played = 0;
    bool write_failed = false;
    std::vector<EngineTotals> totals(engines);
    SprtState sprt_state{};
    bool sprt_decided = false;
    const double match_start = nowseconds();
    // Writes out waiting games from the lowest number up. Without all it stops at the first gap:
    // if games 0 and 2 are done, 0 is written and 2 waits for 1. With all, used once after the
    // match, gaps are skipped, because the games in them will not come any more.
    auto flush = [&](bool all) {
        while (!waiting.empty() && (all || waiting.begin()->first == next_to_write)) {
            const FinishedGame &f = waiting.begin()->second;
            // An interrupted game is dropped from the file but still removed from the queue, so it
            // does not hold back those after it. After the first failed write nothing more is
            // appended and the message is not repeated. The reference f ends with the erase below.
            if (!f.report.interrupted && !write_failed && !pdnappend(o.pdn.c_str(), f.pdn, error)) {
                fprintf(stderr, "quor match: %s\n", error.c_str());
                write_failed = true;
            }
            next_to_write = waiting.begin()->first + 1;
            waiting.erase(waiting.begin());
        }
    };
    // Called by the runner with each finished game: it queues the game for the file, updates the
    // tallies, prints the progress line and returns whether the match should go on. It returns
    // false for an interrupted game, a decided SPRT or a failed write. It takes no lock, so two
    // calls must not overlap even when games run in parallel.
    auto finished = [&](const FinishedGame &f) -> bool {
        const ScheduledGame &g = f.game;
        waiting.emplace(g.index, f);
        // Left before any tally is touched: an interrupted game counts neither as played nor in
        // the time and error totals. It is already in the queue, where flush passes over it.
        if (f.report.interrupted)
            return false;
        Pairing &pair = pairings[static_cast<size_t>(g.pairing)];
        const bool first_black = g.black == pair.first;
        const int half = halfpoints(f.report.result, first_black);
        played++;
        pair.played++;
        pair.half += half;
        pair.wins += half == 2;
        pair.draws += half == 1;
        pair.losses += half == 0;
        // Games 6 and 7 of a pairing both give round 3, matching the schedule, where two
        // consecutive games share an opening.
        const long round = g.round_in_pairing / 2;
        if (o.repeat) {
            const auto open = pair.open_pairs.find(round);
            // With parallel games either one of a pair may finish first. The first leaves its half
            // points under the round number; the second adds its own, and the sum from 0 to 4 is
            // the index to count. Winning both games gives 4, a win and a loss 2. Erasing the
            // entry leaves only half-finished pairs in the map.
            if (open == pair.open_pairs.end()) {
                pair.open_pairs[round] = half;
            } else {
                pair.pairs.pairs[open->second + half]++;
                pair.open_pairs.erase(open);
            }
        }
        for (int c = 0; c < 2; c++) {
            // Index 0 of the side reports is Black's and index 1 White's. The engine is found
            // through the game's colours, not through its place in the pairing, because the
            // colours change from game to game.
            EngineTotals &t = totals[static_cast<size_t>(c == 0 ? g.black : g.white)];
            addside(t.sum, f.report.side[c]);
            t.games++;
        }
        totals[static_cast<size_t>(pair.first)].half += half;
        // A game is worth two half points in all, so the second engine gets what the first did
        // not.
        totals[static_cast<size_t>(pair.second)].half += 2 - half;
        const Contestant &first = setup.contestants[static_cast<size_t>(pair.first)];
        const Contestant &second = setup.contestants[static_cast<size_t>(pair.second)];
        printf("game %ld/%ld  %s  %c %s  %-7s %s, %d plies  [", g.index + 1, total_games,
               setup.openings[g.opening].label.c_str(), first.label, sidename(first_black ? BLACK : WHITE),
               resulttext(f.report.result), f.report.ending.c_str(), f.report.plies);
        printscore((std::string(1, first.label) + " ").c_str(), pair.half);
        printscore((std::string(" - ") + second.label + " ").c_str(), 2 * static_cast<int>(pair.played) - pair.half);
        printf("]");
        // The estimate comes from complete pairs, not from single games, so it can lag behind the
        // score beside it. With --no-repeat no pairs are counted and the Elo is left out.
        const EloEstimate estimate = estimateelo(pair.pairs);
        if (estimate.pair_count > 0) {
            char elo[16];
            formatelo(estimate.elo, elo, sizeof elo);
            printf("  Elo %s", elo);
        }
        if (sprt_on) {
            sprt_state = sprtstate(sprt, pair.pairs);
            printf("  LLR %.2f (%.2f, %.2f)", sprt_state.llr, sprt_state.lower, sprt_state.upper);
        }
        const double elapsed = nowseconds() - match_start;
        // The average wall time for each game so far, times the games still to play: 60 s for 10
        // of 40 games gives 180 s, "3m00s". Parallel play is already contained in the elapsed time
        // and needs no factor. The divisor is at least 1, as played was raised above.
        printf("  left %s\n", durationtext(elapsed / static_cast<double>(played) *
                                          static_cast<double>(total_games - played))
                                  .c_str());
        fflush(stdout);
        // Runs before the return value is chosen, so a write that fails now already stops the
        // match with this game.
        flush(false);
        if (sprt_on && sprt_state.decision != SPRT_CONTINUE) {
            sprt_decided = true;
            return false;
        }
        return !write_failed;
    };

    catchstoprequest();
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Carries a stop request over to the atomic flag that the runner was given. Polling from a
    // thread of its own lets the request through while the main thread is inside runmatch.
    std::thread watcher([&] {
        while (!done.load()) {
            if (stoprequested())
                stop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(STOP_POLL_MS));
        }
    });
    const bool ran = runmatch(setup, stop, finished, error);
    // The thread has to be told and joined before any return below, since destroying a std::thread
    // that is still joinable ends the program.
    done = true;
    watcher.join();
    // Done before the runner's result is looked at, so that games finished before an error still
    // reach the file.
    flush(true);
    if (!ran) {
        fprintf(stderr, "quor match: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    const double elapsed = nowseconds() - match_start;
    const bool interrupted = stoprequested();

    if (sprt_decided)
        printf("\nSPRT: %s accepted after %ld games (LLR %.2f, bounds %.2f and %.2f)\n",
               sprt_state.decision == SPRT_H1 ? "H1 (elo1)" : "H0 (elo0)", played, sprt_state.llr, sprt_state.lower,
               sprt_state.upper);
    // A match ended by the SPRT has fewer games on purpose and was reported above; this line is
    // for the other ways of ending early.
    if (played < total_games && !sprt_decided)
        printf("\nthe match was %s after %ld of %ld games\n", interrupted ? "interrupted" : "stopped", played,
               total_games);
    for (const Pairing &pair : pairings) {
        const char a = setup.contestants[static_cast<size_t>(pair.first)].label;
        const char b = setup.contestants[static_cast<size_t>(pair.second)].label;
        printf("\n");
        if (pairings.size() > 1)
            printf("%c - %c: ", a, b);
        printf("games %ld: %c wins %d, draws %d, losses %d; %c scores ", pair.played, a, pair.wins, pair.draws,
               pair.losses, a);
        printscore("", pair.half);
        // Half points against the 2 * played that could be had: 7 half points from 5 games print
        // as "3.5/5 (70.0%)". The test covers a pairing that had no game before the match stopped.
        printf("/%ld (%.1f%%)\n", pair.played,
               pair.played > 0 ? 100.0 * pair.half / (2.0 * static_cast<double>(pair.played)) : 0.0);
        const PairCounts &p = pair.pairs;
        printf("pairs %d by %c's points: 0: %d, 1/2: %d, 1: %d, 3/2: %d, 2: %d\n",
               p.pairs[0] + p.pairs[1] + p.pairs[2] + p.pairs[3] + p.pairs[4], a, p.pairs[0], p.pairs[1],
               p.pairs[2], p.pairs[3], p.pairs[4]);
        printelo((std::string("Elo ") + a + " - " + b).c_str(), p);
        printf("LOS %c > %c: %.1f%%\n", a, b, 100.0 * likelihoodofsuperiority(p));
    }
    printf("\n");
    if (pairings.size() > 1) {
        printf("engine  games  points   score\n");
        // The factor 50 is 100 percent over the two half points of a game: 7 half points from 5
        // games give 70.0%. Games are summed over all pairings of the engine.
        for (size_t e = 0; e < engines; e++)
            printf("%c       %5ld  %6.1f  %5.1f%%  %s\n", setup.contestants[e].label, totals[e].games,
                   totals[e].half / 2.0, totals[e].games > 0 ? 50.0 * totals[e].half / static_cast<double>(totals[e].games) : 0.0,
                   setup.contestants[e].name.c_str());
    }
    double engine_seconds = 0.0;
    double wall_seconds = 0.0;
    long moves = 0;
    // Sums over the engines for the overhead line below, while printing each engine's own line.
    // Only games that were counted in finished are included, so moves of interrupted games are
    // missing from times and counts alike.
    for (size_t e = 0; e < engines; e++) {
        const SideReport &s = totals[e].sum;
        engine_seconds += s.engine_seconds;
        wall_seconds += s.wall_seconds;
        moves += s.moves;
        printf("%c: %ld moves, %.3f s a move on average, %d illegal, %d stopped by the watchdog, %d crashed, "
               "%d timed out, %d lost on time\n",
               setup.contestants[e].label, s.moves, s.moves > 0 ? s.engine_seconds / static_cast<double>(s.moves) : 0.0,
               s.illegal, s.stopped, s.crashes, s.timeouts, s.time_losses);
    }
    // Wall time less engine time, spread over the moves: 210 s against 200 s for 2000 moves gives
    // 5 ms a move and 4.76%. Both divisions are guarded for a match without a move.
    printf("match took %.1f s; the runner's own overhead %.3f ms a move (%.2f%% of the moves' wall time)\n", elapsed,
           moves > 0 ? 1000.0 * (wall_seconds - engine_seconds) / static_cast<double>(moves) : 0.0,
           wall_seconds > 0.0 ? 100.0 * (wall_seconds - engine_seconds) / wall_seconds : 0.0);
    printf("games written to %s\n", o.pdn.c_str());
    // The order of the checks sets which status wins: a failed write comes before an interrupt,
    // and an interrupt before a short match. A match cut short by the SPRT decision counts as
    // complete and returns 0.
    if (write_failed)
        return EXIT_FAILED;
    if (interrupted)
        return EXIT_INTERRUPTED;
    return played < total_games && !sprt_decided ? 1 : 0;
}

} // namespace

QUOR_COMMAND(30, "match", MATCH_USAGE, matchcommand);

} // namespace quor::tools
