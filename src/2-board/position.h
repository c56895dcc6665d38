// The records every part of the engine uses to talk about the board: positions, moves,
// move lists, material counts, and the square geometry that ties them together.
#pragma once

#include <bit>
#include <cstdint>

namespace quor {

// Sides. The other side is side ^ 3.
constexpr int32_t WHITE = 1;
constexpr int32_t BLACK = 2;
constexpr int32_t SIDE_FLIP = 3;

// Bit b of a bitboard is row b / 4 and column 2 * (b % 4) + (row % 2). Row 0 is Black's back
// row; Black's men move up (towards higher bits), White's men down.
struct Position {
    uint32_t bm; // black men
    uint32_t bk; // black kings
    uint32_t wm; // white men
    uint32_t wk; // white kings
    int32_t side;
};

// A move is four XOR masks: applying it twice gives the position back.
struct Move {
    uint32_t bm;
    uint32_t bk;
    uint32_t wm;
    uint32_t wk;
};

constexpr bool operator==(const Move &a, const Move &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

// Piece counts in the order black men, black kings, white men, white kings.
struct MaterialCount {
    int32_t bm;
    int32_t bk;
    int32_t wm;
    int32_t wk;
};

// Move lists. The stored formats (transposition table, opening book) address a move by its
// index in generator order, and the search asks for "no recommended move" with index 27,
// so index 27 must always exist in the ordering values.
//
// Capacity: MAXMOVES entries, not the 28 a game position needs. Positions a host may hand in
// go beyond 28: twelve kings can have 42 ordinary steps, and kings among scattered men 34
// capture sequences (the largest counts a search over such positions found). Ordinary steps
// on disjoint boards can never exceed 49, the board's diagonal adjacencies, since each step
// uses one. King capture trees in positions no game reaches could branch further, and boards
// that put two pieces on one square count steps twice: every generator therefore keeps at
// most MOVELIST_BOUND entries (room for the all-zero closing entry of legalmoves) and drops
// the sequences beyond that bound, so every listed move is still legal and nothing is ever
// written past a list.
constexpr int MAXMOVES = 64;
constexpr int MOVELIST_BOUND = MAXMOVES - 1;
constexpr int NO_RECOMMENDED_MOVE = 27;
// For callers that want the ordering values alone (displays, tools): an index outside the
// list's room makes the generators add no recommended-move bonus anywhere.
constexpr int NO_BONUS_INDEX = -1;
static_assert(NO_RECOMMENDED_MOVE < MAXMOVES);

struct MoveList {
    Move moves[MAXMOVES];
};

using MoveValues = int32_t[MAXMOVES];

// Row masks.
constexpr uint32_t row_mask(int row) {
    return 0xFu << (4 * row);
}
constexpr uint32_t BLACK_CROWN_ROW = 0xF0000000u; // row 7
constexpr uint32_t WHITE_CROWN_ROW = 0x0000000Fu; // row 0

// Square sets shared by the generators and the evaluation.
constexpr uint32_t CENTRE = 0x00666600u;      // bits 9, 10, 13, 14, 17, 18, 21, 22
constexpr uint32_t CENTRE_RING = 0x00624600u; // bits 9, 10, 14, 17, 21, 22
constexpr uint32_t CENTRE_CORE = 0x00042000u; // bits 13, 18
constexpr uint32_t EDGE = 0xF181818Fu;        // rows 0 and 7, columns 0 and 7

inline int popcount(uint32_t x) {
    return std::popcount(x);
}
inline int lowestbit(uint32_t x) {
    return std::countr_zero(x);
}

constexpr int rowof(int bit) {
    return bit >> 2;
}
constexpr int columnof(int bit) {
    return 2 * (bit & 3) + ((bit >> 2) & 1);
}

// Square numbers 1..32 are used only in texts: bit b is number 4 * (b / 4) + 4 - b % 4.
constexpr int squarenumber(int bit) {
    return 4 * (bit >> 2) + 4 - (bit & 3);
}
constexpr int squarebit(int number) {
    return 4 * ((number - 1) >> 2) + 3 - ((number - 1) & 3);
}

// The half-turn of the board (bit b to bit 31 - b) exchanges the colours' geometry.
inline uint32_t reverse32(uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
}

inline void makemove(Position &p, const Move &m) {
    p.bm ^= m.bm;
    p.bk ^= m.bk;
    p.wm ^= m.wm;
    p.wk ^= m.wk;
    p.side ^= SIDE_FLIP;
}

inline MaterialCount countmaterial(const Position &p) {
    return {popcount(p.bm), popcount(p.bk), popcount(p.wm), popcount(p.wk)};
}

inline uint32_t occupied(const Position &p) {
    return p.bm | p.bk | p.wm | p.wk;
}

// The text of a move, "%2i%c%2i": leaving square, 'x' or '-', arrival square. The buffer
// must hold MOVETEXT_SIZE characters.
constexpr int MOVETEXT_SIZE = 8;
void movetext(const Move &m, const Position &before, char *text);

// The board picture of the log and of bookgen's output: "\n\n", then the rows from the top
// (bits 28..31) down, '-' empty, 'b'/'w' men, 'B'/'W' kings, the rows of bits 28..31,
// 20..23, 12..15 and 4..7 as "\n %c %c %c %c", the others as "\n%c %c %c %c ".
constexpr int BOARDPICTURE_SIZE = 2 + 8 * 9 + 1;
void boardpicture(const Position &position, char *text);

} // namespace quor
