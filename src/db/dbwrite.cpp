// Writing one piece count's files: the slices in canonical orientation, in slice order, each
// either one line with its single result or a stream of block codes with its block starts.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "db/dbgensolve.h"
#include "db/dbstate.h"

namespace quor::dbgen {

namespace {

constexpr uint64_t VALUE_CHUNK = 1 << 15;
constexpr int LONGEST_RUN = 10000;
constexpr int FOUR_CODE_SPAN = 4;
constexpr uint32_t POWERS[FOUR_CODE_SPAN] = {1, 3, 9, 27};

// The data file being written: whole blocks go out as they fill.
struct BlockWriter {
    FILE *file;
    unsigned char block[DB_BLOCK_SIZE];
    int used;
    int32_t number; // of the block being filled
    bool failed;
};

void flush(BlockWriter &w) {
    if (fwrite(w.block, 1, static_cast<size_t>(w.used), w.file) != static_cast<size_t>(w.used))
        w.failed = true;
    w.number++;
    w.used = 0;
}

// One code whose first position is index; a full block is closed first and the index starts
// the next one.
void emit(BlockWriter &w, unsigned char code, uint32_t index, std::vector<uint32_t> &starts) {
    if (w.used == DB_BLOCK_SIZE) {
        flush(w);
        starts.push_back(index);
    }
    w.block[w.used++] = code;
}

// The codes of one slice; values are DB_WIN, DB_LOSS, DB_DRAW for every index.
void encodeslice(BlockWriter &w, const std::vector<uint8_t> &values, std::vector<uint32_t> &starts) {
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
            emit(w, static_cast<unsigned char>(FIRST_RUN_CODE + (v - 1) * RUN_LENGTH_COUNT + j), i, starts);
            i += static_cast<uint32_t>(run_lengths[j]);
            continue;
        }
        uint32_t code = 0;
        for (int d = 0; d < FOUR_CODE_SPAN && i + d < size; d++)
            code += static_cast<uint32_t>(values[i + d] - 1) * POWERS[d];
        emit(w, static_cast<unsigned char>(code), i, starts);
        i += FOUR_CODE_SPAN;
    }
}

bool inset(const SliceKey &k, int pieces, int side_limit) {
    const int black = k.bm + k.bk, white = k.wm + k.wk;
    return black + white == pieces && black <= side_limit && white <= side_limit && black >= 1 &&
           iscanonical(k) && slicesize(k) > 0;
}

// The results of every index of a slice, NO_POSITION where an index names no position.
bool slicevalues(const Tables &tables, const SliceKey &k, int threads, std::vector<uint8_t> &values) {
    const uint32_t size = slicesize(k);
    values.assign(size, UNKNOWN);
    std::atomic<bool> missing{false};
    parallelchunks(threads, size, VALUE_CHUNK, [&](uint64_t begin, uint64_t end) {
        for (uint64_t i = begin; i < end; i++) {
            Position p;
            values[i] = dbposition(k, static_cast<uint32_t>(i), p) ? tablevalue(tables, p) : NO_POSITION;
            if (values[i] == UNKNOWN)
                missing = true;
        }
    });
    return !missing;
}

// Adds a slice's results to the counts; returns the first result (0 when the slice names no
// position) and whether all are equal.
uint8_t countvalues(const std::vector<uint8_t> &values, DbGenReport &report, bool &uniform) {
    uint8_t single = 0;
    uniform = true;
    for (uint8_t v : values) {
        if (v == NO_POSITION)
            continue;
        report.positions++;
        report.wins += v == DB_WIN;
        report.losses += v == DB_LOSS;
        report.draws += v == DB_DRAW;
        if (single == 0)
            single = v;
        uniform = uniform && v == single;
    }
    return single;
}

void seterror(char *error, size_t size, const std::string &text) {
    snprintf(error, size, "%s", text.c_str());
}

} // namespace

bool countset(const Tables &tables, int pieces, int side_limit, int threads, DbGenReport &report, char *error,
              size_t error_size) {
    std::vector<uint8_t> values;
    for (int s = 0; s < SLICE_COUNT; s++) {
        const SliceKey k = slicekey(s);
        if (!inset(k, pieces, side_limit))
            continue;
        if (!slicevalues(tables, k, threads, values)) {
            seterror(error, error_size, "a result of the set is not known");
            return false;
        }
        bool uniform = true;
        countvalues(values, report, uniform);
    }
    return true;
}

bool writeset(const Tables &tables, int pieces, int side_limit, const char *folder, int threads,
              DbGenReport &report, char *error, size_t error_size) {
    const DatabaseSizes limits = dbsizes(pieces, 0);
    char idx_path[DB_PATH_SIZE], cpr_path[DB_PATH_SIZE];
    const int file = pieces - PLAIN_SET_FIRST;
    if (!dbfilename(idx_path, sizeof idx_path, folder, file, "idx") ||
        !dbfilename(cpr_path, sizeof cpr_path, folder, file, "cpr")) {
        seterror(error, error_size, "folder name too long");
        return false;
    }
    // Written under temporary names, so that an interrupted build never leaves a set that
    // looks complete.
    // A name of its own for every build keeps two builds of one folder (two processes) from
    // writing the same file.
    const uint64_t stamp =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        std::hash<std::thread::id>()(std::this_thread::get_id());
    const std::string part = ".part" + std::to_string(stamp);
    const std::string idx_temp = std::string(idx_path) + part, cpr_temp = std::string(cpr_path) + part;
    FILE *idx = fopen(idx_temp.c_str(), "w");
    BlockWriter w{fopen(cpr_temp.c_str(), "wb"), {}, 0, 0, false};
    if (idx == nullptr || w.file == nullptr) {
        seterror(error, error_size, std::string("cannot write ") + idx_temp + ": " + strerror(errno));
        if (idx != nullptr)
            fclose(idx);
        if (w.file != nullptr)
            fclose(w.file);
        return false;
    }

    bool ok = true;
    std::vector<uint8_t> values;
    std::vector<uint32_t> starts;
    for (int s = 0; s < SLICE_COUNT && ok; s++) {
        const SliceKey k = slicekey(s);
        if (!inset(k, pieces, side_limit))
            continue;
        const char side = k.side == 0 ? 'b' : 'w';
        if (!slicevalues(tables, k, threads, values)) {
            seterror(error, error_size, "a result needed for the files was never computed");
            ok = false;
            break;
        }
        // Indices that name no position take the result before them, which lengthens runs.
        uint8_t last = 0;
        bool uniform = true;
        const uint8_t single = countvalues(values, report, uniform);
        if (single == 0)
            continue; // no index of the slice names a position
        if (uniform) {
            const char c = single == DB_WIN ? '+' : single == DB_LOSS ? '-' : '=';
            fprintf(idx, "BASE%d,%d,%d,%d,%d,%d,%c:%c\n", k.bm, k.bk, k.wm, k.wk, k.rb, k.rw, side, c);
            continue;
        }
        for (uint8_t &v : values) {
            if (v == NO_POSITION)
                v = last != 0 ? last : single;
            last = v;
        }
        if (w.used == DB_BLOCK_SIZE)
            flush(w);
        const int32_t first_block = w.number, start_byte = w.used;
        starts.clear();
        encodeslice(w, values, starts);
        if (static_cast<int>(starts.size()) + 1 >= blockstartlimit(limits, k)) {
            seterror(error, error_size,
                     "slice " + std::to_string(s) + " needs " + std::to_string(starts.size() + 1) +
                         " blocks, more than the reader takes for one slice");
            ok = false;
            break;
        }
        fprintf(idx, "BASE%d,%d,%d,%d,%d,%d,%c:%d/%d", k.bm, k.bk, k.wm, k.wk, k.rb, k.rw, side, first_block,
                start_byte);
        for (uint32_t start : starts)
            fprintf(idx, " %u", start);
        fputc('\n', idx);
    }
    // The last block stays short: the reader takes a short read of a file's end as it comes.
    if (w.used > 0)
        flush(w);
    ok = ok && !w.failed && !ferror(idx);
    report.data_bytes = static_cast<uint64_t>(ftell(w.file));
    report.index_bytes = static_cast<uint64_t>(ftell(idx));
    ok = (fclose(idx) == 0) && ok;
    ok = (fclose(w.file) == 0) && ok;
    // std::filesystem::rename replaces an existing file on every platform (the C library's
    // rename does not on Windows), so a rebuild over an older set goes through.
    std::error_code failure;
    const char *renamed = cpr_path;
    if (ok)
        std::filesystem::rename(cpr_temp, cpr_path, failure);
    if (ok && !failure) {
        renamed = idx_path;
        std::filesystem::rename(idx_temp, idx_path, failure);
    }
    if (ok && failure) {
        seterror(error, error_size, std::string("cannot rename to ") + renamed + ": " + failure.message());
        ok = false;
    }
    if (!ok && error[0] == 0)
        seterror(error, error_size, std::string("write failed: ") + cpr_temp);
    if (!ok) {
        remove(idx_temp.c_str());
        remove(cpr_temp.c_str());
    }
    return ok;
}

} // namespace quor::dbgen
