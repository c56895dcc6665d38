// Building the endgame databases: a retrograde analysis one material at a time that writes
// the same index and data files the reader loads, a job graph of the build for a cluster, and
// a verifier that reads the files back through the reader's own indexing and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

namespace quor {

constexpr int DBGEN_FIRST_PIECES = 2;
constexpr int DBGEN_LAST_PLAIN = 7;    // db2 .. db7, every material of the piece count
constexpr int DBGEN_LAST_PIECES = 8;   // eight pieces: one four-against-four material at a time
constexpr int DBGEN_DEFAULT_PIECES = 6; // what a build without --pieces makes (minutes, not hours)
// The work folder inside the database folder: each material's results, two bits a position,
// which a build resumes from and later materials read. It may be deleted once every set is
// built.
constexpr const char *DBGEN_WORK_FOLDER = "dbgen-work";

struct DbGenOptions {
    const char *folder; // where the files are written (and, when resuming, read)
    int last_pieces;    // builds every set from 2 pieces up to this one (8: the one material below)
    int rebuild_pieces; // the materials of this piece count are solved again even if done; 0 for none
    int threads;        // worker threads; 0 or less: every core
    FILE *progress;     // progress lines, or nullptr for silence
    MaterialCount eight{}; // with last_pieces 8: the four-against-four material whose file is built
    uint64_t memory_limit = 0; // bytes the build may use; 0: what the machine has available
};

// What one piece count's file holds; positions are those the files describe (colour-exchanged
// twins counted once).
struct DbGenReport {
    uint64_t positions;
    uint64_t wins, draws, losses; // for the side to move
    uint64_t index_bytes, data_bytes;
    uint64_t table_bytes; // the results of the materials solved for this file, two bits a position
    uint64_t entries;     // positions solved for this file (both sides to move, both orientations)
    double seconds;
    int32_t built;  // 1 some material computed now, 2 all read from the work folder, 0 not done
    int32_t solved; // materials computed now
};

struct DbGenSummary {
    uint64_t peak_bytes; // the largest memory need of one step, as planned before starting
    std::string peak_step;
};

// Builds the sets. Returns true on success; on failure error holds the reason.
bool dbgenerate(const DbGenOptions &options, DbGenReport report[DBGEN_LAST_PIECES + 1], char *error,
                size_t error_size, DbGenSummary *summary = nullptr);

// The build as a job graph, in an order where every job comes after those it needs. A solve
// job computes one material's results into the work folder; a write job writes one file pair
// from the results of its materials.
struct DbJob {
    std::string name;           // "solve 2212" or "write db7"
    std::vector<int> after;     // jobs (by position in the list) that must finish first
    std::vector<std::string> reads, writes; // file names, relative to the database folder
    int level;                  // 0 for jobs that need nothing, else one more than the deepest need
    uint64_t memory_bytes;      // what the job needs at its peak
};
bool dbplan(const DbGenOptions &options, std::vector<DbJob> &jobs, std::string &error);
// The graph as text, one job a line.
std::string dbplantext(const DbGenOptions &options, const std::vector<DbJob> &jobs);
// Runs one job of the graph by name, as a cluster node does.
bool dbrunjob(const DbGenOptions &options, const std::string &name, char *error, size_t error_size);

// The verifier: loads the set in folder through the engine's reader and checks every position
// of the piece counts first..last against the results of its successors.
constexpr int DBVERIFY_KEPT = 16;
struct DbVerifyReport {
    uint64_t positions;                // positions checked
    uint64_t uncovered;                // positions the reader did not answer with an exact result
    uint64_t disagreements;            // positions whose result does not follow from their successors
    uint64_t reader_checks;            // positions also looked up through the engine's cache
    uint64_t reader_mismatches;        // of those, where the two reading paths differ
    Position first_bad[DBVERIFY_KEPT]; // the first disagreements and uncovered positions
    int32_t stored[DBVERIFY_KEPT];     // what the reader said about each
    int32_t expected[DBVERIFY_KEPT];   // what the successors say
    int32_t kept;
    int32_t database_pieces; // what the reader loaded
};

// threads 0 or less: every core. Each thread reads through its own files and block cache.
// last below 0 checks up to the largest set the folder holds; a last above it fails.
bool dbverify(const char *folder, int first, int last, int threads, FILE *progress, DbVerifyReport &report,
              char *error, size_t error_size);

} // namespace quor
