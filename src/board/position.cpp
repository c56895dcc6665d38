#include "board/position.h"

#include <cstdio>

namespace quor {

void movetext(const Move &m, const Position &before, char *text) {
    const bool black = before.side == BLACK;
    const uint32_t own = black ? (m.bm | m.bk) : (m.wm | m.wk);
    const uint32_t opp = black ? (m.wm | m.wk) : (m.bm | m.bk);
    const uint32_t mine = black ? (before.bm | before.bk) : (before.wm | before.wk);
    const uint32_t from = own & mine;
    const uint32_t to = own & ~mine;
    // A king capture that ends on its own square changes none of the mover's squares; the
    // only square it can be named by is then unknown, and 0 is printed for it.
    const int origin = from != 0 ? squarenumber(lowestbit(from)) : 0;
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
