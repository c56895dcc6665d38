// The record every search function works on, the per-ply capture counts and the repetition
// history. The getmove path owns one context for the life of the library; analyze and
// bookgen build private ones for one call.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/movegen.h"
#include "board/position.h"
#include "common/text.h"

namespace quor {

constexpr int MAXPLY = 99;

// Entries 0..9: the game positions before the root, oldest first; 10: the root; 10 + p: the
// position at ply p of the path being searched (p up to 99).
constexpr int HISTORY_ROOT = 10;
constexpr int HISTORY_SIZE = HISTORY_ROOT + MAXPLY + 1;

struct HistoryEntry {
    uint32_t key;
    uint32_t irreversible; // non-zero when the move into this position changed a man
};

struct GameHistory {
    HistoryEntry entries[HISTORY_SIZE];
};

struct SearchContext {
    uint32_t nodes;
    uint32_t leaf_count;
    uint32_t leaf_ply_sum;
    uint32_t cutoffs;
    uint32_t first_move_cutoffs;
    uint32_t db_hits;
    uint32_t db_unavailable;
    int32_t max_ply;
    int32_t ply;
    int32_t search_mode; // 0: the search checks the clock against hard_limit
    int32_t all_scores;
    int32_t generation; // 0..3, the age of table entries this search writes
    int32_t *stop_flag; // the host's; any non-zero value stops the search
    char *reply;        // REPLY_SIZE characters
    uint32_t key;
    uint32_t lock;
    MaterialCount material;
    HistoryEntry *game_history; // HISTORY_SIZE entries, owned by the caller
    double start_time;          // milliseconds, from clockms()
    double time_budget;         // seconds
    double hard_limit;          // seconds
    HistoryScores history;
};

// Number of captures available at each ply of the current path.
constexpr int CAPTURE_COUNTS_SIZE = MAXPLY;
extern int32_t capture_counts[CAPTURE_COUNTS_SIZE];

// The host may write its stop flag from another thread while a search runs, so it is read
// and written as a relaxed atomic: visibility is all that is needed.
inline bool stoprequested(const SearchContext &ctx) {
    return std::atomic_ref<int32_t>(*ctx.stop_flag).load(std::memory_order_relaxed) != 0;
}
inline void setstopflag(int32_t *flag, int32_t value) {
    std::atomic_ref<int32_t>(*flag).store(value, std::memory_order_relaxed);
}

} // namespace quor
