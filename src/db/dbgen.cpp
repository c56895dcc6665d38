// The generator's driver: piece counts in increasing order, and inside each the materials with
// fewer men first, so that every capture and every crowning leads to a finished table.
#include "db/dbgen.h"

#include <algorithm>
#include <chrono>
#include <string>
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "common/text.h"
#include "db/dbgensolve.h"
#include "db/dbstate.h"

namespace quor {

namespace dbgen {

namespace {

constexpr int LOAD_CHUNK = 1 << 14;
constexpr int PROGRESS_WIDTH = 30;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The materials of one piece count that get a table: one of each colour-exchanged pair, the
// one whose black side is ahead (more pieces, then more kings), fewest men first.
std::vector<MaterialCount> materials(int pieces, int side_limit) {
    std::vector<MaterialCount> list;
    for (int bm = 0; bm <= DB_MAX_COUNT; bm++)
        for (int bk = 0; bk + bm <= side_limit; bk++)
            for (int wm = 0; wm <= DB_MAX_COUNT; wm++)
                for (int wk = 0; wk + wm <= side_limit; wk++) {
                    const int black = bm + bk, white = wm + wk;
                    if (black + white != pieces || black == 0 || white == 0)
                        continue;
                    if ((wk - bk) * 4112 + (wm - bm) * 4096 > 0)
                        continue;
                    list.push_back({bm, bk, wm, wk});
                }
    std::stable_sort(list.begin(), list.end(), [](const MaterialCount &a, const MaterialCount &b) {
        return a.bm + a.wm < b.bm + b.wm;
    });
    return list;
}

bool filesexist(const char *folder, int pieces) {
    char path[DB_PATH_SIZE];
    for (const char *ext : {"idx", "cpr"}) {
        if (!dbfilename(path, sizeof path, folder, pieces - PLAIN_SET_FIRST, ext))
            return false;
        FILE *f = fopen(path, "rb");
        if (f == nullptr)
            return false;
        fclose(f);
    }
    return true;
}

// The bar, the material being solved with the slices it spans, and the time left at the
// rate so far.
void progressline(FILE *out, int pieces, const MaterialTable &t, uint64_t done, uint64_t total,
                  double started) {
    if (out == nullptr || t.segments.empty())
        return;
    const MaterialCount &m = t.counts;
    const double part = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(part * PROGRESS_WIDTH);
    const double elapsed = now() - started;
    const double left = part > 0 ? elapsed * (1 - part) / part : 0;
    fprintf(out, "\r%i pieces [%.*s%*s] %3i%%  material %i%i%i%i, slices %i..%i  %.0f s left   ", pieces,
            filled, "##############################", PROGRESS_WIDTH - filled, "",
            static_cast<int>(part * 100), m.bm, m.bk, m.wm, m.wk, slicenumber(t.segments.front().key),
            slicenumber(t.segments.back().key), left);
    fflush(out);
}

constexpr uint64_t WORKING_BYTES_PER_ENTRY = 1 + 4;

// The machine's memory in bytes, 0 when unknown.
uint64_t physicalmemory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
#else
    return 0;
#endif
}

// Starts the reader on folder without moving this process's working directory.
int startreader(const char *folder) {
    char here[DB_PATH_SIZE];
    const int kept = getworkingdir(here, sizeof here);
    char status[REPLY_SIZE] = {};
    const int pieces = dbinit(folder, 0, status, nullptr);
    if (kept > 0)
        setworkingdir(here);
    return pieces;
}

} // namespace

bool loadmaterial(MaterialTable &t, int threads) {
    t.ready = 0;
    t.value.assign(t.size, UNKNOWN);
    std::atomic<bool> complete{true};
    parallelchunks(threads, t.size, LOAD_CHUNK, [&](uint64_t begin, uint64_t end) {
        for (uint64_t i = begin; i < end; i++) {
            Position p;
            if (!entryposition(t, i, p)) {
                t.value[i] = NO_POSITION;
                continue;
            }
            const int v = dblookup(p, 0, countmaterial(p));
            if (v < DB_WIN || v > DB_DRAW)
                complete = false;
            t.value[i] = static_cast<uint8_t>(v);
        }
    });
    t.ready = complete ? 1 : 0;
    return complete;
}

} // namespace dbgen

bool dbgenerate(const DbGenOptions &options, DbGenReport report[DBGEN_LAST_PIECES + 1], char *error,
                size_t error_size) {
    using namespace dbgen;
    error[0] = 0;
    for (int n = 0; n <= DBGEN_LAST_PIECES; n++)
        report[n] = {};
    if (options.last_pieces < DBGEN_FIRST_PIECES || options.last_pieces > DBGEN_LAST_PIECES) {
        snprintf(error, error_size, "piece counts run from %i to %i", DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES);
        return false;
    }
    int threads = options.threads;
    if (threads <= 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // The seven-piece set has four pieces a side, and its captures lead to the smaller sets
    // with four pieces a side, which must then be known too.
    const int table_side_limit = options.last_pieces >= 7 ? 4 : 3;

    // Memory: one byte for every entry of every table, and while a material is solved a move
    // count for each of its entries and the lists of decided entries (four bytes each).
    uint64_t all_tables = 0, largest = 0;
    for (int n = DBGEN_FIRST_PIECES; n <= options.last_pieces; n++)
        for (const MaterialCount &m : materials(n, table_side_limit)) {
            MaterialTable t;
            layout(t, m);
            all_tables += t.size;
            largest = std::max(largest, t.size);
        }
    const uint64_t need = all_tables + largest * WORKING_BYTES_PER_ENTRY;
    const uint64_t have = physicalmemory();
    if (have != 0 && need > have) {
        snprintf(error, error_size, "the tables need about %.1f GB, more than the %.1f GB of this machine",
                 static_cast<double>(need) / 1e9, static_cast<double>(have) / 1e9);
        return false;
    }

    Tables tables;
    bool reader_started = false;
    for (int n = DBGEN_FIRST_PIECES; n <= options.last_pieces; n++) {
        DbGenReport &r = report[n];
        const double started = now();
        const int file_side_limit = n >= 7 ? 4 : 3;
        std::vector<MaterialTable *> list;
        uint64_t total = 0;
        for (const MaterialCount &m : materials(n, table_side_limit)) {
            MaterialTable *t = new MaterialTable;
            tables.owned.push_back(t);
            layout(*t, m);
            tables.material[materialid(m)] = t;
            list.push_back(t);
            total += t->size;
        }

        // Resuming: a piece count whose files exist is read back, if the reader answers all of it.
        bool loaded = false;
        if (n != options.rebuild_pieces && filesexist(options.folder, n)) {
            reader_started = true;
            if (startreader(options.folder) >= std::max(n, 4)) {
                loaded = true;
                for (MaterialTable *t : list)
                    loaded = loadmaterial(*t, 1) && loaded; // the reader's lock serialises lookups
            }
            if (options.progress != nullptr)
                fprintf(options.progress, "\n%i pieces: %s", n,
                        loaded ? "read back from the existing files"
                               : "existing files incomplete, rebuilding");
        }
        if (!loaded) {
            uint64_t done = 0;
            for (MaterialTable *t : list) {
                progressline(options.progress, n, *t, done, total, started);
                if (!solvematerial(tables, *t, threads)) {
                    snprintf(error, error_size, "material %i%i%i%i needs a table that is not finished",
                             t->counts.bm, t->counts.bk, t->counts.wm, t->counts.wk);
                    return false;
                }
                done += t->size;
            }
            if (!list.empty())
                progressline(options.progress, n, *list.back(), total, total, started);
            // The reader's view of this set is out of date once it is rewritten.
            if (reader_started) {
                dbrelease();
                reader_started = false;
            }
            if (!writeset(tables, n, file_side_limit, options.folder, threads, r, error, error_size))
                return false;
            r.built = 1;
        } else {
            r.built = 2;
            if (!countset(tables, n, file_side_limit, threads, r, error, error_size))
                return false;
        }
        for (MaterialTable *t : list)
            r.table_bytes += t->size;
        r.seconds = now() - started;
        if (options.progress != nullptr)
            fprintf(options.progress,
                    "\n%i pieces: %llu positions, %llu wins, %llu draws, %llu losses, %.1f s\n", n,
                    static_cast<unsigned long long>(r.positions), static_cast<unsigned long long>(r.wins),
                    static_cast<unsigned long long>(r.draws), static_cast<unsigned long long>(r.losses),
                    r.seconds);
    }
    if (reader_started)
        dbrelease();
    return true;
}

} // namespace quor
