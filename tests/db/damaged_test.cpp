// Damaged files: random edits of a generated set's index and data files never make the reader
// crash, read outside its arrays (the sanitizer builds watch that) or answer outside its codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "dbfixture.h"

namespace quor {
namespace {

using quortest::ScratchFolder;

std::string readfile(const std::string &path) {
    std::string bytes;
    FILE *file = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (file == nullptr)
        return bytes;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

void writefile(const std::string &path, const std::string &bytes) {
    // Opening truncates, so a shortened file keeps no tail from the previous trial.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// One random edit: a character the index format uses put somewhere, a piece cut out, or the
// file cut short.
void damage(std::string &bytes, std::mt19937 &random) {
    static const char alphabet[] = "0123456789,/:+-=bwx BASE\n";
    // An earlier edit may have cut the file to nothing, and the modulo below needs a nonzero size.
    if (bytes.empty())
        return;
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
    case 0:
    case 1:
        // The size less one keeps the string's terminating zero out of the draw.
        bytes[at] = alphabet[random() % (sizeof alphabet - 1)];
        break;
    case 2:
        // Near the end, erase stops at the last byte; a drawn length of 0 changes nothing.
        bytes.erase(at, random() % 64);
        break;
    default:
        bytes.resize(at);
        break;
    }
}

TEST(DamagedFiles, LookupsStayWithinTheirCodes) {
    ScratchFolder copy;
    const std::string &folder = quortest::generatedset();
    const char *names[] = {"db2.idx", "db3.idx", "db4.idx", "db2.cpr", "db3.cpr", "db4.cpr"};
    std::string original[6];
    for (int i = 0; i < 6; i++)
        original[i] = readfile(folder + "/" + names[i]);
    constexpr int TRIALS = 40;
    constexpr int LOOKUPS = 3000;
    for (int trial = 0; trial < TRIALS; trial++) {
        // Seeding with the trial number makes the trial printed by a failed assertion repeatable.
        std::mt19937 random(static_cast<uint32_t>(trial));
        for (int i = 0; i < 6; i++) {
            // Each trial starts again from the intact bytes, so damage does not build up; about
            // one file in three gets one to four edits.
            std::string bytes = original[i];
            if (random() % 3 == 0)
                for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; edits--)
                    damage(bytes, random);
            writefile(copy.file(names[i]), bytes);
        }
        // The set must be taken whole or refused whole: a count such as 3 fails the test.
        const int pieces = quortest::startdatabases(copy.path);
        ASSERT_TRUE(pieces == 0 || pieces == 4) << trial;
        for (int n = 0; n < LOOKUPS; n++) {
            const SliceKey k = slicekey(static_cast<int>(random() % SLICE_COUNT));
            const int black = k.bm + k.bk, white = k.wm + k.wk;
            const uint32_t size = slicesize(k);
            Position p;
            // Three against one passes, four against none does not. The size test comes before the
            // modulo, so an empty slice never divides by zero.
            if (black + white < 2 || black + white > 4 || black > 3 || white > 3 || size == 0 ||
                !dbposition(k, static_cast<uint32_t>(random() % size), p))
                continue;
            const int cache_only = static_cast<int>(random() % 2);
            const int result = dblookup(p, cache_only, countmaterial(p));
            ASSERT_TRUE(result >= DB_NOT_COVERED && result <= DB_UNAVAILABLE) << trial;
            // Only a cache-only lookup may answer that the value is unavailable.
            if (cache_only == 0) {
                ASSERT_NE(result, DB_UNAVAILABLE) << trial;
            }
        }
    }
}

} // namespace
} // namespace quor
