// The database sets of the long tests, built once in the build folder and kept between runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "dbgen/dbgen.h"

namespace quor::dbsets {

// Kept between runs: a later run reads the sets back instead of computing them again.
inline std::string setfolder() {
    const std::string folder = std::string(QUOR_BINARY_DIR) + "/dbsets";
    std::filesystem::create_directories(folder);
    return folder;
}

inline int threads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

inline void buildsets(int last) {
    const std::string folder = setfolder();
    DbGenOptions options{folder.c_str(), last, 0, threads(), nullptr};
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    char error[256];
    ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << error;
    for (int n = DBGEN_FIRST_PIECES; n <= last; n++)
        EXPECT_EQ(report[n].positions, report[n].wins + report[n].draws + report[n].losses) << n;
}

inline bool setcomplete(int last) {
    const std::string folder = setfolder();
    for (int n = DBGEN_FIRST_PIECES; n <= last; n++)
        for (const char *ext : {".idx", ".cpr"})
            if (!std::filesystem::exists(folder + "/db" + std::to_string(n) + ext))
                return false;
    return true;
}

} // namespace quor::dbsets
