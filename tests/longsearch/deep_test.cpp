#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/movegen.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {
namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// Replays a principal-variation text ("pv 11-15 22-18 ...") from position; false when a move
// is not legal where it stands.
bool legalline(Position p, const char *text, std::string &why) {
    // Each move is "%2i%c%2i" and a space, after the "pv " prefix.
    constexpr size_t MOVE_CHARS = 5;
    for (const char *at = text + 3; std::strlen(at) >= MOVE_CHARS; at += MOVE_CHARS + 1) {
        const std::string move(at, MOVE_CHARS);
        MoveList list = {};
        const int n = legalmoves(p, list);
        bool found = false;
        for (int i = 0; i < n && !found; ++i) {
            char t[MOVETEXT_SIZE];
            movetext(list.moves[i], p, t);
            if (move == t) {
                makemove(p, list.moves[i]);
                found = true;
            }
        }
        if (!found) {
            why = "'" + move + "' is not legal in " + text;
            return false;
        }
    }
    return true;
}

// Deep searches of positions from random games: the value lies in range, the best move is a
// root move, the context and position come back unchanged, the variation shown is legal, and
// a second search from the same state repeats the first exactly.
TEST(DeepSearch, PositionsFromRandomGames) {
    installhashkeys();
    initeval();
    ASSERT_EQ(hashallocate(1u << 20), 1u << 20);
    static SearchContext ctx;
    static GameHistory history;
    std::mt19937 engine(2024);
    int searched = 0;
    for (int game = 0; game < 12; ++game) {
        Position p = START;
        const int plies = 10 + game * 5;
        bool over = false;
        for (int ply = 0; ply < plies && !over; ++ply) {
            MoveList list = {};
            const int n = legalmoves(p, list);
            if (n == 0)
                over = true;
            else
                makemove(p, list.moves[engine() % static_cast<unsigned>(n)]);
        }
        MoveList root = {};
        if (over || legalmoves(p, root) == 0)
            continue;
        uint32_t nodes[2] = {};
        int values[2] = {};
        for (int run = 0; run < 2; ++run) {
            int32_t stop = 0;
            char reply[REPLY_SIZE] = {};
            Position position = p;
            MoveList list = root;
            hashclear();
            startsearch(ctx, history, position, &stop, reply);
            RootIterations step(position, list);
            Move best = {};
            const int guess = deepen(ctx, fixeddepthlimits(17), step, best).value;
            values[run] = guess;
            nodes[run] = ctx.nodes;
            EXPECT_GE(guess, -2000);
            EXPECT_LE(guess, 2000);
            bool listed = false;
            for (int i = 0; i < rootmovecount(root); ++i)
                listed = listed || root.moves[i] == best;
            EXPECT_TRUE(listed) << "game " << game;
            EXPECT_EQ(std::memcmp(&position, &p, sizeof p), 0);
            EXPECT_EQ(ctx.ply, 0);
            EXPECT_TRUE(consistent(ctx, position));
            const char *pv = std::strstr(reply, "pv ");
            ASSERT_NE(pv, nullptr) << reply;
            std::string why;
            EXPECT_TRUE(legalline(p, pv, why)) << why;
        }
        EXPECT_EQ(nodes[0], nodes[1]);
        EXPECT_EQ(values[0], values[1]);
        ++searched;
    }
    EXPECT_GE(searched, 8);
    hashrelease();
}

} // namespace
} // namespace quor
