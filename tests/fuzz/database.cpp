// The endgame database files. An input is one of the four files of the two- and three-piece
// set (its first byte chooses which); the other three are the generated set's own, from this
// target's seeds. Every lookup answers with one of its codes, a reading lookup never says
// "not in memory", and a cache-only lookup agrees with a reading one whenever it answers.
// (Damaged files may give wrong results within those codes: the files carry no checksums.)
#include <filesystem>
#include <random>

#include "db/database.h"
#include "fuzzing.h"

namespace {

constexpr const char *FILES[] = {"db2.idx", "db3.idx", "db2.cpr", "db3.cpr"};
constexpr int FILE_COUNT = 4;
constexpr int LOOKUPS = 400;
constexpr int PIECES_MAX = 4; // one more than the set covers: those are not covered

std::string original[FILE_COUNT];

// The seed of each file is its selector byte followed by the generated file.
void loadoriginals() {
    for (int f = 0; f < FILE_COUNT; f++) {
        const std::string seed = quortest::readfile(std::string(QUOR_FUZZ_DIR) + "/corpus/database/" + FILES[f]);
        if (seed.size() < 2)
            abort();
        original[f] = seed.substr(1);
    }
}

quor::Position randomposition(std::mt19937 &random) {
    quor::Position p{0, 0, 0, 0, random() % 2 ? quor::BLACK : quor::WHITE};
    const int pieces = 2 + static_cast<int>(random() % (PIECES_MAX - 1));
    uint32_t *boards[4] = {&p.bm, &p.bk, &p.wm, &p.wk};
    const uint32_t forbidden[4] = {quor::BLACK_CROWN_ROW, 0, quor::WHITE_CROWN_ROW, 0};
    for (int i = 0; i < pieces;) {
        // The first piece is black and the second white, so both sides have one.
        const int kind = i == 0 ? static_cast<int>(random() % 2) : i == 1 ? 2 + static_cast<int>(random() % 2)
                                                                          : static_cast<int>(random() % 4);
        const uint32_t bit = 1u << (random() % 32);
        if ((bit & (p.bm | p.bk | p.wm | p.wk | forbidden[kind])) != 0)
            continue;
        *boards[kind] |= bit;
        i++;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::sandbox();
    loadoriginals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return -1;
    const std::string folder = quorfuzz::sandbox().root + "/databases";
    std::filesystem::create_directories(folder);
    const int chosen = data[0] % FILE_COUNT;
    const bool intact = original[chosen].size() == size - 1 && memcmp(original[chosen].data(), data + 1, size - 1) == 0;
    for (int f = 0; f < FILE_COUNT; f++) {
        const std::string path = folder + "/" + FILES[f];
        if (f == chosen)
            quorfuzz::writefile(path, data + 1, size - 1);
        else
            quorfuzz::writefile(path, original[f].data(), original[f].size());
    }
    const std::filesystem::path here = std::filesystem::current_path();
    quorfuzz::Guarded<char> status(quorfuzz::REPLY_BYTES);
    status.data()[0] = 0;
    const int pieces = quor::dbinit(folder.c_str(), 0, status.data(), nullptr);
    std::filesystem::current_path(here);
    FUZZ_CHECK(pieces == 0 || pieces == 4, "database pieces %d", pieces);
    FUZZ_CHECK(quorfuzz::terminated(status.data(), quorfuzz::REPLY_BYTES), "status not terminated");

    std::mt19937 random(static_cast<uint32_t>(size * 2654435761u) ^ data[size - 1] ^ (data[size / 2] << 8));
    for (int n = 0; n < LOOKUPS; n++) {
        const quor::Position p = randomposition(random);
        const quor::MaterialCount counts = quor::countmaterial(p);
        const int cached = quor::dblookup(p, 1, counts);
        const int read = quor::dblookup(p, 0, counts);
        const int again = quor::dblookup(p, 1, counts);
        FUZZ_CHECK(read >= quor::DB_NOT_COVERED && read <= quor::DB_DRAW, "reading lookup %d", read);
        FUZZ_CHECK(cached == read || cached == quor::DB_UNAVAILABLE, "cache-only %d, reading %d", cached, read);
        FUZZ_CHECK(again == read || again == quor::DB_UNAVAILABLE, "cache-only %d after reading %d", again, read);
        // A damaged index may claim slices of any size, and damaged data may say anything;
        // only the set as it was generated is sure to cover nothing beyond three pieces.
        if (intact && quor::popcount(p.bm | p.bk | p.wm | p.wk) > 3)
            FUZZ_CHECK(read == quor::DB_NOT_COVERED, "result %d where no database covers bm %08x bk %08x wm %08x wk %08x side %d (%d pieces loaded)",
                       read, p.bm, p.bk, p.wm, p.wk, p.side, pieces);
    }
    quor::dbrelease();
    return 0;
}
