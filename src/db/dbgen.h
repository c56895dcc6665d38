// Building the endgame databases: a retrograde analysis over whole materials that writes the
// same index and data files the reader loads, and a verifier that reads them back through the
// reader alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/position.h"

namespace quor {

constexpr int DBGEN_FIRST_PIECES = 2;
constexpr int DBGEN_LAST_PIECES = 7;

struct DbGenOptions {
    const char *folder; // where the files are written (and, when resuming, read)
    int last_pieces;    // builds every piece count from 2 up to this one
    int rebuild_pieces; // this piece count is rebuilt even if its files exist; 0 for none
    int threads;        // worker threads; 0 or less: every core
    FILE *progress;     // progress lines, or nullptr for silence
};

// What one piece count's set holds; positions are those the files describe (colour-exchanged
// twins counted once).
struct DbGenReport {
    uint64_t positions;
    uint64_t wins, draws, losses; // for the side to move
    uint64_t index_bytes, data_bytes;
    uint64_t table_bytes; // memory of the in-memory results of this piece count
    double seconds;
    int32_t built; // 1 computed now, 2 read back from existing files, 0 not done
};

// Builds the sets. Returns true on success; on failure error holds the reason.
bool dbgenerate(const DbGenOptions &options, DbGenReport report[DBGEN_LAST_PIECES + 1], char *error,
                size_t error_size);

// The verifier: loads the set in folder through the engine's reader and checks every position
// of the piece counts first..last against the results of its successors.
constexpr int DBVERIFY_KEPT = 16;
struct DbVerifyReport {
    uint64_t positions;                // positions checked
    uint64_t uncovered;                // positions the reader did not answer with an exact result
    uint64_t disagreements;            // positions whose result does not follow from their successors
    Position first_bad[DBVERIFY_KEPT]; // the first disagreements and uncovered positions
    int32_t stored[DBVERIFY_KEPT];     // what the reader said about each
    int32_t expected[DBVERIFY_KEPT];   // what the successors say
    int32_t kept;
    int32_t database_pieces; // what the reader loaded
};

// threads 0 or less: one, since every lookup holds the reader's cache lock.
bool dbverify(const char *folder, int first, int last, int threads, FILE *progress, DbVerifyReport &report,
              char *error, size_t error_size);

} // namespace quor
