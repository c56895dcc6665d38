// Small helpers shared by the book tests: temporary folders, files of raw bytes, and a log
// whose text can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "book/book.h"

namespace quor::testing {

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/quor-book-test-XXXXXX";
        char *made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path_;
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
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
