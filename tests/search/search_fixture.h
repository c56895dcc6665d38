// A small engine for the search tests: keys, evaluation tables and a table of 2^16 entries,
// and a context with no game before the root.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "board/movegen.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// Black to move gives the man on 19 (13 to be exact: the only move that lets White capture),
// White must take, and Black takes two back.
constexpr Position SHOT = {0x04080012u, 0, 0x80003000u, 0, BLACK};

class SearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        installhashkeys();
        initeval();
        ASSERT_EQ(hashallocate(1u << 16), 1u << 16);
    }
    static void TearDownTestSuite() { hashrelease(); }

    void SetUp() override { begin(START); }

    // A fresh search of position: empty table, cleared context.
    void begin(const Position &position) {
        hashclear();
        root = position;
        nogamebefore(history, root);
        startsearch(ctx, root, {&stop, reply, history.entries, scores, 0, 0, false, NO_LIMIT, NO_LIMIT});
    }

    // Iterations of 1, 3, 5 ... plies up to plies, as the driver runs them.
    int deepen(int plies, Move *best) {
        MoveList list = {};
        legalmoves(root, list);
        RootIterations step(root, list);
        *best = list.moves[0];
        return quor::deepen(ctx, fixeddepthlimits(plies), step, *best).value;
    }

    SearchContext ctx;
    int32_t scores[MAXMOVES] = {}; // the all-scores values
    GameHistory history;
    int32_t stop = 0;
    char reply[REPLY_SIZE] = {};
    Position root;
};

// A bound at which the static value lies exactly offset above it. The evaluation takes its
// shortcuts around the bound, so the value is taken at the bound found.
inline bool boundfor(const Position &p, int capture_pending, int offset, int &gamma) {
    const MaterialCount counts = countmaterial(p);
    gamma = -offset;
    for (int tries = 0; tries < 30; ++tries) {
        Position e = p;
        const int s = evaluate(e, counts, gamma, capture_pending, 0);
        if (s - gamma == offset)
            return true;
        gamma = s - offset;
    }
    return false;
}

// Positions along a random legal game from the start, one per ply, until the game ends or
// plies positions have been seen.
template <typename Visit> void randomgame(unsigned seed, int plies, Visit visit) {
    std::mt19937 engine(seed);
    Position p = START;
    for (int ply = 0; ply < plies; ++ply) {
        MoveList list = {};
        const int n = legalmoves(p, list);
        if (n == 0)
            return;
        const Move m = list.moves[engine() % static_cast<unsigned>(n)];
        visit(p, m);
        makemove(p, m);
    }
}

} // namespace quor
