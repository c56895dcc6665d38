/*
 * Reads a position text into a host board or a Position and names the first thing wrong with it.
 * One tokenizer cuts the text twice, at ':' into fields and then at ',' into pieces, without
 * copying it. A fault inside the text does not stop the reading: it is noted and later pieces are
 * still placed. The Position form goes through a temporary host board, so both forms follow the
 * same rules.
 */
#include "interface/positionstring.h"

namespace quor {
namespace {

constexpr char FIELD_SEPARATOR = ':';
constexpr char ITEM_SEPARATOR = ',';
constexpr char KING_LETTER = 'K';
// A closing full stop, as game files write after a position, is not a fault.
constexpr char CLOSING_STOP = '.';
// Digits beyond this value can only make a number that is skipped anyway.
constexpr int NUMBER_CAP = 1000;

// A view into the caller's text, not closed by a zero, so length must bound every read.
struct Span {
    const char *text;
    int length;
};

// The next run of characters up to `separator` or the end of `span`, after skipping any
// separators; length 0 when nothing is left. Advances span past the token.
Span nexttoken(Span &span, char separator) {
    // Skipping the whole run means an empty field cannot hold its place: in "W::B1" the token B1
    // becomes the white field and the black one is missing.
    while (span.length > 0 && *span.text == separator) {
        span.text++;
        span.length--;
    }
    Span token{span.text, 0};
    while (span.length > 0 && *span.text != separator) {
        span.text++;
        span.length--;
        token.length++;
    }
    return token;
}

int textlength(const char *text) {
    int n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

// The first fault stays, so the order of the checks decides which one is reported.
void notefault(int &fault, int found) {
    if (fault == POSITION_STRING_OK)
        fault = found;
}

bool isdigit(char c) {
    return c >= '0' && c <= '9';
}

// One ','-separated list of pieces of one colour, the field's first character skipped.
void readpieces(Span field, char colour_letter, bool last_field, int32_t man, int32_t king,
                uint32_t crown_row, int32_t (*board)[8], uint32_t &taken, int &fault) {
    // No fault is noted here: the caller has already reported the missing black field, and white
    // cannot be missing without it.
    if (field.length == 0)
        return;
    if (*field.text != colour_letter)
        notefault(fault, POSITION_STRING_BAD_COLOUR);
    Span rest{field.text + 1, field.length - 1};
    for (Span item = nexttoken(rest, ITEM_SEPARATOR); item.length > 0;
         item = nexttoken(rest, ITEM_SEPARATOR)) {
        const bool is_king = item.text[0] == KING_LETTER;
        int i = is_king ? 1 : 0;
        while (i < item.length && (item.text[i] == ' ' || item.text[i] == '\t'))
            i++;
        const int digits_start = i;
        int number = 0;
        // Stops the growth before int can overflow: "99999" goes 9, 99, 999, 9999, then 1000,
        // where further digits keep it.
        for (; i < item.length && isdigit(item.text[i]); i++)
            number = number < NUMBER_CAP ? 10 * number + (item.text[i] - '0') : NUMBER_CAP;
        // The stop is accepted only as the very last character of the field: "B1,2." passes, while
        // "B1.,2" and "B1,2.," are faults.
        const bool closing =
            last_field && rest.length == 0 && i == item.length - 1 && item.text[i] == CLOSING_STOP;
        if (i == digits_start || (i < item.length && !closing))
            notefault(fault, POSITION_STRING_BAD_SQUARE);
        // An item without digits still has number 0 and is dropped here too, so squarebit below
        // only gets 1..32.
        if (number < 1 || number > 32) {
            if (i > digits_start)
                notefault(fault, POSITION_STRING_SQUARE_RANGE);
            continue;
        }
        const int bit = squarebit(number);
        if (taken & (1u << bit))
            notefault(fault, POSITION_STRING_SQUARE_TWICE);
        if (!is_king && (crown_row & (1u << bit)))
            notefault(fault, POSITION_STRING_MAN_ON_CROWN);
        taken |= 1u << bit;
        board[columnof(bit)][rowof(bit)] = is_king ? king : man;
    }
}

} // namespace

int parsepositionstring(const char *text, int32_t (*board)[8], int32_t &side) {
    // Cleared before the early return, so null or empty text still gives an empty board with Black
    // to move.
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            board[x][y] = SQUARE_EMPTY;
    side = BLACK;
    if (text == nullptr || *text == 0)
        return POSITION_STRING_EMPTY;

    int fault = POSITION_STRING_OK;
    Span rest{text, textlength(text)};
    const Span side_field = nexttoken(rest, FIELD_SEPARATOR);
    const Span white_field = nexttoken(rest, FIELD_SEPARATOR);
    const Span black_field = nexttoken(rest, FIELD_SEPARATOR);
    // A trailing ':' yields an empty token and so is not an extra field.
    const bool more = nexttoken(rest, FIELD_SEPARATOR).length > 0;

    if (side_field.length == 1 && side_field.text[0] == 'W')
        side = WHITE;
    else if (side_field.length != 1 || side_field.text[0] != 'B')
        notefault(fault, side_field.length == 0 ? POSITION_STRING_EMPTY : POSITION_STRING_BAD_SIDE);
    if (black_field.length == 0)
        notefault(fault, POSITION_STRING_MISSING_FIELD);
    if (more)
        notefault(fault, POSITION_STRING_EXTRA_FIELD);

    // Shared by both calls, so a square listed for White and again for Black is noticed; the black
    // piece then replaces the white one.
    uint32_t taken = 0;
    readpieces(white_field, 'W', false, SQUARE_WHITE_MAN, SQUARE_WHITE_KING, WHITE_CROWN_ROW, board, taken,
               fault);
    readpieces(black_field, 'B', !more, SQUARE_BLACK_MAN, SQUARE_BLACK_KING, BLACK_CROWN_ROW, board, taken,
               fault);
    return fault;
}

int readpositionstring(const char *text, Position &position) {
    // Needs no initialiser, as the parser fills all 64 squares even on a fault.
    HostBoard board;
    int32_t side = BLACK;
    const int fault = parsepositionstring(text, board, side);
    readhostboard(board, position);
    position.side = side;
    return fault;
}

const char *positionstringfault(int fault) {
    switch (fault) {
    case POSITION_STRING_OK:
        return "well-formed";
    case POSITION_STRING_EMPTY:
        return "no position given";
    case POSITION_STRING_MISSING_FIELD:
        return "expected three fields, side:white pieces:black pieces (as in W:W21,K30:B1,2)";
    case POSITION_STRING_EXTRA_FIELD:
        return "more than three ':'-separated fields";
    case POSITION_STRING_BAD_SIDE:
        return "the side to move must be W or B";
    case POSITION_STRING_BAD_COLOUR:
        return "the white pieces must come second, led by W, and the black pieces third, led by B";
    case POSITION_STRING_BAD_SQUARE:
        return "a piece must be a square number, with K before it for a king";
    case POSITION_STRING_SQUARE_RANGE:
        return "square numbers run from 1 to 32";
    case POSITION_STRING_SQUARE_TWICE:
        return "a square is given twice";
    case POSITION_STRING_MAN_ON_CROWN:
        return "a man stands on the row where it would have been crowned";
    default:
        return "unknown fault";
    }
}

} // namespace quor
