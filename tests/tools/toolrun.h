// The quor tool run as a user runs it, for the tests that drive the real executable: each test
// gets its own folder, which is also its home and its configuration and data folders, so no
// settings, log or game file of the person running the tests is read or written.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quor::tools::testing {

inline const std::string TOOL = QUOR_BINARY_DIR "/tools/quor";
inline const std::string ENGINE = QUOR_BINARY_DIR "/src/libquor.so";

struct ToolRun {
    int status; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

inline std::string shellword(const std::string &word) {
    std::ostringstream q;
    q << '\'';
    for (const char c : word) {
        if (c == '\'')
            q << "'\\''";
        else
            q << c;
    }
    q << '\'';
    return q.str();
}

inline std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quor-tool-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::system(("rm -rf " + shellword(dir)).c_str()); }

    // The shell line that runs the tool in the test's folder with its private environment.
    std::string commandline(const std::vector<std::string> &args) const {
        std::ostringstream command;
        command << "cd " << shellword(dir) << " && HOME=" << shellword(dir) << " XDG_CONFIG_HOME=" << shellword(dir)
                << " XDG_DATA_HOME=" << shellword(dir + "/data") << " exec " << shellword(TOOL);
        for (const std::string &a : args)
            command << " " << shellword(a);
        return command.str();
    }

    ToolRun run(const std::vector<std::string> &args, const std::string &input = "") {
        std::ofstream(dir + "/stdin") << input;
        const std::string command = "(" + commandline(args) + ") <" + shellword(dir + "/stdin") + " >" +
                                    shellword(dir + "/stdout") + " 2>" + shellword(dir + "/stderr");
        const int raw = std::system(command.c_str());
        return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir + "/stdout"), slurp(dir + "/stderr")};
    }

    // Starts the tool, sends it SIGINT after delay seconds and waits for it; seconds is how
    // long it took to end after the signal.
    ToolRun interrupt(const std::vector<std::string> &args, const std::string &input, double delay,
                      double &seconds) {
        std::ofstream(dir + "/stdin") << input;
        const std::string command = commandline(args) + " <" + shellword(dir + "/stdin") + " >" +
                                    shellword(dir + "/stdout") + " 2>" + shellword(dir + "/stderr");
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delay * 1e6));
        kill(child, SIGINT);
        const auto sent = std::chrono::steady_clock::now();
        int raw = 0;
        waitpid(child, &raw, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), slurp(dir + "/stdout"),
                       slurp(dir + "/stderr")};
    }

    std::string dir;
};

} // namespace quor::tools::testing
