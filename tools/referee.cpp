/*
 * Follows a game ply by ply and decides when it has ended. refereestart comes first; findsuccessor
 * then turns a board into the legal move that leads to it, refereeplay applies that move and
 * updates the counters and recent positions, and refereestate judges the game from them.
 * stateresult and statetext turn that verdict into a result and a reason, given the side to move.
 */
#include "referee.h"

#include "board/movegen.h"

namespace quor::tools {

// Leaves out the side to move; where that matters, as for repetition, the caller compares it
// separately.
static bool sameboard(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

void refereestart(Referee &referee, const Position &start) {
    referee.position = start;
    referee.ply = 0;
    referee.quiet_plies = 0;
    // The start counts as its own first occurrence, so returning to it twice makes the draw.
    referee.recent_count = 1;
    referee.recent[0] = start;
}

bool findsuccessor(const Position &position, const Position &after, Move &move) {
    MoveList list;
    const int count = legalmoves(position, list);
    for (int i = 0; i < count; i++) {
        Position child = position;
        makemove(child, list.moves[i]);
        if (sameboard(child, after)) {
            // If several captures leave the same board, the first one listed is taken.
            move = list.moves[i];
            return true;
        }
    }
    return false;
}

void refereeplay(Referee &referee, const Move &move) {
    // These three are worked out before makemove, while position.side is still the mover's.
    const bool black = referee.position.side == BLACK;
    const bool capture = black ? (move.wm | move.wk) != 0 : (move.bm | move.bk) != 0;
    const bool man_moved = black ? move.bm != 0 : move.wm != 0;
    makemove(referee.position, move);
    referee.ply++;
    if (capture || man_moved) {
        // Nothing before an irreversible move can occur again.
        referee.quiet_plies = 0;
        referee.recent_count = 0;
    } else {
        referee.quiet_plies++;
    }
    // The start and 80 quiet plies fill indexes 0 to 80; later positions are not stored.
    if (referee.recent_count <= QUIET_PLY_LIMIT)
        referee.recent[referee.recent_count++] = referee.position;
}

GameState refereestate(const Referee &referee) {
    MoveList list;
    // Tested before the draws: a move that leaves no reply wins even on the 80th quiet ply.
    if (legalmoves(referee.position, list) == 0)
        return GAME_NO_MOVE;
    // The current position is normally in the list too and counts itself.
    int occurrences = 0;
    for (int i = 0; i < referee.recent_count; i++)
        if (sameboard(referee.recent[i], referee.position) && referee.recent[i].side == referee.position.side)
            occurrences++;
    if (occurrences >= REPETITION_DRAW)
        return GAME_REPETITION;
    if (referee.quiet_plies >= QUIET_PLY_LIMIT)
        return GAME_QUIET_MOVES;
    if (referee.ply >= GAME_PLY_LIMIT)
        return GAME_MOVE_LIMIT;
    return GAME_ON;
}

GameResult stateresult(GameState state, int side_to_move) {
    switch (state) {
    case GAME_ON:
        return UNFINISHED;
    case GAME_NO_MOVE:
        return side_to_move == BLACK ? WHITE_WINS : BLACK_WINS;
    case GAME_REPETITION:
    case GAME_QUIET_MOVES:
    case GAME_MOVE_LIMIT:
        return DRAWN;
    }
    return UNFINISHED;
}

const char *resulttext(GameResult result) {
    switch (result) {
    case BLACK_WINS:
        return "1-0";
    case WHITE_WINS:
        return "0-1";
    case DRAWN:
        return "1/2-1/2";
    case UNFINISHED:
        break;
    }
    return "*";
}

const char *statetext(GameState state, int side_to_move) {
    switch (state) {
    case GAME_ON:
        return "game in progress";
    case GAME_NO_MOVE:
        return side_to_move == BLACK ? "Black has no move" : "White has no move";
    case GAME_REPETITION:
        return "threefold repetition";
    case GAME_QUIET_MOVES:
        return "40 moves each without a capture or a man's move";
    case GAME_MOVE_LIMIT:
        static_assert(MOVE_LIMIT == 200, "the text below names the limit");
        return "move limit of 200 moves each";
    }
    return "";
}

} // namespace quor::tools
