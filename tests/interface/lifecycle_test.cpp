// Start-up, instance numbers, the log and release, with real processes where it matters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

std::string readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int occurrences(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string initialised(HostEngine &engine) {
    engine.smalltable();
    return engine.command("initquor");
}

} // namespace

TEST(Log, EachRunningEngineWritesItsOwnLog) {
    Sandbox sandbox;
    const std::string folder = sandbox.makelogfolder();
    HostEngine first(sandbox.root);
    HostEngine second(sandbox.root);
    EXPECT_EQ(initialised(first), "quor is initialized");
    EXPECT_EQ(initialised(second), "quor is initialized");
    const std::string log = readfile(folder + "/quorlog.txt");
    EXPECT_NE(log.find("\nworking directory is:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nhashtable allocated with 1048672 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("\n\ninitquor done!"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(folder + "/quorlog[1].txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/quorlog[2].txt"));
}

TEST(Log, ANumberIsFreeAgainWhenItsProcessHasEnded) {
    Sandbox sandbox;
    const std::string folder = sandbox.makelogfolder();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostEngine engine(sandbox.root);
        initialised(engine);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(done[0], &byte, 1); // hold number 0 until the parent has looked
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        HostEngine second(sandbox.root);
        initialised(second);
        EXPECT_TRUE(std::filesystem::exists(folder + "/quorlog[1].txt"));
    }
    std::filesystem::remove(folder + "/quorlog.txt");
    (void)!write(done[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    HostEngine third(sandbox.root);
    initialised(third);
    EXPECT_TRUE(std::filesystem::exists(folder + "/quorlog.txt"));
}

TEST(Log, GetmoveAfterInitquorRestartsTheSameLog) {
    Sandbox sandbox;
    const std::string folder = sandbox.makelogfolder();
    HostEngine engine(sandbox.root);
    initialised(engine);
    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    engine.getmove(board, QUOR_BLACK, 0.05, reply, &stop, 0);
    // The second initialisation took number 1, but the log keeps the path it was given first
    // and starts afresh.
    EXPECT_FALSE(std::filesystem::exists(folder + "/quorlog[1].txt"));
    const std::string log = readfile(folder + "/quorlog.txt");
    EXPECT_EQ(occurrences(log, "working directory is:"), 1) << log;
    // The driver's lines follow: the board, the book lookup, the search lines.
    EXPECT_NE(log.find("\n w w w w\nw w w w \n w w w w\n- - - - \n - - - -\nb b b b \n b b b b\nb b b b "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nbook lookup\n...not found\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" not found in book\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\ndepth 1/"), std::string::npos) << log;
    // A later call appends.
    engine.getmove(board, QUOR_WHITE, 0.05, reply, &stop, 0);
    EXPECT_EQ(occurrences(readfile(folder + "/quorlog.txt"), "\nbook lookup"), 2);
}

TEST(Log, WithoutTheFoldersThereIsNoLogAndTheEnginePlays) {
    Sandbox sandbox;
    HostEngine engine(sandbox.root);
    engine.smalltable();
    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    EXPECT_EQ(engine.getmove(board, QUOR_BLACK, 0.05, reply, &stop, 0), QUOR_RESULT_NONE);
    EXPECT_EQ(std::string(reply).find("depth "), 0u);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(sandbox.root + "/documents"))
        ADD_FAILURE() << "unexpected " << entry.path();
}

TEST(Release, ExitThenUnloadAndTheEntryPointForEveryReason) {
    Sandbox sandbox;
    HostEngine engine(sandbox.root);
    initialised(engine);
    int result = -1;
    EXPECT_EQ(engine.command("exit", &result), "exit!");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(engine.command("exit"), "exit!");
    for (unsigned long reason : {0ul, 1ul, 2ul, 3ul})
        EXPECT_EQ(engine.dllmain(nullptr, reason, nullptr), 1);
    // Released engines still answer and play (without databases).
    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    EXPECT_EQ(engine.getmove(board, QUOR_BLACK, 0.02, reply, &stop, 0), QUOR_RESULT_NONE);
}
