// A slow generator written from the rules on board coordinates, with none of the engine's
// shifts and masks: the yardstick for the bitboard generators, their order included. Also
// random positions and the colour mirror used by the property tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "board/position.h"

namespace quor::reference {

enum Piece { NONE, BLACK_MAN, BLACK_KING, WHITE_MAN, WHITE_KING, OFF_BOARD };

inline bool onboard(int x, int y) {
    return x >= 0 && x < 8 && y >= 0 && y < 8;
}
inline int bitat(int x, int y) {
    return 4 * y + x / 2;
}
inline uint32_t maskat(int x, int y) {
    return 1u << bitat(x, y);
}

inline Piece pieceat(const Position &p, int x, int y) {
    if (!onboard(x, y))
        return OFF_BOARD;
    const uint32_t m = maskat(x, y);
    if (p.bm & m)
        return BLACK_MAN;
    if (p.bk & m)
        return BLACK_KING;
    if (p.wm & m)
        return WHITE_MAN;
    if (p.wk & m)
        return WHITE_KING;
    return NONE;
}

inline bool isblack(Piece k) {
    return k == BLACK_MAN || k == BLACK_KING;
}
inline bool iswhite(Piece k) {
    return k == WHITE_MAN || k == WHITE_KING;
}

// Directions in a king's order: up-left, up-right, down-left, down-right.
constexpr int DX[4] = {-1, 1, -1, 1};
constexpr int DY[4] = {1, 1, -1, -1};

struct Entry {
    Move move;
    int value;
};

inline bool incentre(int x, int y) {
    return x >= 2 && x <= 5 && y >= 2 && y <= 5;
}

struct Sequence {
    Position work; // the position with the jumps so far applied
    Move move;     // XOR of all changes so far
    int x, y;
    bool king;
};

inline uint32_t &ownmen(Position &p, bool black) {
    return black ? p.bm : p.wm;
}
inline uint32_t &ownkings(Position &p, bool black) {
    return black ? p.bk : p.wk;
}
inline uint32_t &ownmen(Move &m, bool black) {
    return black ? m.bm : m.wm;
}
inline uint32_t &ownkings(Move &m, bool black) {
    return black ? m.bk : m.wk;
}

inline bool canjump(const Position &p, bool black, int x, int y, int d) {
    const Piece over = pieceat(p, x + DX[d], y + DY[d]);
    const Piece land = pieceat(p, x + 2 * DX[d], y + 2 * DY[d]);
    return (black ? iswhite(over) : isblack(over)) && land == NONE;
}

inline void extend(const Sequence &s, bool black, std::vector<Entry> &out);

inline void jump(Sequence s, bool black, int d, std::vector<Entry> &out) {
    const int ox = s.x + DX[d], oy = s.y + DY[d];
    const int lx = s.x + 2 * DX[d], ly = s.y + 2 * DY[d];
    const uint32_t over = maskat(ox, oy), from = maskat(s.x, s.y), land = maskat(lx, ly);
    Piece taken = pieceat(s.work, ox, oy);
    uint32_t &board_taken = taken == BLACK_MAN    ? s.work.bm
                            : taken == BLACK_KING ? s.work.bk
                            : taken == WHITE_MAN  ? s.work.wm
                                                  : s.work.wk;
    uint32_t &move_taken = taken == BLACK_MAN    ? s.move.bm
                           : taken == BLACK_KING ? s.move.bk
                           : taken == WHITE_MAN  ? s.move.wm
                                                 : s.move.wk;
    board_taken ^= over;
    move_taken ^= over;
    const int crown_row = black ? 7 : 0;
    if (s.king) {
        ownkings(s.work, black) ^= from | land;
        ownkings(s.move, black) ^= from | land;
    } else if (ly == crown_row) {
        ownmen(s.work, black) ^= from;
        ownmen(s.move, black) ^= from;
        ownkings(s.work, black) ^= land;
        ownkings(s.move, black) ^= land;
    } else {
        ownmen(s.work, black) ^= from | land;
        ownmen(s.move, black) ^= from | land;
    }
    s.x = lx;
    s.y = ly;
    if (!s.king && ly == crown_row) {
        // Crowned: the sequence ends.
        const int value = 10 * std::popcount(black ? s.move.wm : s.move.bm) +
                          13 * std::popcount(black ? s.move.wk : s.move.bk) + 3;
        out.push_back({s.move, value});
        return;
    }
    extend(s, black, out);
}

inline void extend(const Sequence &s, bool black, std::vector<Entry> &out) {
    bool any = false;
    for (int d = 0; d < 4; d++) {
        if (!s.king && (DY[d] > 0) != black)
            continue;
        if (!canjump(s.work, black, s.x, s.y, d))
            continue;
        any = true;
        jump(s, black, d, out);
    }
    if (!any) {
        int value = 10 * std::popcount(black ? s.move.wm : s.move.bm) +
                    13 * std::popcount(black ? s.move.wk : s.move.bk);
        if (incentre(s.x, s.y))
            value += s.king ? 2 : 1;
        out.push_back({s.move, value});
    }
}

// Every capture sequence, in the engine's order: men's first jumps before kings', grouped by
// direction and then by the row parity of the jumping piece, origins ascending in a group.
inline std::vector<Entry> captures(const Position &p) {
    const bool black = p.side == BLACK;
    std::vector<Entry> out;
    struct Group {
        bool king;
        int direction;
        int parity;
    };
    std::vector<Group> groups;
    if (black)
        groups = {{false, 0, 1}, {false, 0, 0}, {false, 1, 1}, {false, 1, 0}};
    else
        groups = {{false, 2, 0}, {false, 2, 1}, {false, 3, 0}, {false, 3, 1}};
    for (int d = 0; d < 4; d++)
        for (int parity = 0; parity < 2; parity++)
            groups.push_back({true, d, parity});
    for (const Group &g : groups)
        for (int b = 0; b < 32; b++) {
            const int x = columnof(b), y = rowof(b);
            if ((y & 1) != g.parity)
                continue;
            const Piece k = pieceat(p, x, y);
            const Piece want = black ? (g.king ? BLACK_KING : BLACK_MAN) : (g.king ? WHITE_KING : WHITE_MAN);
            if (k != want || !canjump(p, black, x, y, g.direction))
                continue;
            jump(Sequence{p, Move{0, 0, 0, 0}, x, y, g.king}, black, g.direction, out);
        }
    return out;
}

// The ordinary steps in the engine's order: kings by direction (up-left, up-right, down-left,
// down-right), each even rows then odd rows; then the men's two directions, Black's even rows
// first, White's odd rows first. Origins ascending inside a group.
inline std::vector<Move> steps(const Position &p) {
    const bool black = p.side == BLACK;
    std::vector<Move> out;
    auto group = [&](bool king, int d, int parity) {
        for (int b = 0; b < 32; b++) {
            const int x = columnof(b), y = rowof(b);
            if ((y & 1) != parity)
                continue;
            const Piece want = black ? (king ? BLACK_KING : BLACK_MAN) : (king ? WHITE_KING : WHITE_MAN);
            if (pieceat(p, x, y) != want || pieceat(p, x + DX[d], y + DY[d]) != NONE)
                continue;
            Move m{0, 0, 0, 0};
            const uint32_t from = maskat(x, y), to = maskat(x + DX[d], y + DY[d]);
            const bool crowns = !king && y + DY[d] == (black ? 7 : 0);
            if (king)
                ownkings(m, black) = from | to;
            else if (crowns)
                ownmen(m, black) = from, ownkings(m, black) = to;
            else
                ownmen(m, black) = from | to;
            out.push_back(m);
        }
    };
    for (int d = 0; d < 4; d++)
        for (int parity = 0; parity < 2; parity++)
            group(true, d, parity);
    const int first = black ? 0 : 2;
    const int parity_first = black ? 0 : 1;
    for (int d = first; d < first + 2; d++)
        for (int i = 0; i < 2; i++)
            group(false, d, parity_first ^ i);
    return out;
}

inline uint64_t perft(const Position &p, int depth) {
    std::vector<Move> moves;
    const std::vector<Entry> caps = captures(p);
    if (!caps.empty())
        for (const Entry &e : caps)
            moves.push_back(e.move);
    else
        moves = steps(p);
    if (depth <= 1)
        return moves.size();
    uint64_t n = 0;
    for (const Move &m : moves) {
        Position child = p;
        makemove(child, m);
        n += perft(child, depth - 1);
    }
    return n;
}

// The half-turn of the board with the colours exchanged.
inline Position mirror(const Position &p) {
    return {reverse32(p.wm), reverse32(p.wk), reverse32(p.bm), reverse32(p.bk), p.side ^ SIDE_FLIP};
}
inline Move mirror(const Move &m) {
    return {reverse32(m.wm), reverse32(m.wk), reverse32(m.bm), reverse32(m.bk)};
}

inline auto key(const Move &m) {
    return std::make_tuple(m.bm, m.bk, m.wm, m.wk);
}

// Random legal-looking positions: disjoint boards, no man on its crowning row. Up to
// max_per_kind pieces of each kind; dense boards give many captures.
inline Position randomposition(std::mt19937 &rng, int max_per_kind = 8) {
    Position p{0, 0, 0, 0, (rng() & 1) ? BLACK : WHITE};
    std::uniform_int_distribution<int> count(0, max_per_kind);
    std::uniform_int_distribution<int> square(0, 31);
    uint32_t *boards[4] = {&p.bm, &p.bk, &p.wm, &p.wk};
    const uint32_t forbidden[4] = {BLACK_CROWN_ROW, 0, WHITE_CROWN_ROW, 0};
    for (int k = 0; k < 4; k++) {
        const int n = count(rng);
        for (int i = 0, tries = 0; i < n && tries < 200; tries++) {
            const uint32_t bit = 1u << square(rng);
            if ((occupied(p) & bit) || (forbidden[k] & bit))
                continue;
            *boards[k] |= bit;
            i++;
        }
    }
    return p;
}

} // namespace quor::reference
