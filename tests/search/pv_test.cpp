#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search_fixture.h"

namespace quor {
namespace {

using PrincipalVariation = SearchTest;

// The index of m in the generators' list for p, as the table stores it.
int generatorindex(SearchContext &ctx, Position p, const Move &m) {
    MoveList list;
    MoveValues values;
    int n = generatecaptures(p, list, values, NO_RECOMMENDED_MOVE);
    if (n == 0)
        n = generatemoves(ctx.history, p, list, values, NO_RECOMMENDED_MOVE, 0);
    for (int i = 0; i < n; ++i)
        if (list.moves[i] == m)
            return i;
    return -1;
}

TEST_F(PrincipalVariation, WalksMarksAndStops) {
    char text[REPLY_SIZE];
    // An empty table: just the prefix.
    pvtext(ctx, START, text);
    EXPECT_STREQ(text, "pv ");

    // Twelve positions of a game stored with their moves; the thirteenth has no entry.
    Position line[13];
    Move moves[12];
    int stored = 0;
    randomgame(3, 12, [&](const Position &p, const Move &m) {
        line[stored] = p;
        moves[stored] = m;
        ++stored;
    });
    ASSERT_EQ(stored, 12);
    std::string expected = "pv ";
    for (int i = 0; i < 12; ++i) {
        hashkey(line[i], ctx.key, ctx.lock);
        storeresult(ctx, line[i], 0, 0, 8, moves[i], generatorindex(ctx, line[i], moves[i]));
        if (i < 8) {
            char move[MOVETEXT_SIZE];
            movetext(moves[i], line[i], move);
            expected += std::string(move) + " ";
        }
    }
    line[12] = line[11];
    makemove(line[12], moves[11]);
    // The text only reads the table; the marking step marks every entry of the line.
    auto marked = [&](int i) {
        uint32_t key, lock;
        hashkey(line[i], key, lock);
        const HashEntry *e = hashprobe(key, lock, line[i].side);
        return e != nullptr && entrypv(*e);
    };
    pvtext(ctx, START, text);
    EXPECT_EQ(std::string(text), expected);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(marked(i)) << i;
    markpv(ctx, START);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(marked(i)) << i;
    pvtext(ctx, START, text);
    EXPECT_EQ(std::string(text), expected);

    // A stale entry (a move index beyond the list) ends the walk after marking it.
    hashclear();
    for (int i = 0; i < 4; ++i) {
        hashkey(line[i], ctx.key, ctx.lock);
        storeresult(ctx, line[i], 0, 0, 8, moves[i], i == 2 ? 30 : generatorindex(ctx, line[i], moves[i]));
    }
    markpv(ctx, START);
    pvtext(ctx, START, text);
    EXPECT_EQ(std::string(text), expected.substr(0, 3 + 2 * 6)) << text;
    uint32_t key, lock;
    hashkey(line[2], key, lock);
    EXPECT_TRUE(entrypv(*hashprobe(key, lock, line[2].side)));
    hashkey(line[3], key, lock);
    EXPECT_FALSE(entrypv(*hashprobe(key, lock, line[3].side)));
}

TEST_F(PrincipalVariation, AllScoresLineAndOrder) {
    // Three moves: 3-6 frees White's man on 7; 9-12 and 9-13 leave it without a move, so
    // they win at once (their positions have an empty move list).
    const Position p = {(1u << 3) | (1u << 9), 0, 1u << 7, 0, BLACK};
    begin(p);
    MoveList list;
    ASSERT_EQ(legalmoves(root, list), 3);
    const MoveList before = list;
    const SearchContext entry = ctx;
    Move best = {};
    EXPECT_EQ(allscoresearch(ctx, root, list, 12, &best), 1);
    EXPECT_EQ(ctx.ply, 0);
    EXPECT_EQ(ctx.key, entry.key);
    EXPECT_EQ(root.bm, p.bm);
    EXPECT_TRUE(consistent(ctx, root));

    // Sorted best first, stably; the best move is the new first entry.
    EXPECT_EQ(best, list.moves[0]);
    for (int k = 0; k + 1 < 3; ++k)
        EXPECT_GE(scores[k], scores[k + 1]);
    auto scoreof = [&](const Move &m) {
        for (int k = 0; k < 3; ++k)
            if (list.moves[k] == m)
                return scores[k];
        ADD_FAILURE() << "move lost";
        return 0;
    };
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (scoreof(before.moves[a]) == scoreof(before.moves[b])) {
                int ia = 0, ib = 0;
                for (int k = 0; k < 3; ++k) {
                    ia = list.moves[k] == before.moves[a] ? k : ia;
                    ib = list.moves[k] == before.moves[b] ? k : ib;
                }
                EXPECT_LT(ia, ib) << "equal scores keep their order";
            }

    EXPECT_EQ(scores[0], 1999);
    EXPECT_EQ(scores[1], 1999);
    EXPECT_LT(scores[2], 1999);

    // The line was written before sorting, in the old order, every score searched now.
    std::string expected = "d3  ";
    for (int k = 0; k < 3; ++k) {
        char move[MOVETEXT_SIZE];
        movetext(before.moves[k], p, move);
        expected += std::string(move) + ": " + std::to_string(scoreof(before.moves[k])) + "   ";
    }
    EXPECT_EQ(std::string(reply), expected);
}

TEST(SearchInfo, Line) {
    SearchContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.leaf_ply_sum = 60;
    ctx.leaf_count = 10;
    ctx.max_ply = 7;
    ctx.nodes = 1000;
    ctx.db_hits = 1;
    ctx.db_unavailable = 2;
    ctx.cutoffs = 4;
    ctx.first_move_cutoffs = 2;
    char text[REPLY_SIZE];
    searchinfo(text, 22, 1.5, "value=35", "pv 11-15 ", ctx);
    EXPECT_STREQ(text, "depth 5/7/6.0  time 1.50s  value=35  nodes 1000  0kN/s  db 25% cut 50.0% pv 11-15 ");
    ctx.nodes = 3000000;
    searchinfo(text, 20, 0.99, "value<-4", "pv ", ctx);
    EXPECT_STREQ(text, "depth 5/7/6.0  time 0.99s  value<-4  nodes 3000000  3000kN/s  db 25% cut 50.0% pv ");
    // Before the first cutoff the share is shown as 0.
    ctx.cutoffs = 0;
    ctx.first_move_cutoffs = 0;
    searchinfo(text, 4, 0.0, "value>0", "pv ", ctx);
    EXPECT_NE(std::strstr(text, "cut 0.0% pv "), nullptr) << text;
}

} // namespace
} // namespace quor
