// Every search starts from a cleared record: what analyze finds for a position does not
// depend on what was searched before it. The engine linked statically, so that the node count
// of analyze's own set-up can be read.
#include <gtest/gtest.h>

#include <utility>

#include "board/movegen.h"
#include "eval/evaluate.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "interface/analysis.h"
#include "search/search.h"

namespace quor {
namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};
// Black gives a man and White has a lone capture: how deep that reply is searched depends on
// the capture count of the ply before it, the root's.
constexpr Position SHOT = {0x04080012u, 0, 0x80003000u, 0, BLACK};

// analyze's search as analyze sets it up, to a fixed depth: its value and node count.
std::pair<int, uint32_t> analysis(const Position &start, int plies) {
    hashclear();
    Position position = start;
    MoveList root = {};
    legalmoves(position, root);
    int32_t stop = 0;
    char reply[REPLY_SIZE] = {};
    GameHistory history = {};
    SearchContext ctx;
    startsearch(ctx, position, privatesearch(MODE_FIXED_DEPTH, stop, reply, history, 0.0));
    RootIterations step(position, root);
    Move best = root.moves[0];
    const int value = deepen(ctx, privatelimits(MODE_FIXED_DEPTH, plies, 0.0), step, best).value;
    return {value, ctx.nodes};
}

TEST(SearchRecord, AnalysisAfterOtherSearchesFindsTheSame) {
    installhashkeys();
    initeval();
    ASSERT_EQ(hashallocate(1u << 16), 1u << 16);
    // Earlier searches that leave their traces in a record: one whose root has captures (the
    // capture count of ply 0), one that scores every root move.
    Position capture = START;
    MoveList black = {};
    const int n = legalmoves(START, black);
    for (int i = 0; i < n && !cancapture(capture); ++i) {
        MoveList white = {};
        Position after = START;
        makemove(after, black.moves[i]);
        const int m = legalmoves(after, white);
        for (int k = 0; k < m && !cancapture(capture); ++k) {
            capture = after;
            makemove(capture, white.moves[k]);
        }
    }
    ASSERT_TRUE(cancapture(capture));

    ASSERT_FALSE(cancapture(SHOT));
    const std::pair<int, uint32_t> first = analysis(SHOT, 7);
    analysis(capture, 7);
    EXPECT_EQ(analysis(SHOT, 7), first);

    SearchContext ctx;
    GameHistory history;
    int32_t stop = 0, scores[MAXMOVES] = {};
    Position p = capture;
    nogamebefore(history, p);
    startsearch(ctx, p, {&stop, nullptr, history.entries, scores, 3, 1, false, NO_LIMIT, NO_LIMIT});
    MoveList root = {};
    legalmoves(p, root);
    Move best = root.moves[0];
    allscoresearch(ctx, p, root, 5 * PLY, &best);
    EXPECT_EQ(analysis(SHOT, 7), first);
    hashrelease();
}

} // namespace
} // namespace quor
