// The file pair of one set: the slices in stored orientation, in slice order, each either one
// index line with its single result or a stream of block codes with its block starts.
#include "dbgen/setwriter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace quor::dbgen {

namespace {

constexpr int LONGEST_RUN = 10000;
constexpr int FOUR_CODE_SPAN = 4;
constexpr uint32_t POWERS[FOUR_CODE_SPAN] = {1, 3, 9, 27};
constexpr uint8_t NO_POSITION = 4;
constexpr const char *PART_SUFFIX = ".part";

bool inset(const SliceKey &k, int side_limit) {
    return k.bm + k.bk <= side_limit && k.wm + k.wk <= side_limit && iscanonical(k) && slicesize(k) > 0;
}

// The temporary files an earlier build of path left when it was killed: the name, ".part" and
// the stamp's digits, and nothing else of that name. One that another build is still writing
// holds itself and stays.
void removestaleparts(const std::string &path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + PART_SUFFIX;
    std::error_code failure;
    std::filesystem::directory_iterator entries(target.parent_path().empty() ? "." : target.parent_path(), failure);
    for (; !failure && entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
        const std::string name = entries->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            removeunheld(entries->path().string().c_str());
    }
}

} // namespace

int setfile(int pieces, const MaterialCount &c) {
    if (pieces >= PLAIN_SET_FIRST && pieces <= PLAIN_SET_LAST)
        return pieces - PLAIN_SET_FIRST;
    if (pieces != PLAIN_SET_LAST + 1)
        return -1;
    // The reader names the eight-piece files; find the one of this material by its name.
    char want[32], name[64];
    snprintf(want, sizeof want, "%s8_%i%i%i%i.idx", DB_PREFIX, c.bm, c.bk, c.wm, c.wk);
    for (int f = EIGHT_PIECE_FIRST_FILE; f < CANDIDATE_FILES; f++)
        if (dbfilename(name, sizeof name, "", f, "idx") && strcmp(name, want) == 0)
            return f;
    return -1;
}

bool SetWriter::open(const std::string &folder, int file_number, int largest_set, std::string &error) {
    limits = dbsizes(largest_set, 0);
    char path[DB_PATH_SIZE];
    if (!dbfilename(path, sizeof path, folder.c_str(), file_number, "idx")) {
        error = "folder name too long";
        return false;
    }
    idx_path = path;
    dbfilename(path, sizeof path, folder.c_str(), file_number, "cpr");
    cpr_path = path;
    // Written under temporary names, so that an interrupted build never leaves a set that
    // looks complete. A name of its own for every build keeps two builds of one folder (two
    // processes) from writing the same file.
    const uint64_t stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           std::hash<std::thread::id>()(std::this_thread::get_id());
    const std::string part = PART_SUFFIX + std::to_string(stamp);
    removestaleparts(idx_path);
    removestaleparts(cpr_path);
    idx_temp = idx_path + part;
    cpr_temp = cpr_path + part;
    // Binary on every platform: the index text keeps its plain newlines, so a set built on
    // Windows is byte for byte the set built anywhere else (the reader takes either ending).
    idx = fopen(idx_temp.c_str(), "wb");
    cpr = fopen(cpr_temp.c_str(), "wb");
    if (idx == nullptr || cpr == nullptr) {
        error = "cannot write " + idx_temp + ": " + strerror(errno);
        abandon();
        return false;
    }
    if (!holdfile(idx, idx_temp.c_str()) || !holdfile(cpr, cpr_temp.c_str())) {
        error = "another build removed or holds " + idx_temp;
        abandon();
        return false;
    }
    return true;
}

void SetWriter::flush() {
    if (fwrite(block, 1, static_cast<size_t>(used), cpr) != static_cast<size_t>(used))
        failed = true;
    number++;
    used = 0;
}

// One code whose first position is index; a full block is closed first and the index starts
// the next one.
void SetWriter::emit(unsigned char code, uint32_t index) {
    if (used == DB_BLOCK_SIZE) {
        flush();
        starts.push_back(index);
    }
    block[used++] = code;
}

// The codes of one slice; values are DB_WIN, DB_LOSS, DB_DRAW for every index.
void SetWriter::encode() {
    const uint32_t size = static_cast<uint32_t>(values.size());
    uint32_t i = 0;
    while (i < size) {
        const uint8_t v = values[i];
        uint32_t run = 1;
        while (i + run < size && values[i + run] == v && run < LONGEST_RUN)
            run++;
        if (run >= static_cast<uint32_t>(run_lengths[0])) {
            int j = RUN_LENGTH_COUNT - 1;
            while (static_cast<uint32_t>(run_lengths[j]) > run)
                j--;
            emit(static_cast<unsigned char>(FIRST_RUN_CODE + (v - 1) * RUN_LENGTH_COUNT + j), i);
            i += static_cast<uint32_t>(run_lengths[j]);
            continue;
        }
        uint32_t code = 0;
        for (int d = 0; d < FOUR_CODE_SPAN && i + d < size; d++)
            code += static_cast<uint32_t>(values[i + d] - 1) * POWERS[d];
        emit(static_cast<unsigned char>(code), i);
        i += FOUR_CODE_SPAN;
    }
}

bool SetWriter::slice(const SliceKey &k, const ResultStore::Entry &material, std::string &error) {
    const uint32_t size = slicesize(k);
    const uint64_t offset = material.layout.offsets[k.rb][k.rw][k.side];
    values.resize(size);
    uint8_t single = 0;
    bool uniform = true;
    for (uint32_t i = 0; i < size; i++) {
        const uint8_t v = material.results.get(offset + i);
        if (v == NO_RESULT) {
            values[i] = NO_POSITION;
            continue;
        }
        values[i] = v;
        totals.positions++;
        totals.wins += v == DB_WIN;
        totals.losses += v == DB_LOSS;
        totals.draws += v == DB_DRAW;
        if (single == 0)
            single = v;
        uniform = uniform && v == single;
    }
    if (single == 0)
        return true; // no index of the slice names a position
    const char side = k.side == 0 ? 'b' : 'w';
    if (uniform) {
        const char c = single == DB_WIN ? '+' : single == DB_LOSS ? '-' : '=';
        fprintf(idx, "BASE%d,%d,%d,%d,%d,%d,%c:%c\n", k.bm, k.bk, k.wm, k.wk, k.rb, k.rw, side, c);
        return true;
    }
    // Indices that name no position take the result before them, which lengthens runs.
    uint8_t last = 0;
    for (uint8_t &v : values) {
        if (v == NO_POSITION)
            v = last != 0 ? last : single;
        last = v;
    }
    if (used == DB_BLOCK_SIZE)
        flush();
    const int32_t first_block = number, start_byte = used;
    starts.clear();
    encode();
    if (static_cast<int>(starts.size()) + 1 >= blockstartlimit(limits, k)) {
        error = "slice " + std::to_string(slicenumber(k)) + " needs " + std::to_string(starts.size() + 1) +
                " blocks, more than the reader takes for one slice";
        return false;
    }
    fprintf(idx, "BASE%d,%d,%d,%d,%d,%d,%c:%d/%d", k.bm, k.bk, k.wm, k.wk, k.rb, k.rw, side, first_block,
            start_byte);
    for (uint32_t start : starts)
        fprintf(idx, " %u", start);
    fputc('\n', idx);
    return true;
}

bool SetWriter::add(const ResultStore::Entry &material, int side_limit, std::string &error) {
    const MaterialCount &c = material.layout.counts;
    for (int rb = 0; rb < DB_RANKS; rb++)
        for (int rw = 0; rw < DB_RANKS; rw++)
            for (int side = 0; side < 2; side++) {
                const SliceKey k{c.bm, c.bk, c.wm, c.wk, rb, rw, side};
                if (inset(k, side_limit) && !slice(k, material, error))
                    return false;
            }
    return true;
}

bool SetWriter::finish(std::string &error) {
    // The last block stays short: the reader takes a short read of a file's end as it comes.
    if (used > 0)
        flush();
    bool ok = !failed && !ferror(idx) && !ferror(cpr);
    totals.data_bytes = static_cast<uint64_t>(ftell(cpr));
    totals.index_bytes = static_cast<uint64_t>(ftell(idx));
    ok = (fclose(idx) == 0) && ok;
    ok = (fclose(cpr) == 0) && ok;
    idx = cpr = nullptr;
    // Each file is put in place in one step, flushed to disk first, replacing an older set's;
    // the data file goes first: a set is complete once its index file is there.
    bool placed = ok && replacefile(cpr_temp.c_str(), cpr_path.c_str());
    const std::string &refused = placed ? idx_path : cpr_path;
    placed = placed && replacefile(idx_temp.c_str(), idx_path.c_str());
    if (ok && !placed)
        error = "cannot put " + refused + " in place (system error " + std::to_string(lasterror()) + ")";
    else if (!ok)
        error = "write failed: " + cpr_temp;
    if (!placed) {
        abandon();
        return false;
    }
    idx_temp.clear();
    cpr_temp.clear();
    return true;
}

void SetWriter::abandon() {
    if (idx != nullptr)
        fclose(idx);
    if (cpr != nullptr)
        fclose(cpr);
    if (idx != nullptr || cpr != nullptr || !idx_temp.empty()) {
        remove(idx_temp.c_str());
        remove(cpr_temp.c_str());
    }
    idx = cpr = nullptr;
    idx_temp.clear();
    cpr_temp.clear();
}

} // namespace quor::dbgen
