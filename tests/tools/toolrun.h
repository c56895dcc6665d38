// The quor tool run as a user runs it, for the tests that drive the real executable: each test
// gets its own folder, which is also its home and its configuration and data folders (and on
// Windows its own registry key for the settings), so no settings, log or game file of the
// person running the tests is read or written.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "system/commandline_windows.h"
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quor::tools::testing {

#ifdef _WIN32
inline const std::string TOOL = QUOR_BINARY_DIR "/tools/quor.exe";
inline const std::string ENGINE = QUOR_BINARY_DIR "/src/quor.dll";
inline const std::string LIBRARY_SUFFIX = ".dll";
#else
inline const std::string TOOL = QUOR_BINARY_DIR "/tools/quor";
inline const std::string ENGINE = QUOR_BINARY_DIR "/src/libquor.so";
inline const std::string LIBRARY_SUFFIX = ".so";
#endif

// Wine hands a program Ctrl-C only as a signal from outside (a console control event sent by
// another Windows program never arrives), so the interrupt tests run where signals do.
#ifdef _WIN32
#define SKIP_WITHOUT_INTERRUPTS() GTEST_SKIP() << "no console control events under wine"
#else
#define SKIP_WITHOUT_INTERRUPTS()
#endif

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

// Text mode: a Windows program's line ends read as '\n', as everywhere else.
inline std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A new folder named prefix and a random part: in the temporary folder, or on Windows in the
// build tree. The build's paths are written without a drive (wine runs the build from its
// Unix folders), so the tool must run on the build's drive to find them.
inline std::string scratchfolder(const std::string &prefix) {
#ifdef _WIN32
    const std::filesystem::path base = std::filesystem::absolute(QUOR_BINARY_DIR "/Testing/scratch");
    std::filesystem::create_directories(base);
#else
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
    std::random_device entropy;
    for (;;) {
        std::string name = prefix;
        name += std::to_string(entropy());
        name += std::to_string(entropy());
        const std::filesystem::path folder = base / name;
        std::error_code failed;
        if (std::filesystem::create_directory(folder, failed))
            return folder.string();
    }
}

#ifndef _WIN32
// A wait status as a shell reports it: the exit status, or 128 + the signal that ended the
// process, so that a failing test names the signal.
inline int exitstatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }
#endif

class Tool : public ::testing::Test {
protected:
    // A loaded machine can fail to start a process at all (for want of memory or processes);
    // that says nothing of the tool, so the start is tried again before the test sees it.
    static constexpr int START_ATTEMPTS = 5;
    static constexpr int START_RETRY_MS = 200;
    void SetUp() override { dir = scratchfolder("quor-tool-test-"); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
#ifdef _WIN32
        RegDeleteTreeA(HKEY_CURRENT_USER, settingsroot().c_str());
#endif
    }

    // Runs the tool in the test's folder with its private environment, standard input from
    // the file input_file, standard output and error into the test's stdout and stderr.
    int runtool(const std::vector<std::string> &args, const std::string &input_file) {
        const std::string out = dir + "/stdout";
        const std::string err = dir + "/stderr";
#ifdef _WIN32
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE in = CreateFileA(input_file.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING, 0, nullptr);
        HANDLE o = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
        HANDLE e = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
        std::vector<std::string> words{TOOL};
        words.insert(words.end(), args.begin(), args.end());
        std::string line = commandline(words);
        std::string block;
        char *strings = GetEnvironmentStringsA();
        for (const char *s = strings; *s != 0; s += strlen(s) + 1)
            block.append(s).push_back(0);
        FreeEnvironmentStringsA(strings);
        for (const std::string &variable : {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_DATA_HOME=" + dir + "/data",
                                            "QUOR_SETTINGS_ROOT=" + settingsroot()})
            block.append(variable).push_back(0);
        block.push_back(0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = o;
        startup.hStdError = e;
        PROCESS_INFORMATION process{};
        BOOL started = FALSE;
        DWORD error = 0;
        for (int attempt = 0; attempt < START_ATTEMPTS && !started; attempt++) {
            if (attempt > 0)
                Sleep(START_RETRY_MS);
            started = CreateProcessA(TOOL.c_str(), line.data(), nullptr, nullptr, TRUE, 0, block.data(), dir.c_str(),
                                     &startup, &process);
            error = started ? 0 : GetLastError();
        }
        CloseHandle(in);
        CloseHandle(o);
        CloseHandle(e);
        if (!started) {
            ADD_FAILURE() << "could not start the tool: Windows error " << error;
            return -1;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return static_cast<int>(code);
#else
        std::ostringstream command;
        command << "(" << commandline(args) << ") <" << shellword(input_file) << " >" << shellword(out) << " 2>"
                << shellword(err);
        int raw = -1;
        for (int attempt = 0; attempt < START_ATTEMPTS && raw == -1; attempt++) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(START_RETRY_MS));
            raw = std::system(command.str().c_str());
        }
        if (raw == -1) {
            ADD_FAILURE() << "could not start the shell for the tool: " << std::strerror(errno);
            return -1;
        }
        return exitstatus(raw);
#endif
    }

    ToolRun run(const std::vector<std::string> &args, const std::string &input = "") {
        std::ofstream(dir + "/stdin") << input;
        const int status = runtool(args, dir + "/stdin");
        return ToolRun{status, slurp(dir + "/stdout"), slurp(dir + "/stderr")};
    }

#ifdef _WIN32
    // The key that stands in for the user's registry key in the tool's runs.
    std::string settingsroot() const {
        return "Software\\Quor Tests\\" + std::filesystem::path(dir).filename().string();
    }

    // The engine's stored settings as text, one value a line; empty when it has none.
    std::string storedsettings() const {
        const std::string key = settingsroot() + "\\Software\\Veltmark\\Quor";
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return "";
        std::string text;
        for (DWORD i = 0;; i++) {
            char name[256];
            DWORD name_size = sizeof name;
            BYTE data[2048];
            DWORD data_size = sizeof data;
            DWORD type = 0;
            if (RegEnumValueA(handle, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS)
                break;
            text += std::string(name) + "=" + std::to_string(type) + ":" +
                    std::string(reinterpret_cast<const char *>(data), data_size) + "\n";
        }
        RegCloseKey(handle);
        return text;
    }
#else
    std::string storedsettings() const { return slurp(dir + "/Veltmark/Quor/settings"); }

    // The shell line that runs the tool in the test's folder with its private environment.
    std::string commandline(const std::vector<std::string> &args) const {
        std::ostringstream command;
        command << "cd " << shellword(dir) << " && HOME=" << shellword(dir) << " XDG_CONFIG_HOME=" << shellword(dir)
                << " XDG_DATA_HOME=" << shellword(dir + "/data") << " exec " << shellword(TOOL);
        for (const std::string &a : args)
            command << " " << shellword(a);
        return command.str();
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
        return ToolRun{exitstatus(raw), slurp(dir + "/stdout"), slurp(dir + "/stderr")};
    }
#endif

    std::string dir;
};

} // namespace quor::tools::testing
