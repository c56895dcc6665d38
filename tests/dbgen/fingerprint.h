// File fingerprints (64-bit FNV-1a) of the sets the generator has always written: a generator
// change that alters a byte of them shows here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quortest {

inline uint64_t fingerprint(const std::string &path, uint64_t &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    bytes = 0;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), f)) > 0; bytes += got)
        for (size_t i = 0; i < got; i++)
            h = (h ^ buffer[i]) * 0x100000001b3ull;
    fclose(f);
    return h;
}

struct KnownFile {
    const char *name;
    uint64_t bytes;
    uint64_t fnv;
};

// Recorded from the whole-material generator the engine shipped with.
inline constexpr KnownFile KNOWN_FILES[] = {
    {"db2.idx", 2050, 0x8b867e5bd627ea23ull},      {"db2.cpr", 523, 0x7c85a0f15d540753ull},
    {"db3.idx", 6145, 0xc177e2bcc1c69125ull},      {"db3.cpr", 8084, 0xf160fcc88becaf35ull},
    {"db4.idx", 15468, 0x7c1c9a313ca9028eull},     {"db4.cpr", 394873, 0xc7c373955390cd6cull},
    {"db5.idx", 63297, 0x2b675e6ed139c1ccull},     {"db5.cpr", 7169758, 0xd718485241a159a7ull},
    {"db6.idx", 918333, 0x621b072389e14251ull},    {"db6.cpr", 121844020, 0xb155ec25e7c99c26ull},
};

// Checks the known files of the sets from..to in folder.
inline void expectknownfiles(const std::string &folder, int from, int to) {
    for (const KnownFile &k : KNOWN_FILES) {
        const int pieces = k.name[2] - '0';
        if (pieces < from || pieces > to)
            continue;
        uint64_t bytes = 0;
        const uint64_t h = fingerprint(folder + "/" + k.name, bytes);
        EXPECT_EQ(bytes, k.bytes) << k.name;
        EXPECT_EQ(h, k.fnv) << k.name;
    }
}

} // namespace quortest
