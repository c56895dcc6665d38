/*
 * Turns moves into text and text into moves. A move holds only changed squares, so findpath
 * rebuilds the squares it visits, by a depth-first search over jumps when pieces are taken.
 * Writing compares the path with those of the other legal moves to choose the short or the full
 * form. Reading splits the text into squares and keeps the legal moves whose path fits them, so a
 * text is judged only against a given position.
 */
#include "notation.h"

#include <cstdio>
#include <cstring>

#include "board/movegen.h"

namespace quor::tools {

namespace {

// The bit one diagonal step from bit in direction (drow, dcolumn), or -1 off the board.
int neighbour(int bit, int drow, int dcolumn) {
    const int row = rowof(bit) + drow;
    const int column = columnof(bit) + dcolumn;
    if (row < 0 || row > 7 || column < 0 || column > 7)
        return -1;
    // A row has four playable squares and a diagonal step leads from one to another, so halving
    // the column gives the index in the row: row 2 with column 4 or 5 is bit 4 * 2 + 2 = 10.
    return 4 * row + column / 2;
}

// The landing squares that must appear, in order, in the path being searched for: the
// interior squares of the text the user gave (the leaving and arrival squares are checked
// by the caller).
struct PathWanted {
    int origin; // square number, 0 for any
    const int *squares;
    int count;
};

struct PathSearch {
    uint32_t target;     // every piece the move takes
    int destination;     // bit
    int forward;         // +1 for Black's men, -1 for White's
    uint32_t crown_row;  // the mover's promotion row
    PathWanted wanted;
    MovePath path;
};

// The wanted squares need only appear in order, not side by side, so one greedy pass is enough: 18
// wanted fits the path 9, 18, 27. The first and last squares of the path are not looked at, and an
// empty wish fits at once.
bool wantedfits(const PathSearch &search) {
    int next = 0;
    for (int i = 1; i + 1 < search.path.count && next < search.wanted.count; i++)
        if (search.path.squares[i] == search.wanted.squares[next])
            next++;
    return next == search.wanted.count;
}

// Follows jumps over pieces of the target set only; the working occupancy drops each taken
// piece at once and moves the jumper, as the capture rules of the generator do.
bool followjumps(PathSearch &search, int square, bool king, uint32_t taken, uint32_t occupancy) {
    static const int DIRECTIONS[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    for (const auto &direction : DIRECTIONS) {
        // A man jumps only forward; a king tries all four directions.
        if (!king && direction[0] != search.forward)
            continue;
        const int over = neighbour(square, direction[0], direction[1]);
        if (over < 0)
            continue;
        const int landing = neighbour(over, direction[0], direction[1]);
        if (landing < 0)
            continue;
        const uint32_t overbit = 1u << over;
        const uint32_t landingbit = 1u << landing;
        // The piece jumped must belong to the move and still be on the board, and the landing
        // square must be empty in the working occupancy. A taken piece has left that occupancy, so
        // its square can be landed on later.
        if (!(search.target & overbit) || (taken & overbit) || (occupancy & landingbit))
            continue;
        if (search.path.count >= MAX_PATH_SQUARES)
            return false;
        const uint32_t now_taken = taken | overbit;
        // Clearing the square just left lets a king come back to it later in the same sequence.
        const uint32_t now_occupancy = (occupancy & ~overbit & ~(1u << square)) | landingbit;
        search.path.squares[search.path.count++] = squarenumber(landing);
        // Reaching the destination is not enough: the search goes on until the whole target set is
        // taken and the wanted squares have been passed. On success the path stays in search for
        // the caller.
        if (now_taken == search.target && landing == search.destination && wantedfits(search))
            return true;
        // A man that lands on its promotion row ends its move there, so no further jump is tried
        // from that square.
        const bool crowned = !king && (landingbit & search.crown_row);
        if (!crowned && followjumps(search, landing, king, now_taken, now_occupancy))
            return true;
        // This direction led nowhere; its landing square is dropped before the next one is tried.
        search.path.count--;
    }
    return false;
}

bool findpath(const Position &position, const Move &move, PathWanted wanted, MovePath &path) {
    const bool black = position.side == BLACK;
    const uint32_t own_men = black ? position.bm : position.wm;
    const uint32_t own_kings = black ? position.bk : position.wk;
    const uint32_t opp = black ? (position.wm | position.wk) : (position.bm | position.bk);
    // Men and kings are joined in one mask, so a man that crowns, leaving one set and arriving in
    // the other, still gives one square left and one entered.
    const uint32_t changed = black ? (move.bm | move.bk) : (move.wm | move.wk);
    const uint32_t taken = black ? (move.wm | move.wk) : (move.bm | move.bk);
    const uint32_t mine = own_men | own_kings;
    const uint32_t from = changed & mine;
    const uint32_t to = changed & ~mine;
    path = MovePath{};
    // At most one own piece may leave and one arrive, and whatever is taken must be an opponent's
    // piece; other masks are not a move of this position.
    if (popcount(from) > 1 || popcount(to) > 1 || (taken & ~opp) != 0)
        return false;
    if (taken == 0) {
        // A step visits no square between its ends, so a text with interior squares cannot fit it.
        if (from == 0 || to == 0 || wanted.count != 0)
            return false;
        if (wanted.origin != 0 && wanted.origin != squarenumber(lowestbit(from)))
            return false;
        path.count = 2;
        path.squares[0] = squarenumber(lowestbit(from));
        path.squares[1] = squarenumber(lowestbit(to));
        return true;
    }
    PathSearch search{};
    search.target = taken;
    search.forward = black ? 1 : -1;
    search.crown_row = black ? BLACK_CROWN_ROW : WHITE_CROWN_ROW;
    search.wanted = wanted;
    // A king that takes pieces in a ring and comes back changes none of its own squares;
    // any king of the mover may then be the one.
    uint32_t origins = from != 0 ? from : (to == 0 ? own_kings : 0);
    // The candidates are tried from the lowest bit up, and the first that completes the capture
    // gives the path. When no square changed, the destination is the origin itself.
    while (origins != 0) {
        const int origin = lowestbit(origins);
        origins &= origins - 1;
        if (wanted.origin != 0 && wanted.origin != squarenumber(origin))
            continue;
        const bool king = (own_kings >> origin) & 1u;
        search.destination = to != 0 ? lowestbit(to) : origin;
        search.path.count = 1;
        search.path.squares[0] = squarenumber(origin);
        search.path.capture = true;
        if (followjumps(search, origin, king, 0, occupied(position))) {
            path = search.path;
            return true;
        }
    }
    return false;
}

// The list and count are handed back so that the caller can go through the legal moves without
// generating them again.
bool islegal(const Position &position, const Move &move, MoveList &list, int &count) {
    count = legalmoves(position, list);
    for (int i = 0; i < count; i++)
        if (list.moves[i] == move)
            return true;
    return false;
}

} // namespace

// Without wanted squares the first route found is taken. When several routes take the same pieces
// between the same squares, the order of DIRECTIONS decides which is reported.
bool movepath(const Position &position, const Move &move, MovePath &path) {
    return findpath(position, move, PathWanted{0, nullptr, 0}, path);
}

// The text must have room for NOTATION_SIZE characters. With full false the interior squares are
// skipped: 9, 18, 27 becomes "9x27".
void pathtext(const MovePath &path, bool full, char *text) {
    int n = snprintf(text, NOTATION_SIZE, "%d", path.squares[0]);
    const char separator = path.capture ? 'x' : '-';
    for (int i = 1; i < path.count; i++) {
        if (!full && i < path.count - 1)
            continue;
        n += snprintf(text + n, static_cast<size_t>(NOTATION_SIZE - n), "%c%d", separator, path.squares[i]);
    }
}

bool notatemove(const Position &position, const Move &move, char *text) {
    text[0] = 0;
    MoveList list;
    int count = 0;
    MovePath path;
    if (!islegal(position, move, list, count) || !movepath(position, move, path))
        return false;
    const int origin = path.squares[0];
    const int destination = path.squares[path.count - 1];
    bool shared = false;
    for (int i = 0; i < count && !shared; i++) {
        MovePath other;
        // A second listing of the same move is no rival, so it does not force the long form. Only
        // a different move with the same two ends does.
        if (!(list.moves[i] == move) && movepath(position, list.moves[i], other))
            shared = other.squares[0] == origin && other.squares[other.count - 1] == destination;
    }
    pathtext(path, shared, text);
    return true;
}

// Each round reads one number and then needs a separator or the end, so "9x18x27" gives 9, 18, 27
// with capture set, while "11-" fails for want of a number after the dash. Three digits, as in
// "011", are refused too.
int parsesquares(const char *text, int *squares, int capacity, bool &capture) {
    int count = 0;
    capture = false;
    const char *p = text;
    for (;;) {
        if (*p < '0' || *p > '9')
            return 0;
        int number = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + (*p++ - '0');
            if (++digits > 2)
                return 0;
        }
        if (number < 1 || number > 32 || count >= capacity)
            return 0;
        squares[count++] = number;
        if (*p == 0)
            break;
        if (*p == 'x' || *p == 'X')
            capture = true;
        else if (*p != '-')
            return 0;
        p++;
    }
    // "a-b-c" is not a notation of anything; several squares are landing squares of a jump.
    if (count > 2 && !capture)
        return 0;
    return count;
}

int fittingmoves(const Position &position, const char *text, Move *moves, int capacity) {
    int squares[MAX_PATH_SQUARES];
    bool capture = false;
    const int n = parsesquares(text, squares, MAX_PATH_SQUARES, capture);
    if (n == 0)
        return -1;
    MoveList list;
    const int count = legalmoves(position, list);
    int found = 0;
    for (int i = 0; i < count; i++) {
        const Move &candidate = list.moves[i];
        MovePath path;
        bool fits = false;
        if (n == 1) {
            fits = movepath(position, candidate, path) && path.squares[path.count - 1] == squares[0];
        } else {
            // "9x18x27" asks for origin 9, interior square 18 and arrival 27. The arrival is
            // compared afterwards, since findpath takes the destination from the move itself.
            const PathWanted wanted{squares[0], squares + 1, n - 2};
            fits = findpath(position, candidate, wanted, path) && path.squares[path.count - 1] == squares[n - 1];
        }
        if (!fits)
            continue;
        // The capture generator may list the same sequence twice (two routes that take the
        // same pieces); that is still one move.
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = list.moves[j] == candidate;
        if (seen)
            continue;
        if (found < capacity)
            moves[found] = candidate;
        // Counting goes on past capacity, so the result can exceed the number of moves stored.
        found++;
    }
    return found;
}

MoveParse parsemove(const Position &position, const char *text, Move &move) {
    // Two places are enough to tell one fit from several. When the text is ambiguous, move still
    // receives the first fit.
    Move fits[2];
    const int found = fittingmoves(position, text, fits, 2);
    if (found < 0)
        return MOVE_SYNTAX;
    if (found == 0)
        return MOVE_ILLEGAL;
    move = fits[0];
    return found == 1 ? MOVE_FOUND : MOVE_AMBIGUOUS;
}

const char *moveparsetext(MoveParse result) {
    switch (result) {
    case MOVE_FOUND:
        return "legal move";
    case MOVE_SYNTAX:
        return "not a move (write it as 11-15, 9x18, or 9x18x27 for a multi-jump)";
    case MOVE_ILLEGAL:
        return "not a legal move here";
    case MOVE_AMBIGUOUS:
        return "more than one move fits; give every landing square, as in 9x18x27";
    }
    return "";
}

} // namespace quor::tools
