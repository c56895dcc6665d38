/*
 * Converts between the host's 8 x 8 array and the four bitboards of a Position. Both directions
 * walk bits 0..31 and find the cell through the same columnof and rowof, so the two mappings must
 * stay alike.
 */
#include "interface/hostboard.h"

namespace quor {

void readhostboard(const int32_t (*board)[8], Position &position) {
    // The loop only sets bits, so pieces from an earlier position would remain without this.
    position.bm = position.bk = position.wm = position.wk = 0;
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        switch (board[columnof(b)][rowof(b)]) {
        case SQUARE_WHITE_MAN:
            position.wm |= bit;
            break;
        case SQUARE_BLACK_MAN:
            position.bm |= bit;
            break;
        case SQUARE_WHITE_KING:
            position.wk |= bit;
            break;
        case SQUARE_BLACK_KING:
            position.bk |= bit;
            break;
        default:
            break;
        }
    }
}

void writehostboard(const Position &position, int32_t (*board)[8]) {
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        int32_t code = SQUARE_EMPTY;
        // A square the host's bitboards give to two pieces shows the first of these.
        if (position.bm & bit)
            code = SQUARE_BLACK_MAN;
        else if (position.bk & bit)
            code = SQUARE_BLACK_KING;
        else if (position.wm & bit)
            code = SQUARE_WHITE_MAN;
        else if (position.wk & bit)
            code = SQUARE_WHITE_KING;
        // Empty squares are written too, which clears the square a piece has left.
        board[columnof(b)][rowof(b)] = code;
    }
}

} // namespace quor
