// The driver's rules on the engine linked statically: forced moves (a single capture, or two
// whose lines of single captures meet in the same position three plies later) and claims.
#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "interface/driver.h"
#include "interface/engine.h"
#include "search/context.h"

namespace {

using quor::BLACK;
using quor::Position;
using quor::WHITE;

struct ForcedCase {
    const char *name;
    Position position;
    int forced;
};

} // namespace

TEST(Driver, ForcedMoves) {
    const ForcedCase cases[] = {
        {"no capture", {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK}, 0},
        {"one capture", {0x00000200u, 0, 0x00002000u, 0, WHITE}, 1},
        // Two captures, each followed by three plies of single captures.
        {"lines meet", {0x01008000u, 0x02480408u, 0x08200000u, 0x00010240u, BLACK}, 1},
        {"lines meet again", {0x00005002u, 0x02240008u, 0x10000900u, 0x000a0040u, BLACK}, 1},
        {"lines end apart", {0x00808000u, 0x20006202u, 0x04080000u, 0x01110004u, BLACK}, 0},
        // The second line meets, at its second ply, a position with no capture / with two.
        {"a line runs dry", {0x0a000080u, 0x00022000u, 0x80000c00u, 0x00000004u, BLACK}, 0},
        {"a line branches", {0x01004021u, 0x2000100au, 0x00060000u, 0x00000c00u, BLACK}, 0},
    };
    for (const ForcedCase &c : cases)
        EXPECT_EQ(quor::forcedmove(c.position), c.forced) << c.name;
}

namespace {

struct ClaimCase {
    const char *name;
    Position position;
    int earlier_visits; // how often the history held the new position before it
    int value;
    int result;
    const char *text;
};

} // namespace

// The claim after a move, from the value and the history; the engine has no databases here.
TEST(Driver, Claims) {
    const Position kings = {0, 0x00000001u, 0, 0x80000000u, WHITE};
    const Position black_king = {0, 0x00000001u, 0x80000000u, 0, WHITE};
    const Position white_king = {0x00000001u, 0, 0, 0x80000000u, BLACK};
    const ClaimCase cases[] = {
        {"even", kings, 0, 0, quor::RESULT_NONE, ""},
        {"just short of a win", kings, 0, 160, quor::RESULT_NONE, ""},
        {"a win", kings, 0, 161, quor::RESULT_WIN, " Quor claims a win"},
        {"just short of a loss", kings, 0, -160, quor::RESULT_NONE, ""},
        {"a loss", kings, 0, -161, quor::RESULT_LOSS, " Quor claims a loss"},
        {"seen once before", kings, 1, 0, quor::RESULT_DRAW, " Quor claims repetition draw"},
        {"a repetition comes before a win", kings, 2, 1500, quor::RESULT_DRAW,
         " Quor claims repetition draw"},
        {"no king for White", black_king, 1, 0, quor::RESULT_NONE, ""},
        {"no king for Black", white_king, 1, -1500, quor::RESULT_LOSS, " Quor claims a loss"},
    };
    for (const ClaimCase &c : cases) {
        quor::HistoryEntry history[quor::HISTORY_SIZE] = {};
        quor::SearchContext ctx{};
        ctx.game_history = history;
        ctx.key = 0x1234567u;
        // Entry 10 is the new position itself; earlier visits sit among entries 0 to 9.
        history[quor::HISTORY_ROOT].key = ctx.key;
        for (int i = 0; i < c.earlier_visits; i++)
            history[3 * i].key = ctx.key;
        history[quor::HISTORY_ROOT + 1].key = ctx.key; // the search's path does not count
        char reply[quor::REPLY_SIZE] = "line";
        EXPECT_EQ(quor::claim(ctx, c.position, c.value, reply), c.result) << c.name;
        EXPECT_EQ(std::string(reply), std::string("line") + c.text) << c.name;
    }
}
