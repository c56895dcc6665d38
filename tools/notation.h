// Moves as people and game files write them: "11-15" for a step, "9x18" for a capture, and
// for a multi-jump either the leaving and arrival squares alone ("9x27") when no other legal
// move joins them, or every landing square ("9x18x27").
//
// A Move only says which squares change, so the landing squares of a jump sequence are
// found again by following jumps over exactly the pieces the move takes.
#pragma once

#include "board/position.h"

namespace quor::tools {

// A king can take at most 12 pieces: 13 squares, the leaving square included.
constexpr int MAX_PATH_SQUARES = 13;
// Room for the longest full notation ("nn" and "xnn" per square) and the terminating zero.
constexpr int NOTATION_SIZE = 3 * MAX_PATH_SQUARES + 1;

struct MovePath {
    int count;                        // squares in the path, 2 or more
    int squares[MAX_PATH_SQUARES];    // square numbers 1..32, leaving square first
    bool capture;
};

// The squares a legal move of position visits. False when the move is not a step or a jump
// sequence of position (only the moves of its legal-move list are).
bool movepath(const Position &position, const Move &move, MovePath &path);

// "11-15", "9x27" (full false) or "9x18x27" (full true).
void pathtext(const MovePath &path, bool full, char *text);

// The text of a legal move: leaving and arrival squares, or every landing square when another
// legal move has the same two. False (text empty) when the move is not legal in position.
bool notatemove(const Position &position, const Move &move, char *text);

enum MoveParse {
    MOVE_FOUND,     // exactly one legal move fits
    MOVE_SYNTAX,    // not a move text
    MOVE_ILLEGAL,   // a move text, but no legal move fits
    MOVE_AMBIGUOUS, // several legal moves fit; more landing squares are needed
};

// Reads a move typed or written as above (the separators '-' and 'x' are both accepted for
// either kind of move, since only one kind is ever legal at a time; a single square number
// names the one legal move that arrives there) and finds it among the legal moves.
MoveParse parsemove(const Position &position, const char *text, Move &move);

// The legal moves that fit a move text as parsemove reads it, each once, the first capacity
// of them in moves. Returns how many fit, or -1 when text is not a move text.
int fittingmoves(const Position &position, const char *text, Move *moves, int capacity);

// The squares of a move text, without looking at any position: 0 when text is not of the form
// "n", "n-n" or "nxnx...xn" with numbers 1..32.
int parsesquares(const char *text, int *squares, int capacity, bool &capture);

// A one-line reason for a failed parse, for messages.
const char *moveparsetext(MoveParse result);

} // namespace quor::tools
