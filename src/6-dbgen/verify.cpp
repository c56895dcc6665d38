// The verifier: every position of a database set, read back from the files, must have the
// result its successors give it (read back as well). It shares nothing with the generator but
// the position indexing, so a fault in the solver, the writer or the reader shows as a
// disagreement. The engine's reader serves one lookup at a time under its cache lock, so the
// threads here read the data files from one shared read-only image of them (or, when that
// does not fit, each through its own handles and block cache) with the reader's own slice
// table, block search and decoding (from restart points counted for every block as the files
// are read); a sample of positions is also looked up through the engine's cache and by the
// plain walk of its block, and the three must agree.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "db/dbstate.h"
#include "dbgen/dbgen.h"
#include "dbgen/materials.h"
#include "dbgen/setwriter.h"
#include "common/text.h"
#include "platform/platform.h"

namespace quor {

namespace {

constexpr uint32_t VERIFY_CHUNK = 1 << 12;
constexpr int THREAD_CACHE_SLOTS = 1 << 13; // 8 MB of blocks per thread
constexpr double PROGRESS_SECONDS = 1.0;
constexpr int EIGHT_PIECES = DBGEN_LAST_PLAIN + 1;

// The data files read into memory once, shared read-only by every thread; empty when they do
// not fit, and each thread then reads through its own handles and block cache.
struct FileImages {
    std::vector<std::vector<unsigned char>> bytes;
    std::vector<std::vector<uint32_t>> restarts; // RESTART_POINTS for each block of each file
    // The bytes each file holds; its image is padded to whole blocks, as the decoder may read a
    // block's whole size whatever its valid bytes.
    std::vector<size_t> lengths;
    bool load() {
        bytes.assign(DATA_FILE_COUNT, {});
        restarts.assign(DATA_FILE_COUNT, {});
        lengths.assign(DATA_FILE_COUNT, 0);
        try {
            for (int f = 0; f < DATA_FILE_COUNT; f++) {
                if (database_state.data_files[f] == nullptr)
                    continue;
                char path[DB_PATH_SIZE];
                FILE *file = dbfilename(path, sizeof path, database_state.folder, f, "cpr") ? fopen(path, "rb")
                                                                                          : nullptr;
                if (file == nullptr)
                    continue;
                const size_t size = static_cast<size_t>(database_state.file_bytes[f]);
                bytes[f].resize((size + DB_BLOCK_SIZE - 1) / DB_BLOCK_SIZE * DB_BLOCK_SIZE);
                const size_t got = fread(bytes[f].data(), 1, size, file);
                fclose(file);
                const size_t blocks = (got + DB_BLOCK_SIZE - 1) / DB_BLOCK_SIZE;
                lengths[f] = got;
                restarts[f].resize(blocks * RESTART_POINTS);
                for (size_t b = 0; b < blocks; b++) {
                    const size_t left = got - b * DB_BLOCK_SIZE;
                    dbrestarts(bytes[f].data() + b * DB_BLOCK_SIZE,
                               left < DB_BLOCK_SIZE ? static_cast<int>(left) : DB_BLOCK_SIZE,
                               restarts[f].data() + b * RESTART_POINTS);
                }
            }
        } catch (const std::bad_alloc &) {
            bytes.clear();
            restarts.clear();
            return false;
        }
        return true;
    }
};

// One thread's read-only view of the files: the reader's slice table, and the shared images or
// its own handles with a direct-mapped cache of blocks.
class ThreadReader {
  public:
    explicit ThreadReader(const FileImages &shared) : images(shared) {
        if (images.bytes.empty())
            slots.resize(THREAD_CACHE_SLOTS);
    }
    ~ThreadReader() {
        for (FILE *f : files)
            if (f != nullptr)
                fclose(f);
    }
    ThreadReader(const ThreadReader &) = delete;
    ThreadReader &operator=(const ThreadReader &) = delete;

    // The result of any position, a side without pieces having lost: decoded from the blocks'
    // restart points, or with plain the block walked as the plain decoder walks it.
    int result(const Position &p, bool plain = false) {
        const MaterialCount c = countmaterial(p);
        const int black = c.bm + c.bk, white = c.wm + c.wk;
        if ((p.side == BLACK ? black : white) == 0)
            return DB_LOSS;
        const DatabaseState &db = database_state;
        if (black + white > db.sizes.database_pieces || black > db.sizes.max_side_pieces ||
            white > db.sizes.max_side_pieces)
            return DB_NOT_COVERED;
        const PositionIndex at = positionindex(p, c);
        const DbSlice &slice = db.slice_table[at.slice];
        if (!slice.present || db.data_files[slice.file_number] == nullptr)
            return DB_NOT_COVERED;
        if (slice.value != 0)
            return slice.value;
        const int32_t lo = dbblockof(slice, at.index);
        if (!images.bytes.empty()) {
            const std::vector<unsigned char> &image = images.bytes[slice.file_number];
            const size_t offset = static_cast<size_t>(slice.first_block + lo) * DB_BLOCK_SIZE;
            const size_t length = images.lengths[slice.file_number];
            if (offset >= length)
                return DB_NOT_COVERED;
            const size_t left = length - offset;
            const int valid = left < DB_BLOCK_SIZE ? static_cast<int>(left) : DB_BLOCK_SIZE;
            const unsigned char *block = image.data() + offset;
            const int v = plain ? dbdecode(block, valid, slice, lo, at.index)
                                : dbdecodeat(block, valid,
                                             images.restarts[slice.file_number].data() +
                                                 offset / DB_BLOCK_SIZE * RESTART_POINTS,
                                             slice, lo, at.index);
            return v < 0 ? DB_NOT_COVERED : v + 1;
        }
        const int64_t g = static_cast<int64_t>(slice.base_block) + slice.first_block + lo;
        Slot &s = slots[static_cast<size_t>(g % THREAD_CACHE_SLOTS)];
        if (s.block != g && !read(slice, lo, g, s))
            return DB_NOT_COVERED;
        const int v = plain ? dbdecode(s.bytes, s.valid, slice, lo, at.index)
                            : dbdecodeat(s.bytes, s.valid, s.restarts, slice, lo, at.index);
        return v < 0 ? DB_NOT_COVERED : v + 1;
    }

  private:
    struct Slot {
        int64_t block = -1;
        int valid = 0;
        unsigned char bytes[DB_BLOCK_SIZE];
        uint32_t restarts[RESTART_POINTS];
    };

    bool read(const DbSlice &slice, int32_t lo, int64_t g, Slot &s) {
        FILE *&f = files[slice.file_number];
        if (f == nullptr) {
            char path[DB_PATH_SIZE];
            if (dbfilename(path, sizeof path, database_state.folder, slice.file_number, "cpr"))
                f = fopen(path, "rb");
            if (f == nullptr)
                return false;
        }
        s.block = -1;
        const int64_t offset = static_cast<int64_t>(slice.first_block + lo) * DB_BLOCK_SIZE;
        if (fseek(f, static_cast<long>(offset), SEEK_SET) != 0)
            return false;
        const size_t got = fread(s.bytes, 1, DB_BLOCK_SIZE, f);
        if (got == 0) {
            clearerr(f);
            return false;
        }
        s.valid = static_cast<int>(got);
        dbrestarts(s.bytes, s.valid, s.restarts);
        s.block = g;
        return true;
    }

    const FileImages &images;
    std::vector<Slot> slots;
    FILE *files[DATA_FILE_COUNT] = {};
};

// What the successors say: a win when one of them is lost for the opponent, a loss when all
// are won for him (or there is no move), else a draw. 0 when a successor is not answered.
int successorresult(ThreadReader &reader, const Position &p) {
    MoveList list;
    const int n = legalmoves(p, list);
    bool draw = false;
    for (int m = 0; m < n; m++) {
        Position r = p;
        makemove(r, list.moves[m]);
        const int v = reader.result(r);
        if (v == DB_LOSS)
            return DB_WIN;
        if (v == DB_DRAW)
            draw = true;
        else if (v != DB_WIN)
            return DB_NOT_COVERED;
    }
    return draw ? DB_DRAW : DB_LOSS;
}

struct Chunk {
    int32_t slice;
    uint32_t begin, end;
};

// The slices of the piece counts first..last that the loaded set should answer. Of the
// eight-piece materials only those whose file is there, since they come one file at a time.
std::vector<Chunk> workof(int first, int last) {
    const DatabaseState &db = database_state;
    const int side_limit = db.sizes.max_side_pieces;
    std::vector<Chunk> work;
    for (int s = 0; s < SLICE_COUNT; s++) {
        const SliceKey k = slicekey(s);
        const int black = k.bm + k.bk, white = k.wm + k.wk;
        if (black + white < first || black + white > last || black < 1 || white < 1 || black > side_limit ||
            white > side_limit || !iscanonical(k))
            continue;
        if (black + white == EIGHT_PIECES) {
            const int f = dbgen::setfile(EIGHT_PIECES, {k.bm, k.bk, k.wm, k.wk});
            if (f < 0 || db.data_files[f] == nullptr)
                continue;
        }
        const uint32_t size = slicesize(k);
        for (uint32_t b = 0; b < size; b += VERIFY_CHUNK)
            work.push_back({s, b, size - b < VERIFY_CHUNK ? size : b + VERIFY_CHUNK});
    }
    return work;
}

} // namespace

bool dbverify(const char *folder, int first, int last, int threads, FILE *progress, DbVerifyReport &report,
              char *error, size_t error_size) {
    report = {};
    error[0] = 0;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    char here[DB_PATH_SIZE];
    const int kept = getworkingdir(here, sizeof here);
    char status[REPLY_SIZE] = {};
    report.database_pieces = dbinit(folder, 0, status, nullptr);
    if (kept > 0)
        setworkingdir(here);
    if (report.database_pieces == 0) {
        dbrelease();
        snprintf(error, error_size, "no database files in %s", folder);
        return false;
    }
    if (last < 0)
        last = report.database_pieces;
    if (last > report.database_pieces) {
        snprintf(error, error_size, "%s holds databases of up to %i pieces, not %i", folder,
                 report.database_pieces, last);
        dbrelease();
        return false;
    }

    const std::vector<Chunk> work = workof(first, last);
    FileImages images;
    images.load();
    std::mutex keep;
    auto record = [&](const Position &p, int stored, int expected) {
        std::lock_guard<std::mutex> hold(keep);
        if (report.kept < DBVERIFY_KEPT) {
            report.first_bad[report.kept] = p;
            report.stored[report.kept] = stored;
            report.expected[report.kept] = expected;
            report.kept++;
        }
    };
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> positions{0}, uncovered{0}, disagreements{0}, checks{0}, mismatches{0};
    std::atomic<int64_t> shown{0};
    const bool terminal = isterminal(progress);
    const auto started = std::chrono::steady_clock::now();
    auto run = [&] {
        ThreadReader reader(images);
        for (;;) {
            const size_t c = next.fetch_add(1);
            if (c >= work.size())
                return;
            const Chunk &chunk = work[c];
            const SliceKey k = slicekey(chunk.slice);
            uint64_t seen = 0;
            bool sampled = false;
            for (uint32_t i = chunk.begin; i < chunk.end; i++) {
                Position p;
                if (!dbposition(k, i, p))
                    continue;
                seen++;
                const int stored = reader.result(p);
                if (!sampled) {
                    // The engine's own lookup, cache and lock included, and the plain walk of the
                    // block must say the same.
                    sampled = true;
                    checks++;
                    if (dblookup(p, 0, countmaterial(p)) != stored || reader.result(p, true) != stored) {
                        mismatches++;
                        record(p, stored, dblookup(p, 0, countmaterial(p)));
                    }
                }
                const int expected = successorresult(reader, p);
                if (stored < DB_WIN || stored > DB_DRAW || expected == DB_NOT_COVERED) {
                    uncovered++;
                    record(p, stored, expected);
                } else if (stored != expected) {
                    disagreements++;
                    record(p, stored, expected);
                }
            }
            positions += seen;
            if (progress == nullptr)
                continue;
            const int64_t t = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
            int64_t last_shown = shown.load();
            if (t - last_shown >= static_cast<int64_t>(PROGRESS_SECONDS * 1000) &&
                shown.compare_exchange_strong(last_shown, t)) {
                const double part = static_cast<double>(c + 1) / static_cast<double>(work.size());
                std::lock_guard<std::mutex> hold(keep);
                fprintf(progress, terminal ? "\rverifying: slice %i, %llu positions, %3i%%, %.0f s left   "
                                           : "verifying: slice %i, %llu positions, %3i%%, %.0f s left\n",
                        chunk.slice,
                        static_cast<unsigned long long>(positions.load()), static_cast<int>(part * 100),
                        static_cast<double>(t) / 1000 * (1 - part) / part);
                fflush(progress);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++)
        pool.emplace_back(run);
    run();
    for (std::thread &t : pool)
        t.join();
    if (progress != nullptr && terminal)
        fputc('\n', progress);
    report.positions = positions;
    report.uncovered = uncovered;
    report.disagreements = disagreements;
    report.reader_checks = checks;
    report.reader_mismatches = mismatches;
    dbrelease();
    return true;
}

} // namespace quor
