// The driver's forced-move rule, on the engine linked statically: a single capture, or two
// whose lines of single captures meet in the same position three plies later.
#include <gtest/gtest.h>

#include "board/position.h"
#include "interface/driver.h"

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
