#include "boardview.h"

#include <cstdio>

namespace quor::tools {

const char *sidename(int side) { return side == WHITE ? "White" : "Black"; }

namespace {

// The square at a display row and column (row 0 at the top, column 0 at the left), as a bit,
// or -1 for a square that is not played on. The top row is the engine's row 0 (Black's back
// row) and the columns run from the engine's column 7 on the left.
int displaybit(int row, int column) {
    const int engine_column = 7 - column;
    if ((engine_column & 1) != (row & 1))
        return -1;
    return 4 * row + engine_column / 2;
}

} // namespace

char piecechar(const Position &position, int bit) {
    const uint32_t mask = 1u << bit;
    if (position.bm & mask)
        return 'b';
    if (position.bk & mask)
        return 'B';
    if (position.wm & mask)
        return 'w';
    if (position.wk & mask)
        return 'W';
    return '.';
}

std::string drawboard(const Position &position, bool numbers) {
    std::string out;
    const char *frame = "  +-----------------+";
    const char *numbered_frame = "  +-------------------------+";
    out += frame;
    if (numbers)
        out += std::string("   ") + numbered_frame;
    out += '\n';
    for (int row = 0; row < 8; row++) {
        out += "  |";
        for (int column = 0; column < 8; column++) {
            const int bit = displaybit(row, column);
            out += ' ';
            out += bit < 0 ? ' ' : piecechar(position, bit);
        }
        out += " |";
        if (numbers) {
            out += "     |";
            for (int column = 0; column < 8; column++) {
                const int bit = displaybit(row, column);
                char cell[8];
                if (bit < 0)
                    snprintf(cell, sizeof cell, "   ");
                else
                    snprintf(cell, sizeof cell, " %2d", squarenumber(bit));
                out += cell;
            }
            out += " |";
        }
        out += '\n';
    }
    out += frame;
    if (numbers)
        out += std::string("   ") + numbered_frame;
    out += '\n';
    out += std::string("  ") + sidename(position.side) + " to move\n";
    return out;
}

} // namespace quor::tools
