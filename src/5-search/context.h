// The record every search function works on, and the repetition history it reads. Every
// search starts from a cleared record set up by startsearch.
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

// Everything one search works on. It starts cleared (startsearch) and is handed to every
// search function; nothing of a search lives anywhere else.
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
    int32_t generation;      // 0..3, the age of table entries this search writes
    int32_t database_pieces; // the databases' piece count when the search started
    int32_t *stop_flag;      // the host's; any non-zero value stops the search
    char *reply;             // REPLY_SIZE characters, or null
    uint32_t key;
    uint32_t lock;
    MaterialCount material;
    HistoryEntry *game_history;     // HISTORY_SIZE entries, owned by the caller
    int32_t *allscore_values;       // MAXMOVES entries, owned by the caller (all-scores mode)
    double start_time;              // milliseconds, from clockms()
    double time_budget;             // seconds
    double hard_limit;              // seconds
    int32_t capture_counts[MAXPLY]; // captures available at each ply of the current path
    HistoryScores history;
};

// What the caller of a search decides; startsearch clears everything else.
struct SearchStart {
    int32_t *stop_flag;         // the caller's flag, cleared here
    char *reply;                // REPLY_SIZE characters, or null
    HistoryEntry *game_history; // HISTORY_SIZE entries: the game before the root, and room for the path
    int32_t *allscore_values;   // MAXMOVES entries kept between all-scores searches, or null
    int32_t generation;         // the age of the entries this search writes
    int32_t all_scores;         // 1: every root move gets a value of its own
    bool timed;                 // the search reads the clock and stops itself at hard_limit
    double time_budget;         // seconds
    double hard_limit;          // seconds
};

// Sets ctx up for a search of root: the record cleared, the root's key, lock and material,
// the databases' piece count, the caller's part from start, and the clock started.
void startsearch(SearchContext &ctx, const Position &root, const SearchStart &start);

// A game history with nothing before root: a closed entry in front of it ends every
// repetition scan there. For the tools, the bench and the tests.
void nogamebefore(GameHistory &history, const Position &root);

// The host may write its stop flag from another thread while a search runs, so it is read
// and written as a relaxed atomic: visibility is all that is needed.
inline bool stoprequested(const SearchContext &ctx) {
    return std::atomic_ref<int32_t>(*ctx.stop_flag).load(std::memory_order_relaxed) != 0;
}
inline void setstopflag(int32_t *flag, int32_t value) {
    std::atomic_ref<int32_t>(*flag).store(value, std::memory_order_relaxed);
}

} // namespace quor
