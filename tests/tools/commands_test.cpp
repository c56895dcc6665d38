// What every command of the tool shares, driven through the real executable: one reading of
// positions, --help with the defaults and ranges, usage errors that name the option, and
// output that must reach its destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolrun.h"

using namespace quor::tools::testing;

namespace {

// Each command with a position in it, "@" standing for the position, and what it prints
// when it read the position.
struct PositionUse {
    std::vector<std::string> args;
    std::string input;
};

const std::vector<PositionUse> POSITION_USES = {
    {{"eval", "@"}, ""},
    {{"moves", "@"}, ""},
    {{"perft", "@", "1"}, ""},
    {{"search", "@", "--depth", "1", "--hash", "1"}, ""},
    {{"analyze", "@", "--time", "0.05"}, ""},
    {{"play", "--fen", "@", "--time", "0.05", "--pdn", "g.pdn"}, "quit\n"},
    {{"bench", "--positions", "positions.txt", "--depth", "1", "--hash", "1"}, ""},
};

std::vector<std::string> withposition(const std::vector<std::string> &args, const std::string &position) {
    std::vector<std::string> out;
    for (const std::string &a : args)
        out.push_back(a == "@" ? position : a);
    return out;
}

} // namespace

TEST_F(Tool, EveryCommandReadsPositionsAlike) {
    const std::vector<std::string> ACCEPTED = {
        "start",
        "B:W21-32:B1-12",
        "b:w21-32:b1-12",
        " W:W21,K30:B1,2 ",
        "W : W21, K30 : B1, 2",
        "W:B1,2:W21,K30",
        "[FEN \"W:W21,K30:B1,2\"]",
        "W:W21,K30:B1,2.",
        "w:wk30,21:b2,1",
    };
    const std::vector<std::string> REFUSED = {
        "",
        "W:W33:B1",
        "W:W21,21:B1",
        "Q:W21:B1",
        "W:W21",
        "W:W21:B1:B2",
        "W:W1:B5",
        "W:W21:W22",
        "W:W21-40:B1",
        "[FEN \"W:W21\"]",
    };
    for (const PositionUse &use : POSITION_USES) {
        for (const std::string &text : ACCEPTED) {
            std::ofstream(dir + "/positions.txt") << text << "\n";
            const ToolRun r = run(withposition(use.args, text), use.input);
            EXPECT_EQ(r.status, 0) << use.args[0] << " '" << text << "'\n" << r.out << r.err;
        }
        for (const std::string &text : REFUSED) {
            std::ofstream(dir + "/positions.txt") << text << "\n";
            const ToolRun r = run(withposition(use.args, text), use.input);
            // A positions file is data, not an argument: a bad line is a failure, not a usage error.
            const int expected = use.args[0] == "bench" && !text.empty() ? 1 : 2;
            if (use.args[0] == "bench" && text.empty())
                continue; // an empty line is no position at all
            EXPECT_EQ(r.status, expected) << use.args[0] << " '" << text << "'\n" << r.out << r.err;
            EXPECT_TRUE(contains(r.err, use.args[0] == "bench" ? "positions.txt:1: " : "bad position"))
                << use.args[0] << " '" << text << "'\n" << r.err;
        }
    }
}

TEST_F(Tool, HelpStatesDefaultsAndRanges) {
    const ToolRun list = run({"help"});
    ASSERT_EQ(list.status, 0);
    const std::vector<std::vector<std::string>> HELP = {
        {"play", "--time SECONDS in (0, 86400]=1"},
        {"analyze", "--depth INT in [1, 97]"},
        {"search", "--hash INT in [1, 4096]=128"},
        {"bench", "--depth INT in [1, 97]=15"},
        {"perft", "DEPTH INT in [1, 40]"},
        {"moves", "POSITION"},
        {"eval", "POSITION"},
        {"book", "build"},
        {"settings", "set"},
    };
    for (const auto &entry : HELP) {
        const std::string &command = entry[0];
        EXPECT_TRUE(contains(list.out, "  " + command + " ")) << list.out;
        const ToolRun help = run({command, "--help"});
        EXPECT_EQ(help.status, 0) << command << help.err;
        EXPECT_TRUE(contains(help.out, "Usage: quor " + command)) << help.out;
        EXPECT_TRUE(contains(help.out, entry[1])) << command << "\n" << help.out;
        EXPECT_EQ(run({"help", command}).out, help.out) << command;
    }
    const ToolRun build = run({"book", "build", "--help"});
    EXPECT_EQ(build.status, 0);
    EXPECT_TRUE(contains(build.out, "--positions INT in [0, 2147483647]=2000")) << build.out;
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(contains(version.out, "quor 1.")) << version.out;
}

// A value out of range is refused with the command, the option and the range named.
TEST_F(Tool, UsageErrorsNameTheOptionAndItsRange) {
    const std::vector<std::vector<std::string>> CASES = {
        {"quor play: --time: 100000 is not in (0, 86400] seconds", "play", "--time", "100000"},
        {"quor perft: DEPTH: 41 is not in [1, 40]", "perft", "start", "41"},
        {"quor search: --depth: 0 is not in [1, 97]", "search", "start", "--depth", "0"},
        {"quor bench: --hash: 5000 is not in [1, 4096]", "bench", "--hash", "5000"},
        {"quor analyze: --time excludes --depth", "analyze", "start", "--time", "1", "--depth", "3"},
    };
    for (const auto &c : CASES) {
        const ToolRun r = run(std::vector<std::string>(c.begin() + 1, c.end()));
        EXPECT_EQ(r.status, 2) << c[0];
        EXPECT_TRUE(contains(r.err, c[0])) << r.err;
        EXPECT_TRUE(contains(r.err, "usage: quor " + c[1])) << r.err;
    }
}

// The book commands refuse what they cannot do with a usage error (2) or a plain failure (1),
// before any engine is loaded.
TEST_F(Tool, BookUsageErrors) {
    const std::vector<std::vector<std::string>> USAGE = {
        {"book"},
        {"book", "build", "--depth", "0"},
        {"book", "build", "--time", "1", "--depth", "3"},
        {"book", "show"},
        {"book", "build", "--plies"},
        {"book", "frobnicate"},
    };
    for (const auto &args : USAGE)
        EXPECT_EQ(run(args).status, 2) << args.back();
    EXPECT_EQ(run({"book", "build", "--resume"}).status, 1); // nothing to resume
    EXPECT_EQ(run({"book", "show", "start"}).status, 1);     // no book
}

// Output that cannot be written is a failure: a full disk must not look like a finished count.
// (Windows has no device that is always full.)
#ifndef _WIN32
TEST_F(Tool, WriteErrorOnStandardOutputFails) {
    const std::string command = commandline({"perft", "start", "3"}) + " >/dev/full 2>" + shellword(dir + "/err");
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_TRUE(contains(slurp(dir + "/err"), "quor perft: cannot write the output")) << slurp(dir + "/err");
}
#endif

// The engine is loaded from a private copy; a failure names the file the user gave.
TEST_F(Tool, EngineLoadErrorNamesTheUsersFile) {
    const std::string library = dir + "/not-a-library" + LIBRARY_SUFFIX;
    std::ofstream(library) << "text";
    const ToolRun r = run({"analyze", "start", "--engine", library});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, library)) << r.err;
    EXPECT_FALSE(contains(r.err, "quor-engine-")) << r.err;
}
