// Nothing is lost when a process dies: the database generator and the book builder killed
// with SIGKILL at random moments and started again end with the files an uninterrupted run
// writes, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "interface/sandbox.h"

namespace {

using quortest::readfile;
using quortest::Sandbox;

const std::string TOOL = QUOR_BINARY_DIR "/tools/quor";

// Starts the tool in folder with its output thrown away; returns its process id.
pid_t start(const std::string &folder, const std::vector<std::string> &args) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(TOOL.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(TOOL.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or 128 + the signal that ended it.
int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const std::string &folder, const std::vector<std::string> &args) {
    return finish(start(folder, args));
}

constexpr double EARLIEST_KILL = 0.02; // seconds: the tool must have started

// Runs the tool and kills it after a random part of span seconds; true when the kill came
// before it had finished by itself. On a shared machine the whole run that measured span may
// have been slowed by a load that has gone since: a run that finished before its kill gives
// its own time as the span of the next, so that later kills land inside the runs.
bool runandkill(const std::string &folder, const std::vector<std::string> &args, double &span,
                std::mt19937 &random) {
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = start(folder, args);
    std::uniform_real_distribution<double> when(EARLIEST_KILL, span);
    const auto kill_at = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(when(random)));
    // Polled, so that a run that ends first is timed.
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < kill_at)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == pid) {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        span = std::max(took, 2 * EARLIEST_KILL);
        return false;
    }
    kill(pid, SIGKILL);
    return finish(pid) == 128 + SIGKILL;
}

double seconds(const std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int KILLS = 5;

TEST(KilledAndResumed, DatabaseGeneratorWritesTheSameFiles) {
    Sandbox sandbox;
    const std::string whole = sandbox.root + "/whole", killed = sandbox.root + "/killed";
    std::filesystem::create_directories(whole);
    std::filesystem::create_directories(killed);
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(run(sandbox.root, {"dbgen", whole, "--pieces", "4", "--threads", "2"}), 0);
    double span = seconds(began);

    std::mt19937 random(20261222);
    int kills = 0;
    for (int k = 0; k < KILLS; k++)
        kills += runandkill(sandbox.root, {"dbgen", killed, "--pieces", "4", "--threads", "2"}, span, random);
    EXPECT_GT(kills, 0) << "every run finished before its kill";
    ASSERT_EQ(run(sandbox.root, {"dbgen", killed, "--pieces", "4", "--threads", "2"}), 0);
    for (const char *name : {"db2.idx", "db2.cpr", "db3.idx", "db3.cpr", "db4.idx", "db4.cpr"}) {
        const std::string expected = readfile(whole + "/" + name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(readfile(killed + "/" + name) == expected) << name << " differs";
    }
    // and what the killed runs were writing is gone.
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(killed))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST(KilledAndResumed, BookBuildWritesTheSameBook) {
    Sandbox sandbox;
    const std::vector<std::string> build = {"book", "build", "--depth", "3", "--plies", "7", "--positions", "0"};
    const auto with = [&](std::vector<std::string> args, const std::string &more) {
        args.push_back("--output");
        args.push_back(more);
        return args;
    };
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(run(sandbox.root, with(build, sandbox.root + "/whole.bin")), 0);
    double span = seconds(began);

    const std::string book = sandbox.root + "/killed.bin";
    std::mt19937 random(20261222);
    std::vector<std::string> resume = with(build, book);
    resume.push_back("--resume");
    // A journal is a build to go on with. Without one (the book finished by a run that beat
    // its kill, or a run killed before it began the journal) there is nothing to resume, and a
    // run told to resume would only fail at once: the build starts again.
    const auto next = [&] {
        if (std::filesystem::exists(book + ".journal"))
            return resume;
        std::filesystem::remove(book);
        return with(build, book);
    };
    int kills = 0;
    for (int k = 0; k < KILLS; k++)
        kills += runandkill(sandbox.root, next(), span, random);
    EXPECT_GT(kills, 0) << "every run finished before its kill";
    // The last build to its end: resumed from the journal, or started again.
    if (!std::filesystem::exists(book) || std::filesystem::exists(book + ".journal")) {
        ASSERT_EQ(run(sandbox.root, next()), 0);
    }
    const std::string expected = readfile(sandbox.root + "/whole.bin");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(readfile(book) == expected) << "the resumed book differs";
    EXPECT_FALSE(std::filesystem::exists(book + ".journal"));
}

} // namespace
