#include "board/position.h"

#include <cstdio>

#include "board/bitboards.h"

namespace quor {

void movetext(const Move &m, const Position &before, char *text) {
    const bool black = before.side == BLACK;
    const uint32_t own = black ? (m.bm | m.bk) : (m.wm | m.wk);
    const uint32_t opp = black ? (m.wm | m.wk) : (m.bm | m.bk);
    const uint32_t mine = black ? (before.bm | before.bk) : (before.wm | before.wk);
    const uint32_t from = own & mine;
    const uint32_t to = own & ~mine;
    // A king capture that ends on its own square changes none of the mover's squares. It is
    // named by the square of the king that can begin it: one whose first jump takes a piece
    // the move takes (the lowest such king; 0 when there is none).
    int origin = from != 0 ? squarenumber(lowestbit(from)) : 0;
    if (from == 0 && opp != 0) {
        const uint32_t kings = black ? before.bk : before.wk;
        const uint32_t empty = ~occupied(before);
        for (uint32_t k = kings; k != 0; k &= k - 1) {
            const uint32_t king = k & (0u - k);
            const uint32_t land = (board::stepupleft(board::stepupleft(king) & opp) |
                                   board::stepupright(board::stepupright(king) & opp) |
                                   board::stepdownleft(board::stepdownleft(king) & opp) |
                                   board::stepdownright(board::stepdownright(king) & opp)) &
                                  empty;
            if (land != 0) {
                origin = squarenumber(lowestbit(king));
                break;
            }
        }
    }
    const int destination = to != 0 ? squarenumber(lowestbit(to)) : origin;
    snprintf(text, MOVETEXT_SIZE, "%2i%c%2i", origin, opp != 0 ? 'x' : '-', destination);
}

void boardpicture(const Position &position, char *text) {
    char *out = text;
    *out++ = '\n';
    *out++ = '\n';
    for (int row = 7; row >= 0; row--) {
        *out++ = '\n';
        if (row & 1)
            *out++ = ' ';
        for (int i = 0; i < 4; i++) {
            const uint32_t bit = 1u << (4 * row + i);
            char c = '-';
            if (position.bm & bit)
                c = 'b';
            else if (position.bk & bit)
                c = 'B';
            else if (position.wm & bit)
                c = 'w';
            else if (position.wk & bit)
                c = 'W';
            *out++ = c;
            if (i < 3 || !(row & 1))
                *out++ = ' ';
        }
    }
    *out = 0;
}

} // namespace quor
