// The text commands and the persistent settings, through the shared library as a host sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host.h"
#include "sandbox.h"

using quortest::HostEngine;
using quortest::Sandbox;

namespace {

struct Commands : ::testing::Test {
    Sandbox sandbox;
    HostEngine engine{sandbox.root};
    void SetUp() override {
        ASSERT_TRUE(engine.loaded());
        engine.smalltable();
    }
};

struct CommandCase {
    const char *command;
    const char *reply;
    int result;
};

} // namespace

TEST(Library, ExportsTheFiveEntriesAndNothingOfTheEngine) {
    Sandbox sandbox;
    HostEngine engine(sandbox.root);
    EXPECT_TRUE(engine.loaded());
    for (const char *inside :
         {"_ZN4quor6engineE", "_ZN4quor10initengineEPc", "_ZN4quor8settingsE", "choosemove"})
        EXPECT_EQ(dlsym(engine.handle, inside), nullptr) << inside;
}

TEST_F(Commands, RepliesAndResults) {
    const CommandCase cases[] = {
        {"name", "Quor 1.88", 1},
        {"  name   extra words", "Quor 1.88", 1},
        {"help", "quor188.htm", 1},
        {"get gametype", "21", 1},
        {"get protocolversion", "2", 1},
        {"get book", "3", 1},
        {"get allscores", "0", 1},
        {"get dbpath", "", 1},
        {"get dbmbytes", "0", 1}, // nothing allocated before initialisation
        {"get hashsize", "1", 1},
        {"set book 0", "Book set to 0", 1},
        {"get book", "0", 1},
        {"set allscores 2", "Allscores set to 2", 0}, // 0 even though it was stored
        {"get allscores", "2", 1},
        {"set dbmbytes 1536", "(unchanged)", 1}, // the value in force: nothing happens
        {"set dbmbytes 64",
         "Message DB cache size set to 64\nYou must restart Quor for the\nchange to take effect", 1},
        {"get dbmbytes", "0", 1}, // the cache allocated, not the setting
        {"set hashsize 256", "hash size set to 256", 1},
        {"get hashsize", "256", 1},
        // Sizes the table cannot take come back as the size in force: a power of two of
        // megabytes from 1 to 2048.
        {"set hashsize 0", "hash size set to 1", 1},
        {"set hashsize -5", "hash size set to 1", 1},
        {"set hashsize 3", "hash size set to 2", 1},
        {"set hashsize", "hash size set to 1", 1},
        // Not commands: result 0 and the reply as the host left it.
        {"", "(unchanged)", 0},
        {"Name", "(unchanged)", 0},
        {"names", "(unchanged)", 0},
        {"set", "(unchanged)", 0},
        {"set colour 1", "(unchanged)", 0},
        {"get", "(unchanged)", 0},
        {"get Hashsize", "(unchanged)", 0},
    };
    for (const CommandCase &c : cases) {
        int result = -1;
        EXPECT_EQ(engine.command(c.command, &result), c.reply) << c.command;
        EXPECT_EQ(result, c.result) << c.command;
    }
}

TEST_F(Commands, DatabasePathKeepsBlanksAndIsCutAtItsSize) {
    int result = -1;
    EXPECT_EQ(engine.command("set dbpath /srv/check ers/db 8", &result), "(unchanged)");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(engine.command("get dbpath"), "/srv/check ers/db 8");
    const std::string longpath(600, 'p');
    engine.command("set dbpath " + longpath);
    EXPECT_EQ(engine.command("get dbpath"), longpath.substr(0, 255));
    // A word longer than its buffer does not spill into the next.
    EXPECT_EQ(engine.command("get " + std::string(400, 'b')), "(unchanged)");
}

TEST_F(Commands, AboutBeforeTheFirstGetmoveEvenAfterInitialisation) {
    const std::string before = engine.command("about");
    EXPECT_EQ(before.find("Quor 1.88"), 0u) << before;
    EXPECT_NE(before.find("Engine not initialized yet!"), std::string::npos) << before;
    int result = -1;
    EXPECT_EQ(engine.command("initquor", &result), "quor is initialized");
    EXPECT_EQ(result, 1);
    const std::string after = engine.command("about");
    EXPECT_NE(after.find("Engine not initialized yet!"), std::string::npos) << after;

    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    engine.getmove(board, QUOR_BLACK, 0.05, reply, &stop, 0);
    const std::string played = engine.command("about");
    EXPECT_EQ(played.find("Engine not initialized yet!"), std::string::npos) << played;
    EXPECT_NE(played.find("hash size 1 MB"), std::string::npos) << played;
    // The cache allocated, not the setting: 2000 blocks of a kilobyte without databases.
    EXPECT_EQ(engine.command("get dbmbytes"), "1");

    // The table the command installs: 131072 entries of 8 bytes to the megabyte.
    const struct {
        const char *command;
        const char *table;
    } sizes[] = {
        {"set hashsize 256", "hash size 256 MB (33554432 entries in use)"},
        {"set hashsize 3", "hash size 2 MB (262144 entries in use)"},
        {"set hashsize 0", "hash size 1 MB (131072 entries in use)"},
    };
    for (const auto &size : sizes) {
        engine.command(size.command);
        const std::string about = engine.command("about");
        EXPECT_NE(about.find(size.table), std::string::npos) << size.command << ": " << about;
    }
}

TEST_F(Commands, PerftCountsFromPositionStrings) {
    const std::string start = quortest::START_POSITION;
    const CommandCase cases[] = {
        {"perft W:W21,K30:B1,2 1", "Perft returned 3", 1},   // man on 21 one step, king on 30 two
        {"perft B:W21,K30:B1,2 1", "Perft returned 4", 1},   // men on 1 and 2: two steps each
        {"perft WHITE:W21:B1 1", "Perft returned 2", 1},     // only "W" means White
        {"perft W:WK21:B1 1", "Perft returned 2", 1},        // a king steps both ways
        {"perft ::W:::W21,,,:B1 1", "Perft returned 1", 1},  // runs of separators count as one
        {"perft W:W0,33,21,99:B1 1", "Perft returned 1", 1}, // squares outside 1..32 are skipped
        {"perft W:W21 1", "Perft returned 1", 1},            // no black field: no black pieces
        {"perft W:W11,K32:B7 1", "Perft returned 1", 1},     // a capture is compulsory
        {"perft W:W21:B1", "Perft returned 0", 1},           // depth missing
        {"perft W:W21:B1 -3", "Perft returned 0", 1},
        {"perft", "Perft returned 0", 1},
        {"perft garbage%s%n 2", "Perft returned 0", 1},
        {"perft W:W21:B1 1", "Perft returned 1", 1},
    };
    for (const CommandCase &c : cases) {
        int result = -1;
        EXPECT_EQ(engine.command(c.command, &result), c.reply) << c.command;
        EXPECT_EQ(result, c.result) << c.command;
    }
    EXPECT_EQ(engine.command("perft " + start + " 1"), "Perft returned 7");
    EXPECT_EQ(engine.command("perft " + start + " 4"), "Perft returned 1469");
    EXPECT_EQ(engine.command("perft " + start + " 8"), "Perft returned 845931");
}

TEST_F(Commands, StaticEvaluationReportsEveryTermFromTheSideToMove) {
    const char *terms[] = {"Total", "Material", "Men",      "Back Rank", "Runaway",      "Cramp",
                           "Hold",  "King",     "Selftrap", "King-Man",  "Compensation", "Database"};
    int result = -1;
    const std::string report = engine.command("staticevaluation W:W21,22,K30:B1,2", &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(report.find("evaluation from point of view of side to move is:\n"), 0u) << report;
    size_t at = 0;
    for (const char *term : terms) {
        at = report.find(std::string("\n") + term + ":\t", at);
        ASSERT_NE(at, std::string::npos) << term << " in " << report;
    }
    // Three white pieces against two: good for White, bad for Black.
    const int white = atoi(report.c_str() + report.find("Total:\t") + 7);
    const std::string other = engine.command("staticevaluation B:W21,22,K30:B1,2");
    const int black = atoi(other.c_str() + other.find("Total:\t") + 7);
    EXPECT_GT(white, 0);
    EXPECT_LT(black, 0);
    // Nonsense still gets a report, of an empty board.
    EXPECT_EQ(engine.command("staticevaluation ::::").find("evaluation from point of view"), 0u);
}

TEST(Settings, PersistAcrossEnginesAndReachTheStoreFile) {
    Sandbox sandbox;
    {
        HostEngine first(sandbox.root);
        first.command("set book 0");
        first.command("set allscores 1");
        first.command("set dbmbytes 100");
        first.command("set hashsize 2");
        first.command("set dbpath /data/db folder");
    }
    std::ifstream in(sandbox.settingsfile());
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_NE(file.str().find("\"Version\"=\"1.88\""), std::string::npos) << file.str();
    HostEngine second(sandbox.root);
    EXPECT_EQ(second.command("get book"), "0");
    EXPECT_EQ(second.command("get allscores"), "1");
    EXPECT_EQ(second.command("get hashsize"), "2");
    EXPECT_EQ(second.command("get dbpath"), "/data/db folder");
    int result = -1;
    second.command("set dbmbytes 100", &result); // already in force
    EXPECT_EQ(result, 1);
}

TEST(Settings, TwoProcessesWritingAtOnceLoseNothing) {
    Sandbox sandbox;
    constexpr int ROUNDS = 40;
    pid_t children[2];
    for (int c = 0; c < 2; c++) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            HostEngine engine(sandbox.root);
            for (int i = 1; i <= ROUNDS; i++)
                engine.command(std::string(c == 0 ? "set book " : "set dbmbytes ") + std::to_string(i));
            _exit(engine.command("get book").empty() ? 1 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HostEngine reader(sandbox.root);
    EXPECT_EQ(reader.command("get book"), std::to_string(ROUNDS));
    EXPECT_EQ(reader.command("set dbmbytes " + std::to_string(ROUNDS)), "(unchanged)"); // in force
}

TEST(Settings, ADamagedStoreIsSurvivedAndRewritten) {
    Sandbox sandbox;
    std::filesystem::create_directories(std::filesystem::path(sandbox.settingsfile()).parent_path());
    {
        std::ofstream out(sandbox.settingsfile(), std::ios::binary);
        out << "[Software\\Veltmark\\Quor]\n\"Use Book\"=dword:zz\n\"Hashsize\"=\"text\"\n\"All "
               "Scores\"=dword:00000001\n"
            << std::string(5000, '\xff') << "\n\"DBpath\"=\"unterminated\n";
    }
    HostEngine engine(sandbox.root);
    EXPECT_EQ(engine.command("get book"), "3");       // unreadable: the default stays
    EXPECT_EQ(engine.command("get hashsize"), "512"); // a string where a number belongs
    EXPECT_EQ(engine.command("get allscores"), "1");  // the readable value survives
    int result = -1;
    EXPECT_EQ(engine.command("set book 1", &result), "Book set to 1");
    EXPECT_EQ(result, 1);
    HostEngine again(sandbox.root);
    EXPECT_EQ(again.command("get book"), "1");
    EXPECT_EQ(again.command("get allscores"), "1");
}

TEST(Settings, AStoreThatCannotBeWrittenIsReported) {
    Sandbox sandbox;
    // A configuration folder that is a file: nothing can be created below it, even by root.
    const std::string blocked = sandbox.root + "/config-file";
    std::ofstream(blocked) << "not a folder";
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    HostEngine engine(sandbox.root);
    EXPECT_EQ(engine.command("name"), "Quor 1.88"); // the load fails quietly
    int result = -1;
    EXPECT_EQ(engine.command("set book 1", &result), "Message Cannot access registry!");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(engine.command("get book"), "1"); // kept in memory all the same
    EXPECT_EQ(engine.command("set dbpath /x", &result), "Message Cannot access registry!");
    EXPECT_EQ(result, 0);
}
