// The verifier: every position of a database set, read through the engine's reader, must have
// the result its successors give it (read through the reader as well). It shares nothing with
// the generator but the position indexing, so a fault in the solver, the writer or the reader
// shows as a disagreement.
#include <atomic>
#include <mutex>

#include "board/movegen.h"
#include "common/text.h"
#include "db/dbgen.h"
#include "db/dbgentables.h"
#include "db/dbstate.h"

namespace quor {

namespace {

constexpr uint64_t VERIFY_CHUNK = 1 << 12;
// A progress line after every large slice, and now and then among the small ones.
constexpr uint32_t PROGRESS_SLICE = 1 << 20;
constexpr int PROGRESS_EVERY = 64;

// The reader's result for any position, a side without pieces having lost.
int readresult(const Position &p) {
    const MaterialCount c = countmaterial(p);
    if ((p.side == BLACK ? c.bm + c.bk : c.wm + c.wk) == 0)
        return DB_LOSS;
    return dblookup(p, 0, c);
}

// What the successors say: a win when one of them is lost for the opponent, a loss when all
// are won for him (or there is no move), else a draw. 0 when a successor is not answered.
int successorresult(const Position &p) {
    MoveList list;
    const int n = legalmoves(p, list);
    bool draw = false;
    for (int m = 0; m < n; m++) {
        Position r = p;
        makemove(r, list.moves[m]);
        const int v = readresult(r);
        if (v == DB_LOSS)
            return DB_WIN;
        if (v == DB_DRAW)
            draw = true;
        else if (v != DB_WIN)
            return DB_NOT_COVERED;
    }
    return draw ? DB_DRAW : DB_LOSS;
}

} // namespace

bool dbverify(const char *folder, int first, int last, int threads, FILE *progress, DbVerifyReport &report,
              char *error, size_t error_size) {
    report = {};
    error[0] = 0;
    // Every lookup holds the reader's one cache lock from the cache test to the end of the
    // decoding, so threads mostly queue on it: one is the fastest unless asked otherwise.
    if (threads <= 0)
        threads = 1;
    char here[DB_PATH_SIZE];
    const int kept = getworkingdir(here, sizeof here);
    char status[REPLY_SIZE] = {};
    report.database_pieces = dbinit(folder, 0, status, nullptr);
    if (kept > 0)
        setworkingdir(here);
    if (report.database_pieces == 0) {
        snprintf(error, error_size, "no database files in %s", folder);
        return false;
    }
    const int side_limit = database_state.sizes.max_side_pieces;
    if (last > report.database_pieces)
        last = report.database_pieces;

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
    std::atomic<uint64_t> positions{0}, uncovered{0}, disagreements{0};
    for (int n = first; n <= last; n++) {
        for (int s = 0; s < SLICE_COUNT; s++) {
            const SliceKey k = slicekey(s);
            const int black = k.bm + k.bk, white = k.wm + k.wk;
            if (black + white != n || black < 1 || white < 1 || black > side_limit || white > side_limit ||
                !iscanonical(k))
                continue;
            const uint32_t size = slicesize(k);
            dbgen::parallelchunks(threads, size, VERIFY_CHUNK, [&](uint64_t begin, uint64_t end) {
                uint64_t seen = 0;
                for (uint64_t i = begin; i < end; i++) {
                    Position p;
                    if (!dbposition(k, static_cast<uint32_t>(i), p))
                        continue;
                    seen++;
                    const int stored = readresult(p);
                    const int expected = successorresult(p);
                    if (stored < DB_WIN || stored > DB_DRAW || expected == DB_NOT_COVERED) {
                        uncovered++;
                        record(p, stored, expected);
                    } else if (stored != expected) {
                        disagreements++;
                        record(p, stored, expected);
                    }
                }
                positions += seen;
            });
            if (progress != nullptr && (size > PROGRESS_SLICE || s % PROGRESS_EVERY == 0)) {
                fprintf(progress, "\rverifying %i pieces: slice %i, %llu positions", n, s,
                        static_cast<unsigned long long>(positions.load()));
                fflush(progress);
            }
        }
    }
    if (progress != nullptr)
        fputc('\n', progress);
    report.positions = positions;
    report.uncovered = uncovered;
    report.disagreements = disagreements;
    dbrelease();
    return true;
}

} // namespace quor
