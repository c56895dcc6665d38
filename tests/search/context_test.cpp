#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "search/search.h"

namespace quor {
namespace {

constexpr Position KINGS_BOTH = {0, 1u << 5, 0, 1u << 26, BLACK};

struct RepetitionCase {
    const char *name;
    Position position;
    int ply;
    // entries[i] for i = 0..HISTORY_ROOT + ply; key 0 means "some other position".
    struct Entry {
        int index;
        uint32_t key;
        uint32_t irreversible;
    } entries[6];
    bool expected;
};

TEST(Repetition, ScanRules) {
    const uint32_t K = 0xABCD;
    const RepetitionCase cases[] = {
        // At ply 1 the scan starts at entry 9, the position before the opponent's last move.
        {"ply1 reads entry 9", KINGS_BOTH, 1, {{9, K, 0}}, true},
        {"ply1 ignores entry 10", KINGS_BOTH, 1, {{10, K, 0}, {9, 1, 0}, {7, 2, 1}}, false},
        // At ply 2 it starts at the root.
        {"ply2 reads the root", KINGS_BOTH, 2, {{10, K, 0}}, true},
        // Four plies later, with only king moves in between.
        {"four plies back", KINGS_BOTH, 4, {{12, 1, 0}, {10, K, 0}}, true},
        // An entry reached by a man move ends the scan uncompared.
        {"irreversible ends scan", KINGS_BOTH, 4, {{12, K, 1}, {10, K, 0}}, false},
        {"stops before old match", KINGS_BOTH, 4, {{12, 1, 1}, {10, K, 0}}, false},
        // Found one cycle later, from an entry whose flag is clear.
        {"one cycle later", KINGS_BOTH, 6, {{14, 1, 0}, {12, K, 0}, {10, 2, 1}}, true},
        // Entries of the other parity are never compared.
        {"other parity", KINGS_BOTH, 4, {{11, K, 0}, {9, K, 0}}, false},
        // Kings on one side only: no repetition, whatever the history says.
        {"no white king", {0, 1u << 5, 1u << 26, 0, BLACK}, 2, {{10, K, 0}}, false},
        {"no black king", {1u << 5, 0, 0, 1u << 26, WHITE}, 2, {{10, K, 0}}, false},
    };
    for (const RepetitionCase &c : cases) {
        SearchContext ctx;
        std::memset(&ctx, 0, sizeof ctx);
        GameHistory history;
        std::memset(&history, 0, sizeof history);
        // Everything unset is a different position reached by a king move.
        for (HistoryEntry &e : history.entries)
            e = {0x5555, 0};
        for (const auto &e : c.entries)
            if (e.index != 0 || e.key != 0)
                history.entries[e.index] = {e.key, e.irreversible};
        ctx.game_history = history.entries;
        ctx.ply = c.ply;
        ctx.key = K;
        EXPECT_EQ(isrepetition(ctx, c.position), c.expected) << c.name;
    }
}

TEST(Repetition, ScanReachesEntryZero) {
    SearchContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    GameHistory history;
    for (HistoryEntry &e : history.entries)
        e = {1, 0};
    history.entries[0] = {77, 0};
    ctx.game_history = history.entries;
    ctx.key = 77;
    ctx.ply = 2;
    EXPECT_TRUE(isrepetition(ctx, KINGS_BOTH));
    ctx.ply = 3; // odd: entries 11, 9, ..., 1 never reach entry 0
    EXPECT_FALSE(isrepetition(ctx, KINGS_BOTH));
    // The deepest ply reads entry 107 first.
    ctx.ply = MAXPLY;
    history.entries[0] = {1, 0};
    history.entries[107] = {77, 0};
    EXPECT_TRUE(isrepetition(ctx, KINGS_BOTH));
}

TEST(Clock, ReadEvery65536NodesInClockMode) {
    SearchContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    int32_t flag = 0;
    ctx.stop_flag = &flag;
    ctx.start_time = clockms() - 10000.0; // ten seconds ago
    ctx.hard_limit = 5.0;

    constexpr uint32_t EVERY = CLOCK_CHECK_MASK + 1; // 65536
    ctx.nodes = 1;                                   // not a multiple of EVERY: the clock is not read
    checkclock(ctx);
    EXPECT_EQ(flag, 0);
    ctx.nodes = CLOCK_CHECK_MASK;
    checkclock(ctx);
    EXPECT_EQ(flag, 0);
    ctx.nodes = 0; // the very first node reads it
    checkclock(ctx);
    EXPECT_EQ(flag, 1);

    flag = 0;
    ctx.nodes = EVERY;
    ctx.search_mode = 1; // the caller decides: the clock is never read
    checkclock(ctx);
    EXPECT_EQ(flag, 0);

    ctx.search_mode = 0;
    ctx.hard_limit = 1000.0; // within the limit
    checkclock(ctx);
    EXPECT_EQ(flag, 0);
    ctx.nodes = 3 * EVERY;
    ctx.hard_limit = 9.0;
    checkclock(ctx);
    EXPECT_EQ(flag, 1);
}

} // namespace
} // namespace quor
