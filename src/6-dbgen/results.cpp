// The results files and the store that answers from them.
#include "dbgen/results.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "db/database.h"
#include "platform/platform.h"

namespace quor::dbgen {

namespace {

// Stores packed results on disk and answers position lookups from those held in memory. A file is
// a fixed header followed by the packed bytes, and it is accepted only if its length and its whole
// header match the material and entry count asked for. The store keeps one slot per material
// number, and a lookup tries the position's own orientation first, then its colour-exchanged twin.
constexpr char MAGIC[8] = {'q', 'u', 'o', 'r', 'r', 'e', 's', '1'};

struct Header {
    char magic[8];
    uint8_t counts[4];
    uint8_t spare[4];
    uint64_t size;
};
// The fields add up to 24 with no padding, so comparing headers as raw bytes is well defined.
static_assert(sizeof(Header) == 24);

Header headerof(const MaterialCount &c, uint64_t size) {
    // Zeroed so that the spare bytes compare equal too.
    Header h{};
    memcpy(h.magic, MAGIC, sizeof MAGIC);
    const int counts[4] = {c.bm, c.bk, c.wm, c.wk};
    for (int i = 0; i < 4; i++)
        h.counts[i] = static_cast<uint8_t>(counts[i]);
    h.size = size;
    return h;
}

// On success the file is left at the first result byte, where loadresults goes on reading.
bool readheader(FILE *f, const MaterialCount &c, uint64_t size) {
    Header h{}, want = headerof(c, size);
    return fread(&h, sizeof h, 1, f) == 1 && memcmp(&h, &want, sizeof h) == 0;
}

} // namespace

// Each count is one digit, so two black men, a black king and a white man give m2110.res.
std::string resultspath(const std::string &work, const MaterialCount &c) {
    char name[32];
    snprintf(name, sizeof name, "m%i%i%i%i.res", c.bm, c.bk, c.wm, c.wk);
    return (std::filesystem::path(work) / name).string();
}

bool saveresults(const std::string &path, const MaterialCount &c, const PackedResults &results,
                 std::string &error) {
    // Written under another name and put in place in one step, flushed to disk first, so a
    // results file is either whole or absent, even after a crash of the machine.
    const std::string temp = path + ".part";
    FILE *f = fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + temp;
        return false;
    }
    const Header h = headerof(c, results.size);
    bool ok = fwrite(&h, sizeof h, 1, f) == 1 &&
              fwrite(results.bytes.data(), 1, results.bytes.size(), f) == results.bytes.size();
    // Closing comes first so that the file is closed even after a failed write, and an error in
    // the last buffered bytes still counts.
    ok = fclose(f) == 0 && ok;
    if (!ok || !replacefile(temp.c_str(), path.c_str())) {
        error = "cannot write " + path;
        remove(temp.c_str());
        return false;
    }
    return true;
}

bool resultsexist(const std::string &path, const MaterialCount &c, uint64_t size) {
    std::error_code failure;
    const uint64_t bytes = std::filesystem::file_size(path, failure);
    // Part of a byte counts as a whole one: 10 entries need 3 bytes, so the file must have 27.
    if (failure || bytes != sizeof(Header) + (size + RESULTS_PER_BYTE - 1) / RESULTS_PER_BYTE)
        return false;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    const bool ok = readheader(f, c, size);
    fclose(f);
    return ok;
}

// The array is sized only once the file has been checked. If a later read fails it may be partly
// filled, so use it only on true.
bool loadresults(const std::string &path, const MaterialCount &c, uint64_t size, PackedResults &results) {
    if (!resultsexist(path, c, size))
        return false;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    results.assign(size);
    const bool ok = readheader(f, c, size) &&
                    fread(results.bytes.data(), 1, results.bytes.size(), f) == results.bytes.size();
    fclose(f);
    return ok;
}

uint8_t ResultStore::value(const Position &position) const {
    const MaterialCount c = countmaterial(position);
    const int black = c.bm + c.bk, white = c.wm + c.wk;
    // The side to move is tested first, so an empty board is a loss.
    if ((position.side == BLACK ? black : white) == 0)
        return DB_LOSS;
    if ((position.side == BLACK ? white : black) == 0)
        return DB_WIN;
    // Must come before materialid, which counts in base 5: five black kings would be numbered like
    // one black man.
    if (black > DB_MAX_COUNT || white > DB_MAX_COUNT)
        return NO_RESULT;
    if (const Entry *e = held[materialid(c)].get())
        return e->results.get(entryof(e->layout, position));
    // The colour-exchanged twin: the same player is to move, so the result stands as it is.
    const Position twin{rev32(position.wm), rev32(position.wk), rev32(position.bm), rev32(position.bk),
                        position.side ^ SIDE_FLIP};
    if (const Entry *e = held[materialid(c.wm, c.wk, c.bm, c.bk)].get())
        return e->results.get(entryof(e->layout, twin));
    return NO_RESULT;
}

// Replaces any entry already held, which ends pointers to it. The new one has a layout but no
// result bytes, so size its results before looking anything up.
ResultStore::Entry &ResultStore::add(const MaterialCount &c) {
    std::unique_ptr<Entry> &e = held[materialid(c)];
    e = std::make_unique<Entry>();
    e->layout = layout(c);
    return *e;
}

void ResultStore::keeponly(const std::vector<MaterialCount> &keep) {
    bool wanted[MATERIAL_COUNT] = {};
    for (const MaterialCount &c : keep)
        wanted[materialid(c)] = true;
    for (int id = 0; id < MATERIAL_COUNT; id++)
        if (!wanted[id])
            held[id].reset();
}

// Counts the packed results only, not the layouts.
uint64_t ResultStore::bytes() const {
    uint64_t total = 0;
    for (const auto &e : held)
        if (e)
            total += e->results.bytes.size();
    return total;
}

} // namespace quor::dbgen
