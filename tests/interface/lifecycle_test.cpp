// Start-up, instance numbers, the log and release, with real processes where it matters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host.h"
#include "sandbox.h"

using quortest::HostEngine;
using quortest::readfile;
using quortest::Sandbox;

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The table is made small before initquor, so the allocation that initialisation logs is the small
// one. The size also goes into the settings store, where a later engine in the same sandbox finds
// it.
std::string initialised(HostEngine &engine) {
    engine.smalltable();
    return engine.command("initquor");
}

} // namespace

TEST(Log, EachRunningEngineWritesItsOwnLog) {
    Sandbox sandbox;
    // The log folder has to exist before an engine initialises; without it no log is written.
    const std::string folder = sandbox.makelogfolder();
    HostEngine first(sandbox.root);
    HostEngine second(sandbox.root);
    EXPECT_EQ(initialised(first), "quor is initialized");
    const std::string log = readfile(folder + "/quorlog.txt");
    EXPECT_NE(log.find("\nworking directory is:\n"), std::string::npos) << log;
    // 1048672 is 1 MB, that is 2^17 entries of 8 bytes, plus 96 bytes. The second engine's
    // 134217824 is 2^24 entries of 8 bytes plus the same 96.
    EXPECT_NE(log.find("\nhashtable allocated with 1048672 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("\n\ninitquor done!"), std::string::npos) << log;

    // The second engine reads the stored hashsize of 1, but only the command sizes the table:
    // initialisation takes the default 2^24 entries.
    EXPECT_EQ(second.command("get hashsize"), "1");
    EXPECT_EQ(second.command("initquor"), "quor is initialized");
    const std::string other = readfile(folder + "/quorlog[1].txt");
    EXPECT_NE(other.find("\nhashtable allocated with 134217824 bytes"), std::string::npos) << other;
    EXPECT_FALSE(std::filesystem::exists(folder + "/quorlog[2].txt"));
}

TEST(Log, ANumberIsFreeAgainWhenItsProcessHasEnded) {
    Sandbox sandbox;
    const std::string folder = sandbox.makelogfolder();
    // ready tells the parent that the child's engine has its number; done keeps the child alive
    // until the parent has checked. Both pipes must exist before the fork to be shared.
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
        // _exit runs no destructors, so the number is given up by the end of the process and not
        // by unloading the library, and the child does not tear down the sandbox that the parent
        // still uses.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        // With number 0 held by the child, this engine gets number 1. The block unloads it before
        // the third engine starts.
        HostEngine second(sandbox.root);
        initialised(second);
        EXPECT_TRUE(std::filesystem::exists(folder + "/quorlog[1].txt"));
    }
    // Removed so that the file can only reappear if the third engine gets number 0.
    std::filesystem::remove(folder + "/quorlog.txt");
    (void)!write(done[1], &byte, 1);
    int status = 0;
    // Number 0 is free only once the child has ended, so the third engine must not start before
    // this returns.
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
    // This first getmove initialises the engine again, although initquor has already done so.
    engine.getmove(board, QUOR_BLACK, 0.05, reply, &stop, 0);
    // The second initialisation took number 1, but the log keeps the path it was given first
    // and starts afresh.
    EXPECT_FALSE(std::filesystem::exists(folder + "/quorlog[1].txt"));
    const std::string log = readfile(folder + "/quorlog.txt");
    // Both initialisations write this heading; finding it once shows that the second one emptied
    // the file instead of appending.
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
    // One lookup for each getmove: the second call neither initialises again nor restarts the log.
    EXPECT_EQ(occurrences(readfile(folder + "/quorlog.txt"), "\nbook lookup"), 2);
}

TEST(Log, WithoutTheFoldersThereIsNoLogAndTheEnginePlays) {
    Sandbox sandbox;
    // makelogfolder is left out on purpose, and getmove does the initialisation here.
    HostEngine engine(sandbox.root);
    engine.smalltable();
    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    EXPECT_EQ(engine.getmove(board, QUOR_BLACK, 0.05, reply, &stop, 0), QUOR_RESULT_NONE);
    // Position 0 means that the reply begins with "depth ", so a search really ran.
    EXPECT_EQ(std::string(reply).find("depth "), 0u);
    // Nothing may appear here: the engine must not create the missing log folders itself. The
    // iterator throws if documents itself is missing.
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
    // A second exit finds everything already released and has to answer the same.
    EXPECT_EQ(engine.command("exit"), "exit!");
    // These are the reason codes Windows passes to DllMain, from 0 for process detach to 3 for
    // thread detach; 1 means success.
    for (unsigned long reason : {0ul, 1ul, 2ul, 3ul})
        EXPECT_EQ(engine.dllmain(nullptr, reason, nullptr), 1);
    // Released engines still answer and play (without databases).
    int board[8][8];
    quortest::startboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    EXPECT_EQ(engine.getmove(board, QUOR_BLACK, 0.02, reply, &stop, 0), QUOR_RESULT_NONE);
}

// Address-space limits and the sanitizers' shadow memory do not mix.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The first number in statm is the total program size in pages, the quantity RLIMIT_AS limits. 256
// pages of 4096 bytes give 1 MB; an unreadable file gives 0.
long addressspacebytes() {
    long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
        pages = 0;
    if (statm != nullptr)
        fclose(statm);
    return pages * sysconf(_SC_PAGESIZE);
}

// The hard limit drops together with the soft one, and an ordinary process cannot raise it again,
// so this belongs in a child process. A limit below present use is accepted; only further growth
// fails.
bool limitaddressspace(long bytes) {
    const rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

// The child does all the work under the limits and reports through its exit code, because a failed
// expectation there would not reach the parent. Each code from 10 to 17 marks one step.
TEST(Memory, ShortMemoryGivesASmallerTableAndTheEngineKeepsRunning) {
    Sandbox sandbox;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostEngine engine(sandbox.root);
        engine.smalltable();
        constexpr long MB = 1 << 20;
        if (!limitaddressspace(addressspacebytes() + 200 * MB))
            _exit(10);
        // The command halves until an allocation succeeds and reports what it got.
        const std::string reply = engine.command("set hashsize 2048");
        const int granted = atoi(reply.c_str() + strlen("hash size set to "));
        // 2048, 1024, 512 and 256 MB cannot fit into 200 MB of room, so the grant must be under
        // 200. Being reached by halving, it is also a power of two, which the mask tests: 128 &
        // 127 is 0.
        if (reply.rfind("hash size set to ", 0) != 0 || granted < 1 || granted >= 200 ||
            (granted & (granted - 1)))
            _exit(11);
        if (engine.command("get hashsize") != std::to_string(granted))
            _exit(12);
        // Initialisation, with even less room, does the same instead of ending the process.
        if (!limitaddressspace(addressspacebytes() - granted * MB / 2))
            _exit(13);
        // The limit now lies half a table below present use. After a grant of 128 MB, even giving
        // that table back leaves room for only 64, less than the default 2^24 entries need.
        if (engine.command("initquor") != "quor is initialized")
            _exit(14);
        int board[8][8];
        quortest::startboard(board);
        char reply2[QUOR_REPLY_SIZE] = {};
        int stop = 0;
        if (engine.getmove(board, QUOR_BLACK, 0.02, reply2, &stop, 0) != QUOR_RESULT_NONE)
            _exit(15);
        const std::string about = engine.command("about");
        const size_t at = about.find(" entries in use)");
        if (at == std::string::npos)
            _exit(16);
        // The count stands between the last "(" before the phrase and the phrase itself, so the
        // search runs backwards from there.
        const long entries = atol(about.c_str() + about.rfind('(', at) + 1);
        // MB / 8 is the number of 8-byte entries in a megabyte. For a grant of 128 the count has
        // to stay below 16777216, which shows that initialisation settled for a smaller table.
        if (entries < 4 || entries >= granted * (MB / 8))
            _exit(17);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so a crash is told apart from a failed step
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// The database initialisation moves into the database folder; the host's working directory
// comes back afterwards even when its path is longer than the engine's text of it.
TEST(Initialisation, TheWorkingDirectoryComesBackWhateverItsLength) {
    Sandbox sandbox;
    const std::string databases = sandbox.root + "/databases";
    std::filesystem::create_directory(databases);
    std::string deep = sandbox.root;
    // Each round adds 61 characters, and 60 per name stays well within the file system's limit for
    // one name.
    while (deep.size() < 700)
        deep += "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    // The working directory belongs to the whole process, so later tests would inherit a change.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const std::string &where : {sandbox.root, deep}) {
        SCOPED_TRACE(where.size());
        std::filesystem::current_path(where);
        HostEngine engine(sandbox.root);
        // The path must be set before initquor, or initialisation has no database folder to move
        // into.
        engine.command("set dbpath " + databases);
        initialised(engine);
        // current_path reports the directory with symbolic links resolved, so the sandbox root
        // must be such a path for this to match.
        EXPECT_EQ(std::filesystem::current_path().string(), where);
    }
    std::filesystem::current_path(before);
}
