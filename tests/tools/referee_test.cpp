// The referee's rules: legal successors only, the side without a move loses, threefold
// repetition, the 40-move rule and the move limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/movegen.h"
#include "fen.h"
#include "fenfixture.h"
#include "notation.h"
#include "pdn.h"
#include "referee.h"

using namespace quor;
using namespace quor::tools;

namespace {

Move typed(const Position &position, const char *text) {
    Move move{};
    EXPECT_EQ(parsemove(position, text, move), MOVE_FOUND) << text;
    return move;
}

void play(Referee &referee, const char *moves[], int count) {
    for (int i = 0; i < count; i++)
        refereeplay(referee, typed(referee.position, moves[i]));
}

bool sameboard(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

} // namespace

TEST(Referee, AcceptsOnlyBoardsOfLegalMoves) {
    const Position start = initialposition();
    Position after = start;
    const Move step = typed(start, "11-15");
    makemove(after, step);
    Move found{};
    ASSERT_TRUE(findsuccessor(start, after, found));
    EXPECT_TRUE(found == step);

    Position two = after;
    makemove(two, typed(after, "23-19"));
    EXPECT_FALSE(findsuccessor(start, two, found)); // two moves at once
    EXPECT_FALSE(findsuccessor(start, start, found)); // no move at all
    Position extra = after;
    extra.bk |= 1u << squarebit(18);
    EXPECT_FALSE(findsuccessor(start, extra, found)); // a piece from nowhere
    Position crowned = after;
    crowned.bm &= ~(1u << squarebit(15));
    crowned.bk |= 1u << squarebit(15);
    EXPECT_FALSE(findsuccessor(start, crowned, found)); // a man that became a king on the way

    // Taking is compulsory: the quiet step beside a capture is no successor, the capture is,
    // and so is only the finished jump.
    const Position jump = fromfen("B:W14,23:B9");
    Position quiet = jump;
    quiet.bm ^= (1u << squarebit(9)) | (1u << squarebit(13));
    EXPECT_FALSE(findsuccessor(jump, quiet, found));
    Position half = jump;
    half.bm ^= (1u << squarebit(9)) | (1u << squarebit(18));
    half.wm ^= 1u << squarebit(14);
    EXPECT_FALSE(findsuccessor(jump, half, found));
    Position whole = half;
    whole.bm ^= (1u << squarebit(18)) | (1u << squarebit(27));
    whole.wm ^= 1u << squarebit(23);
    EXPECT_TRUE(findsuccessor(jump, whole, found));
}

TEST(Referee, SideWithoutAMoveLoses) {
    const struct {
        const char *fen;
        GameResult result;
    } CASES[] = {
        {"W:W29:B25,22", BLACK_WINS}, // the white man is blocked
        {"W:W:B1", BLACK_WINS},       // no white piece left
        {"B:W5,6,10:B1", WHITE_WINS}, // the black man can neither step nor jump
    };
    for (const auto &c : CASES) {
        Referee referee;
        refereestart(referee, fromfen(c.fen));
        const GameState state = refereestate(referee);
        EXPECT_EQ(state, GAME_NO_MOVE) << c.fen;
        EXPECT_EQ(stateresult(state, referee.position.side), c.result) << c.fen;
    }
    Referee open;
    refereestart(open, initialposition());
    EXPECT_EQ(refereestate(open), GAME_ON);
}

TEST(Referee, ThirdOccurrenceDraws) {
    Referee referee;
    refereestart(referee, fromfen("B:WK32:BK1,11"));
    const char *cycle[] = {"1-6", "32-27", "6-1", "27-32"};
    play(referee, cycle, 4);
    EXPECT_EQ(refereestate(referee), GAME_ON); // second occurrence
    play(referee, cycle, 3);
    EXPECT_EQ(refereestate(referee), GAME_ON);
    play(referee, cycle + 3, 1);
    EXPECT_EQ(refereestate(referee), GAME_REPETITION);
    EXPECT_EQ(stateresult(GAME_REPETITION, referee.position.side), DRAWN);
}

bool kingstep(const Position &position, const Move &move) {
    const bool black = position.side == BLACK;
    return black ? (move.bk != 0 && move.bm == 0 && move.wm == 0 && move.wk == 0)
                 : (move.wk != 0 && move.wm == 0 && move.bm == 0 && move.bk == 0);
}

// A walk of king steps that never repeats a position, found by backtracking.
bool wander(std::vector<Position> &path, int plies) {
    if (plies == 0)
        return true;
    MoveList list;
    const Position here = path.back();
    const int count = legalmoves(here, list);
    for (int i = 0; i < count; i++) {
        if (!kingstep(here, list.moves[i]))
            continue;
        Position next = here;
        makemove(next, list.moves[i]);
        bool repeated = false;
        for (const Position &p : path)
            repeated = repeated || (sameboard(p, next) && p.side == next.side);
        if (repeated)
            continue;
        path.push_back(next);
        if (wander(path, plies - 1))
            return true;
        path.pop_back();
    }
    return false;
}

// Kings wander without repeating a position: the 80th quiet ply ends the game, and a man's
// step or a capture restarts the count.
TEST(Referee, FortyMovesEachWithoutProgressDraw) {
    std::vector<Position> path{fromfen("B:WK29,K32,21:BK1,K4,12")};
    ASSERT_TRUE(wander(path, QUIET_PLY_LIMIT));
    Referee referee;
    refereestart(referee, path[0]);
    for (int ply = 0; ply < QUIET_PLY_LIMIT; ply++) {
        ASSERT_EQ(refereestate(referee), GAME_ON) << "ply " << ply;
        Move move{};
        ASSERT_TRUE(findsuccessor(referee.position, path[ply + 1], move));
        refereeplay(referee, move);
    }
    EXPECT_EQ(referee.quiet_plies, QUIET_PLY_LIMIT);
    EXPECT_EQ(refereestate(referee), GAME_QUIET_MOVES);
    EXPECT_EQ(stateresult(GAME_QUIET_MOVES, referee.position.side), DRAWN);

    // One ply earlier a man's step would have kept the game going.
    Referee progress;
    refereestart(progress, referee.position);
    progress.quiet_plies = QUIET_PLY_LIMIT - 1;
    MoveList list;
    const int count = legalmoves(progress.position, list);
    for (int i = 0; i < count; i++)
        if ((progress.position.side == BLACK ? list.moves[i].bm : list.moves[i].wm) != 0) {
            refereeplay(progress, list.moves[i]);
            break;
        }
    EXPECT_EQ(progress.quiet_plies, 0);
    EXPECT_EQ(refereestate(progress), GAME_ON);
}

TEST(Referee, MoveLimitDraws) {
    Referee referee;
    refereestart(referee, initialposition());
    referee.ply = GAME_PLY_LIMIT - 1;
    EXPECT_EQ(refereestate(referee), GAME_ON);
    refereeplay(referee, typed(referee.position, "11-15"));
    EXPECT_EQ(refereestate(referee), GAME_MOVE_LIMIT);
    EXPECT_EQ(stateresult(GAME_MOVE_LIMIT, referee.position.side), DRAWN);
}

TEST(Referee, ResultTexts) {
    EXPECT_STREQ(resulttext(BLACK_WINS), "1-0");
    EXPECT_STREQ(resulttext(WHITE_WINS), "0-1");
    EXPECT_STREQ(resulttext(DRAWN), "1/2-1/2");
    EXPECT_STREQ(resulttext(UNFINISHED), "*");
}
