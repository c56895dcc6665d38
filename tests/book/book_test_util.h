// Small helpers shared by the book tests: temporary folders, files of raw bytes, and a log
// whose text can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "book/book.h"
#include "platform/platform.h"

namespace quor::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end. std::filesystem keeps it the same on every platform.
class TempDir {
  public:
    TempDir() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < MAKE_ATTEMPTS && path_.empty(); attempt++) {
            const std::filesystem::path candidate = base / ("quor-book-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path_ = candidate.string();
        }
        EXPECT_FALSE(path_.empty()) << "no scratch folder under " << base.string();
    }
    ~TempDir() {
        if (path_.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error)
            ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // name may hold '/' between folders; every platform's file functions take it.
    std::string file(const std::string &name) const { return path_ + PATH_SEPARATOR + name; }

  private:
    static constexpr int MAKE_ATTEMPTS = 16;
    std::string path_;
};

inline void writebytes(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

inline std::string readbytes(const std::string &path) {
    std::string bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

inline void appendword(std::string &bytes, uint32_t word) {
    for (int k = 0; k < 4; k++)
        bytes.push_back(static_cast<char>((word >> (8 * k)) & 0xFF));
}

// A book file whose slots begin at the count text's last character, as the reader expects:
// slot 0's lowest byte must be that character.
inline std::string bookbytes(const std::string &count_text, const std::vector<BookEntry> &slots) {
    std::string bytes = count_text.substr(0, count_text.size() - 1);
    for (const BookEntry &slot : slots) {
        appendword(bytes, slot.lock);
        appendword(bytes, slot.info);
    }
    EXPECT_EQ(static_cast<unsigned char>(bytes[count_text.size() - 1]),
              static_cast<unsigned char>(count_text.back()));
    return bytes;
}

// A log backed by a temporary file.
class CapturedLog {
  public:
    CapturedLog() : log_{tmpfile()} { EXPECT_NE(log_.file, nullptr); }
    ~CapturedLog() {
        if (log_.file != nullptr)
            fclose(log_.file);
    }
    EngineLog *get() { return &log_; }
    std::string text() {
        std::string all;
        fflush(log_.file);
        rewind(log_.file);
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, log_.file)) > 0)
            all.append(buffer, got);
        fseek(log_.file, 0, SEEK_END);
        return all;
    }

  private:
    EngineLog log_;
};

// Frees the book at the end of a test.
struct BookHolder {
    OpeningBook book;
    ~BookHolder() { freebook(book); }
};

} // namespace quor::testing
