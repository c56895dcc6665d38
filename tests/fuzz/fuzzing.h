// What every fuzz target shares: buffers with a poisoned region behind them, a private home
// for the engine's files, the rules as the reference generator knows them, and a check that
// stops the run with a message when a property fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "board/reference.h"
#include "interface/sandbox.h"
#include "quor.h"

namespace quorfuzz {

// A failed property is a finding: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            fprintf(stderr, "" __VA_ARGS__);                                                                 \
            fputc('\n', stderr);                                                                             \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)

// size usable bytes followed by a poisoned guard: a write or read past the end is reported
// by the address sanitizer at the faulting instruction, not found later by a checksum.
template <typename T> struct Guarded {
    static constexpr size_t GUARD_BYTES = 4096;
    unsigned char *block;
    size_t count;

    explicit Guarded(size_t n) : count(n) {
        block = static_cast<unsigned char *>(malloc(n * sizeof(T) + GUARD_BYTES));
        memset(block, 0x5a, n * sizeof(T) + GUARD_BYTES);
        ASAN_POISON_MEMORY_REGION(block + n * sizeof(T), GUARD_BYTES);
    }
    ~Guarded() {
        ASAN_UNPOISON_MEMORY_REGION(block + count * sizeof(T), GUARD_BYTES);
        free(block);
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    T *data() { return reinterpret_cast<T *>(block); }
};

// The host's reply buffer: exactly the size the engine promises to stay within.
constexpr size_t REPLY_BYTES = 1024;

// A reply holds one terminated text inside its 1024 bytes.
inline bool terminated(const char *text, size_t size) {
    return memchr(text, 0, size) != nullptr;
}

// The engine's files (settings, log, scratch files) go to a private home, made once per
// process. The working directory stays: libFuzzer names its corpus folders relative to it.
inline quortest::Sandbox &sandbox() {
    static quortest::Sandbox home;
    return home;
}

// An engine without databases: its database folder is an empty folder of the home.
inline std::string nodatabases() {
    const std::string folder = sandbox().root + "/no-databases";
    std::filesystem::create_directories(folder);
    return "set dbpath " + folder;
}

// The engine as the targets that call it start it: its files in the private home, no
// databases, a 1 MB table, then the target's own commands.
inline void startengine(std::initializer_list<const char *> commands = {}) {
    sandbox();
    char reply[REPLY_BYTES];
    enginecommand(nodatabases().c_str(), reply);
    enginecommand("set hashsize 1", reply);
    for (const char *command : commands)
        enginecommand(command, reply);
}

inline void writefile(const std::string &path, const void *data, size_t size) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

// The legal moves by the reference generator: the captures when there are any, else steps.
inline std::vector<quor::Move> legalmoves(const quor::Position &position) {
    std::vector<quor::Move> moves;
    for (const auto &entry : quor::reference::captures(position))
        moves.push_back(entry.move);
    if (moves.empty())
        moves = quor::reference::steps(position);
    return moves;
}

inline bool samepieces(const quor::Position &a, const quor::Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

// The position after one of the legal moves, or the same position when there is none.
inline bool legalsuccessor(const quor::Position &before, const quor::Position &after) {
    const std::vector<quor::Move> moves = legalmoves(before);
    if (moves.empty())
        return samepieces(before, after);
    for (const quor::Move &m : moves) {
        quor::Position next = before;
        quor::makemove(next, m);
        if (samepieces(next, after))
            return true;
    }
    return false;
}

} // namespace quorfuzz
