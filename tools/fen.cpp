/*
 * Converts between a Position's bitboards and FEN text. parsefen strips a pasted tag, handles the
 * start word, splits the rest at the colons and passes each piece list to readpieces, which sets
 * the bits square by square. One mask of occupied squares serves both lists, so a square cannot be
 * used twice even across colours. A refusal fills reason and may leave the position half filled,
 * so use it only after true. writefen goes the other way.
 */
#include "fen.h"

#include <cstdio>
#include <cstring>

namespace quor::tools {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One field of pieces, after its colour letter: items "n", "Kn" or "n-m", separated by ','.
bool readpieces(const std::string &field, bool white, Position &position, uint32_t &seen,
                std::string &reason) {
    size_t i = 0;
    const char *colour = white ? "white" : "black";
    while (i < field.size()) {
        // Commas are skipped like blanks, so "1,,2" and a trailing comma pass. An empty list ends
        // the loop at once and succeeds, which is how a side without pieces is read.
        while (i < field.size() && (blank(field[i]) || field[i] == ','))
            i++;
        if (i >= field.size())
            break;
        bool king = false;
        // The K holds for the whole item: "K1-3" puts kings on 1, 2 and 3.
        if (upper(field[i]) == 'K') {
            king = true;
            i++;
        }
        int range[2] = {0, 0};
        int ends = 0;
        // Runs once for a single square and a second time only when a '-' directly follows the
        // first number. In "1-2-3" the second '-' is left over and refused below as unexpected.
        for (;;) {
            int digits = 0;
            int number = 0;
            // Three digits at most keep the number below 1000, so long input cannot overflow it. A
            // fourth digit stays unread and is refused by the next test: "021" is square 21,
            // "0021" is an error.
            while (i < field.size() && field[i] >= '0' && field[i] <= '9' && digits < 3) {
                number = number * 10 + (field[i++] - '0');
                digits++;
            }
            if (digits == 0 || number < 1 || number > 32 || (i < field.size() && field[i] >= '0' && field[i] <= '9')) {
                reason = std::string("bad ") + colour + " square in \"" + field + "\" (squares are 1 to 32)";
                return false;
            }
            range[ends++] = number;
            if (ends == 1 && i < field.size() && field[i] == '-') {
                i++;
                continue;
            }
            break;
        }
        while (i < field.size() && blank(field[i]))
            i++;
        if (i < field.size() && field[i] != ',') {
            reason = std::string("unexpected '") + field[i] + "' in the " + colour + " pieces";
            return false;
        }
        // A single square is treated as a range of one, so the loop below serves both forms.
        const int first = range[0];
        const int last = ends == 2 ? range[1] : range[0];
        if (last < first) {
            reason = std::string("empty range in the ") + colour + " pieces";
            return false;
        }
        for (int n = first; n <= last; n++) {
            const uint32_t bit = 1u << squarebit(n);
            // Tested for each square, so it also catches overlaps within one list, such as
            // "1-5,3".
            if (seen & bit) {
                reason = "square " + std::to_string(n) + " is given twice";
                return false;
            }
            seen |= bit;
            const uint32_t crown = white ? WHITE_CROWN_ROW : BLACK_CROWN_ROW;
            if (!king && (bit & crown)) {
                reason = std::string("a ") + colour + " man cannot stand on square " + std::to_string(n) +
                         ", where it would have been crowned";
                return false;
            }
            // Picks one of the four bitboards by reference, so the bit lands in the position
            // itself.
            uint32_t &board = white ? (king ? position.wk : position.wm) : (king ? position.bk : position.bm);
            board |= bit;
        }
    }
    return true;
}

std::string trimmed(const std::string &text) {
    size_t a = 0;
    size_t b = text.size();
    while (a < b && blank(text[a]))
        a++;
    while (b > a && blank(text[b - 1]))
        b--;
    return text.substr(a, b - a);
}

// The value of a pasted tag [FEN "..."], or the text itself when it is no tag.
std::string untagged(const std::string &text) {
    if (text.empty() || text[0] != '[')
        return text;
    // With a closing ']' both brackets are cut off, without one just the '['. A lone "[" gives an
    // empty string, which the length test below turns away.
    std::string inner = trimmed(text.substr(1, text.back() == ']' ? text.size() - 2 : std::string::npos));
    if (inner.size() < 3 || upper(inner[0]) != 'F' || upper(inner[1]) != 'E' || upper(inner[2]) != 'N')
        return text;
    inner = trimmed(inner.substr(3));
    // The length test keeps a single quote mark from passing as both the opening and the closing
    // one; size() - 2 would then wrap around.
    if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"')
        return trimmed(inner.substr(1, inner.size() - 2));
    // A tag that cannot be unwrapped comes back whole. Its first field then begins with '[', so
    // parsefen refuses it.
    return text;
}

bool isstart(const std::string &text) {
    std::string word;
    for (const char c : text)
        word += upper(c);
    return word == "START" || word == "STARTPOS";
}

} // namespace

bool parsefen(const char *text, Position &position, std::string &reason) {
    position = Position{0, 0, 0, 0, BLACK};
    if (text == nullptr || trimmed(text).empty()) {
        reason = "no position given; write it as in W:W21,K30:B1,2, or start";
        return false;
    }
    std::string all = untagged(trimmed(text));
    if (isstart(all)) {
        position = INITIAL_POSITION;
        return true;
    }
    // A tag with nothing between its quotes leaves the text empty here, and back() must not be
    // called on an empty string.
    if (!all.empty() && all.back() == '.')
        all.pop_back();
    std::string fields[3];
    int count = 0;
    size_t start = 0;
    // Runs one step past the end so that the last field is closed as if a colon followed:
    // "W:W21:B1" is cut at 1, 5 and 8.
    for (size_t i = 0; i <= all.size(); i++) {
        if (i < all.size() && all[i] != ':')
            continue;
        // Checked before storing, so a fourth field is refused rather than written past the array.
        if (count == 3) {
            reason = "a position has three fields: side to move, white pieces, black pieces";
            return false;
        }
        fields[count++] = trimmed(all.substr(start, i - start));
        start = i + 1;
    }
    if (count != 3) {
        reason = "a position has three fields, as in W:W21,K30:B1,2";
        return false;
    }
    const std::string side = fields[0];
    if (side.size() != 1 || (upper(side[0]) != 'W' && upper(side[0]) != 'B')) {
        reason = "the side to move is W or B";
        return false;
    }
    position.side = upper(side[0]) == 'W' ? WHITE : BLACK;
    bool had[2] = {false, false};
    uint32_t seen = 0;
    for (int f = 1; f < 3; f++) {
        const std::string &field = fields[f];
        const char letter = field.empty() ? 0 : upper(field[0]);
        if (letter != 'W' && letter != 'B') {
            reason = "each list of pieces starts with its colour, W or B";
            return false;
        }
        const bool white = letter == 'W';
        // Indexed by colour, 1 for white. With two lists and no repeats allowed, success means
        // that both colours were given, in either order.
        if (had[white]) {
            reason = std::string("two lists of ") + (white ? "white" : "black") + " pieces";
            return false;
        }
        had[white] = true;
        if (!readpieces(field.substr(1), white, position, seen, reason))
            return false;
    }
    return true;
}

// The buffer must hold FEN_SIZE characters. The longest list, 32 kings of one colour, takes 123
// plus the terminating zero.
void writefen(const Position &position, char *text) {
    int n = snprintf(text, FEN_SIZE, "%c", position.side == WHITE ? 'W' : 'B');
    for (int colour = 0; colour < 2; colour++) {
        const bool white = colour == 0;
        const uint32_t men = white ? position.wm : position.bm;
        const uint32_t kings = white ? position.wk : position.bk;
        // Written even for a side without pieces, giving for example "W:W21:B", which parsefen
        // reads back.
        n += snprintf(text + n, static_cast<size_t>(FEN_SIZE - n), ":%c", white ? 'W' : 'B');
        bool first = true;
        for (int square = 1; square <= 32; square++) {
            const uint32_t bit = 1u << squarebit(square);
            if (!((men | kings) & bit))
                continue;
            n += snprintf(text + n, static_cast<size_t>(FEN_SIZE - n), "%s%s%d", first ? "" : ",",
                          (kings & bit) ? "K" : "", square);
            first = false;
        }
    }
}

} // namespace quor::tools
