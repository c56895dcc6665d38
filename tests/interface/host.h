// A small host for the tests: loads the shared library the way a host program does and calls
// only its exported functions. Every HostEngine loads its own private copy of the file, so each
// has fresh engine-wide state, as a new process would, and two can run side by side.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "quor.h"

namespace quortest {

inline std::string librarypath() {
    return std::string(QUOR_BINARY_DIR) + "/src/libquor.so";
}

struct HostEngine {
    using Getmove = int (*)(int[8][8], int, double, char *, int *, int);
    using Enginecommand = int (*)(const char *, char *);
    using Analyze = int (*)(Position, int, int, int, double, int *);
    using Bookgen = int (*)(Position, int, int *, int *, int, int, double);
    using Dllmain = int (*)(void *, unsigned long, void *);

    void *handle = nullptr;
    Getmove getmove = nullptr;
    Enginecommand enginecommand = nullptr;
    Analyze analyze = nullptr;
    Bookgen bookgen = nullptr;
    Dllmain dllmain = nullptr;

    // folder: where the private copy is made (a sandbox folder the test removes).
    explicit HostEngine(const std::string &folder) {
        static int copies = 0;
        const std::string copy =
            folder + "/libquor-" + std::to_string(getpid()) + "-" + std::to_string(copies++) + ".so";
        std::filesystem::copy_file(librarypath(), copy, std::filesystem::copy_options::overwrite_existing);
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << "cannot load " << copy << ": " << dlerror();
            return;
        }
        getmove = reinterpret_cast<Getmove>(dlsym(handle, "getmove"));
        enginecommand = reinterpret_cast<Enginecommand>(dlsym(handle, "enginecommand"));
        analyze = reinterpret_cast<Analyze>(dlsym(handle, "analyze"));
        bookgen = reinterpret_cast<Bookgen>(dlsym(handle, "bookgen"));
        dllmain = reinterpret_cast<Dllmain>(dlsym(handle, "DllMain"));
    }
    ~HostEngine() {
        if (handle != nullptr)
            dlclose(handle);
    }
    HostEngine(const HostEngine &) = delete;
    HostEngine &operator=(const HostEngine &) = delete;

    bool loaded() const {
        return getmove != nullptr && enginecommand != nullptr && analyze != nullptr && bookgen != nullptr &&
               dllmain != nullptr;
    }

    // The reply of a command, and its result in *result.
    std::string command(const std::string &text, int *result = nullptr) {
        char reply[QUOR_REPLY_SIZE] = "(unchanged)";
        const int r = enginecommand(text.c_str(), reply);
        if (result != nullptr)
            *result = r;
        return reply;
    }

    // A small table keeps the tests light; the default is 128 MB.
    void smalltable() { command("set hashsize 1"); }
};

// The playing square of square number n (1..32).
inline int &square(int board[8][8], int n) {
    const int bit = 4 * ((n - 1) / 4) + 3 - (n - 1) % 4;
    const int row = bit / 4;
    const int column = 2 * (bit % 4) + row % 2;
    return board[column][row];
}

inline void startboard(int board[8][8]) {
    memset(board, 0, sizeof(int) * 64);
    for (int n = 1; n <= 12; n++)
        square(board, n) = QUOR_BLACK_MAN;
    for (int n = 21; n <= 32; n++)
        square(board, n) = QUOR_WHITE_MAN;
}

constexpr const char *START_POSITION = "B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12";

} // namespace quortest
