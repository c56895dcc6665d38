// Replacing a file in one step: the new content in place of the old, and a failed replacement
// that leaves the old file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path &path) {
    std::string text;
    FILE *file = fopen(path.string().c_str(), "rb");
    if (file == nullptr)
        return "(missing)";
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

void write(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReplaceFile, NewContentInPlaceOfTheOld) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("quor-replace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "book.bin";
    const fs::path partial = folder / "book.bin.partial";

    // Into an empty place, then over an existing file (which the C library's rename refuses
    // to do on Windows).
    write(partial, "first");
    ASSERT_TRUE(quor::replacefile(partial.string().c_str(), target.string().c_str()));
    EXPECT_EQ(contents(target), "first");
    EXPECT_FALSE(fs::exists(partial));
    write(partial, "second, longer");
    ASSERT_TRUE(quor::replacefile(partial.string().c_str(), target.string().c_str()));
    EXPECT_EQ(contents(target), "second, longer");
    EXPECT_FALSE(fs::exists(partial));

    // Nothing written: the old file stays.
    EXPECT_FALSE(quor::replacefile((folder / "missing").string().c_str(), target.string().c_str()));
    EXPECT_EQ(contents(target), "second, longer");

    // A file name without a folder part replaces in the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    write("plain.partial", "plain");
    EXPECT_TRUE(quor::replacefile("plain.partial", "plain"));
    EXPECT_EQ(contents("plain"), "plain");
    fs::current_path(previous);
    fs::remove_all(folder);
}

} // namespace
