// The referee of a game between two players, at least one of them an engine: it knows the
// rules of the game, so the tool never has to trust what a player hands back.
//
// - A move is legal when the board after it is one of the successors the generators list
//   for the position (captures when there are any, else every move).
// - The side to move loses when it has no legal move (no pieces, or every piece blocked).
// - A game is drawn on the third occurrence of the same position with the same side to move.
// - A game is drawn when 40 moves by each side (80 plies) pass without a capture or a move of
//   a man: the tournament rule that stops a won position being played on for ever.
// - A game is drawn at the move limit, MOVE_LIMIT moves by each side counted from the game's
//   starting position. The 40-move rule already bounds every game; the limit is a plain
//   guard against a game that shuffles men back and forth by captures and crowning for
//   hundreds of moves, and no real game comes near it.
#pragma once

#include "board/position.h"

namespace quor::tools {

constexpr int QUIET_MOVE_LIMIT = 40;               // moves by each side
constexpr int QUIET_PLY_LIMIT = 2 * QUIET_MOVE_LIMIT;
constexpr int MOVE_LIMIT = 200;                    // moves by each side
constexpr int GAME_PLY_LIMIT = 2 * MOVE_LIMIT;
constexpr int REPETITION_DRAW = 3;                 // occurrences

enum GameState {
    GAME_ON,
    GAME_NO_MOVE,       // the side to move has no legal move and has lost
    GAME_REPETITION,    // drawn: the position occurred for the third time
    GAME_QUIET_MOVES,   // drawn: 40 moves each without a capture or a man's move
    GAME_MOVE_LIMIT,    // drawn: the move limit
};

// Results, written the way game files write them: the side that moves first (Black) is named
// first, so "1-0" is a win for Black.
enum GameResult { UNFINISHED, BLACK_WINS, WHITE_WINS, DRAWN };

struct Referee {
    Position position;
    int ply;          // plies played from the starting position
    int quiet_plies;  // plies since the last capture or man's move
    // The positions since the last capture or man's move, the current one last; only they can
    // recur. The 40-move rule ends the game before this fills.
    int recent_count;
    Position recent[QUIET_PLY_LIMIT + 1];
};

void refereestart(Referee &referee, const Position &start);

// The legal move that turns position into after (same side information is not needed: after is
// compared on its four bitboards). Returns false when after is no successor of position.
bool findsuccessor(const Position &position, const Position &after, Move &move);

// Plays a move that the caller has checked (findsuccessor or the notation parser).
void refereeplay(Referee &referee, const Move &move);

// What holds for the current position: the game goes on, or how it ended.
GameState refereestate(const Referee &referee);

// The result a finished state gives, seen from the position's side to move.
GameResult stateresult(GameState state, int side_to_move);

// "1-0", "0-1", "1/2-1/2" or "*".
const char *resulttext(GameResult result);

// A short description of why a game ended: "White has no move", "threefold repetition", ...
const char *statetext(GameState state, int side_to_move);

} // namespace quor::tools
