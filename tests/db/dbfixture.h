// Shared pieces of the database tests: scratch folders, small files written by hand, and the
// 2- to 4-piece set generated once per test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "db/database.h"
#include "db/dbstate.h"
#include "dbgen/dbgen.h"
#include "platform/platform.h"

namespace quortest {

// A folder that lives as long as the object.
struct ScratchFolder {
    static constexpr int MAKE_ATTEMPTS = 16;
    std::string path;
    // A fresh name under the system's temporary folder; std::filesystem keeps it the same on
    // every platform.
    ScratchFolder() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < MAKE_ATTEMPTS && path.empty(); attempt++) {
            const std::filesystem::path candidate = base / ("quor-db-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path = candidate.string();
        }
        EXPECT_FALSE(path.empty()) << "no scratch folder under " << base.string();
    }
    ~ScratchFolder() {
        // Released first: Windows does not remove a file that is still open.
        quor::dbrelease();
        if (path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    std::string file(const std::string &name) const { return path + quor::PATH_SEPARATOR + name; }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
    }
    void writebytes(const std::string &name, const std::vector<unsigned char> &bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// dbinit on a folder without leaving the process's working directory there.
inline int startdatabases(const std::string &folder, int dbmbytes = 0, quor::EngineLog *log = nullptr) {
    const std::filesystem::path here = std::filesystem::current_path();
    char status[1024] = {};
    const int pieces = quor::dbinit(folder.c_str(), dbmbytes, status, log);
    std::filesystem::current_path(here);
    return pieces;
}

// The sets of 2 to pieces pieces generated into folder; a failure is the test's, with the
// generator's reason.
inline bool generateset(const std::string &folder, int pieces, int threads = 1) {
    quor::DbGenOptions options{folder.c_str(), pieces, 0, threads, nullptr};
    quor::DbGenReport report[quor::DBGEN_LAST_PIECES + 1];
    char error[256] = {};
    const bool built = quor::dbgenerate(options, report, error, sizeof error);
    EXPECT_TRUE(built) << error;
    return built;
}

// The 2- to 4-piece set, built on first use; it takes seconds.
inline const std::string &generatedset() {
    static ScratchFolder folder;
    static bool built = false;
    if (!built)
        built = generateset(folder.path, 4, 2);
    return folder.path;
}

inline quor::Position position(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk, int side) {
    return quor::Position{bm, bk, wm, wk, side};
}

inline uint32_t bits(std::initializer_list<int> list) {
    uint32_t x = 0;
    for (int b : list)
        x |= 1u << b;
    return x;
}

} // namespace quortest
