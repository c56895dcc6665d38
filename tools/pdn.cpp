/*
 * Writes and reads games as PDN text. Both directions replay the game from its start position,
 * because a move's text has a meaning only in the position where it is played. Writing sends the
 * move text through a line wrapper; reading moves a single cursor, Reader, through the text, first
 * over the tags, then over the moves, with filler skipped between them. The reading functions
 * report failure by a false return and leave the reason, with its line number, in the reader.
 */
#include "pdn.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fen.h"
#include "notation.h"
#include "system/localtime.h"

namespace quor::tools {

Position initialposition() { return INITIAL_POSITION; }

std::string pdntoday() {
    const time_t now = time(nullptr);
    struct tm parts;
    // The question marks stay when the local time cannot be had.
    char text[16] = "????.??.??";
    if (localparts(now, parts))
        strftime(text, sizeof text, "%Y.%m.%d", &parts);
    return text;
}

// A name is kept once and in its first place, so when a game text repeats a tag, the later value
// replaces the earlier one.
void pdnsettag(PdnGame &game, const char *name, const std::string &value) {
    for (PdnTag &tag : game.tags)
        if (tag.name == name) {
            tag.value = value;
            return;
        }
    game.tags.push_back(PdnTag{name, value});
}

// The pointer leads into the game's own string and holds only until that tag or the tag list is
// changed.
const char *pdntag(const PdnGame &game, const char *name) {
    for (const PdnTag &tag : game.tags)
        if (tag.name == name)
            return tag.value.c_str();
    return nullptr;
}

// Both lists grow together, so a move and its comment share an index.
void pdnaddmove(PdnGame &game, const Move &move, const std::string &comment) {
    game.moves.push_back(move);
    game.comments.push_back(comment);
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

constexpr size_t LINE_WIDTH = 79;

// These tags are written from the game's result and start position. Stored copies are passed over,
// or they would appear twice and might disagree.
bool derivedtag(const std::string &name) {
    return name == "Result" || name == "GameType" || name == "SetUp" || name == "FEN";
}

void writetag(std::string &out, const char *name, const std::string &value) {
    out += '[';
    out += name;
    out += " \"";
    for (const char c : value) {
        // Quotes and backslashes get a backslash in front, which readtag takes off again.
        if (c == '"' || c == '\\')
            out += '\\';
        // A tag is one line; other control characters would break it for every reader.
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    out += "\"]\n";
}

// Move text is wrapped into lines of at most LINE_WIDTH characters; a word longer than that
// stands on its own line.
struct Wrapper {
    std::string &out;
    size_t column;
    void word(const std::string &w) {
        // The 1 is the blank before the word. At column 75 a word of 3 characters ends at 79 and
        // fits; one of 4 would reach 80 and starts a new line.
        if (column > 0 && column + 1 + w.size() > LINE_WIDTH) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            column++;
        }
        out += w;
        column += w.size();
    }
};

// A comment cannot hold a closing brace; braces inside become parentheses and line breaks
// become blanks, and the words are wrapped like the moves.
void writecomment(Wrapper &wrap, const std::string &comment) {
    std::string clean;
    for (const char c : comment) {
        if (c == '{')
            clean += '(';
        else if (c == '}')
            clean += ')';
        else if (c == '\n' || c == '\r' || c == '\t')
            clean += ' ';
        else
            clean += c;
    }
    std::vector<std::string> words;
    size_t i = 0;
    while (i < clean.size()) {
        while (i < clean.size() && clean[i] == ' ')
            i++;
        size_t j = i;
        while (j < clean.size() && clean[j] != ' ')
            j++;
        if (j > i)
            words.push_back(clean.substr(i, j - i));
        i = j;
    }
    // A comment of nothing but blanks writes nothing, not an empty pair of braces.
    if (words.empty())
        return;
    // The braces are joined to the first and last words so that wrapping cannot leave them alone
    // on a line. A single word gets both, as in "{good}".
    words.front() = std::string(1, '{') + words.front();
    words.back() += '}';
    for (const std::string &w : words)
        wrap.word(w);
}

bool sameposition(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk && a.side == b.side;
}

} // namespace

std::string pdnwrite(const PdnGame &game) {
    std::string out;
    for (const PdnTag &tag : game.tags)
        if (!derivedtag(tag.name))
            writetag(out, tag.name.c_str(), tag.value);
    writetag(out, "Result", resulttext(game.result));
    writetag(out, "GameType", "21");
    if (!sameposition(game.start, initialposition())) {
        char fen[FEN_SIZE];
        writefen(game.start, fen);
        writetag(out, "SetUp", "1");
        writetag(out, "FEN", fen);
    }
    Wrapper wrap{out, 0};
    // The position follows the moves, since notatemove needs the one before each move.
    Position position = game.start;
    int number = 1;
    for (size_t i = 0; i < game.moves.size(); i++) {
        char text[NOTATION_SIZE];
        if (!notatemove(position, game.moves[i], text))
            break;
        // A move number stays on the line of its move.
        char label[NOTATION_SIZE + 16];
        // Black's move opens a number and White's closes it. A game that White starts begins "1...
        // 22-18", and Black's reply is then number 2.
        if (position.side == BLACK)
            snprintf(label, sizeof label, "%d. %s", number, text);
        else if (i == 0)
            snprintf(label, sizeof label, "%d... %s", number, text);
        else
            snprintf(label, sizeof label, "%s", text);
        wrap.word(label);
        if (i < game.comments.size())
            writecomment(wrap, game.comments[i]);
        if (position.side == WHITE)
            number++;
        makemove(position, game.moves[i]);
    }
    wrap.word(resulttext(game.result));
    out += "\n\n";
    return out;
}

bool pdnappend(const char *path, const PdnGame &game, std::string &error) {
    // Binary append keeps earlier games and writes the line ends as pdnwrite made them.
    FILE *file = fopen(path, "ab");
    if (file == nullptr) {
        error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    const std::string text = pdnwrite(game);
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered text may reach the disk only on closing, so a failure here is a write failure too.
    // The file is closed before either result is tested.
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

struct Reader {
    // The text is borrowed and must outlive the reader.
    const std::string &text;
    size_t at;
    int line;
    std::string error;

    bool done() const { return at >= text.size(); }
    // At the end this gives 0, so a test for a certain character fails there without a separate
    // check. A NUL in the text looks the same, which is why loops ask done() as well.
    char peek() const { return done() ? 0 : text[at]; }
    // The caller must make sure that text is left. Reading through here keeps the line count right
    // for messages.
    char next() {
        const char c = text[at++];
        if (c == '\n')
            line++;
        return c;
    }
    // Appended piece by piece: GCC 12 warns of a false overflow in the chained + once the
    // tool is link-time optimised.
    bool fail(const std::string &reason) {
        error = "line ";
        error += std::to_string(line);
        error += ": ";
        error += reason;
        return false;
    }
};

bool isspace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool atlinestart(const Reader &r) { return r.at == 0 || r.text[r.at - 1] == '\n'; }

// Skips blanks, comments, escape lines, variations and annotations; comments in braces are
// collected into comment. False on an unterminated comment or variation.
bool skipfiller(Reader &r, std::string *comment) {
    // Each round removes one piece of filler, and the first other character ends the loop.
    // Comments that run to the line end stop before the newline, which the next round takes as a
    // blank.
    while (!r.done()) {
        const char c = r.peek();
        if (isspace(c)) {
            r.next();
        } else if (c == '%' && atlinestart(r)) {
            while (!r.done() && r.peek() != '\n')
                r.next();
        } else if (c == ';') {
            while (!r.done() && r.peek() != '\n')
                r.next();
        } else if (c == '{') {
            const int start = r.line;
            r.next();
            std::string body;
            while (!r.done() && r.peek() != '}')
                body += r.next();
            if (r.done()) {
                // The error names the line where the comment opened, not the end of the text where
                // its absence was noticed.
                r.line = start;
                return r.fail("comment in braces is not closed");
            }
            r.next();
            if (comment != nullptr) {
                if (!comment->empty())
                    *comment += ' ';
                *comment += body;
            }
        } else if (c == '(') {
            const int start = r.line;
            // The depth follows nested variations. Comments in braces are jumped over whole, so
            // the parenthesis in "(9x18 {a ) b})" does not close the variation.
            int depth = 0;
            do {
                const char d = r.next();
                if (d == '(')
                    depth++;
                else if (d == ')')
                    depth--;
                else if (d == '{') {
                    while (!r.done() && r.peek() != '}')
                        r.next();
                    if (!r.done())
                        r.next();
                }
            } while (depth > 0 && !r.done());
            if (depth > 0) {
                r.line = start;
                return r.fail("variation in parentheses is not closed");
            }
        } else if (c == '$') {
            r.next();
            while (!r.done() && r.peek() >= '0' && r.peek() <= '9')
                r.next();
        } else {
            return true;
        }
    }
    return true;
}

std::string collapse(const std::string &text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (isspace(c)) {
            // A blank is only remembered here and written before the next visible character, so
            // none is left at either end: "  good \n move " becomes "good move".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

bool readtag(Reader &r, PdnGame &game) {
    r.next(); // '['
    std::string name;
    while (!r.done() && !isspace(r.peek()) && r.peek() != '"' && r.peek() != ']' && r.peek() != '\n')
        name += r.next();
    while (!r.done() && (r.peek() == ' ' || r.peek() == '\t'))
        r.next();
    // A name with a control character in it (NUL included) could not be written back.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (name.empty() || std::any_of(name.begin(), name.end(), control) || r.peek() != '"')
        return r.fail("a tag is written [Name \"value\"]");
    r.next();
    std::string value;
    // The value must end on its own line; a missing quote is reported there and does not swallow
    // the tags below.
    while (!r.done() && r.peek() != '"' && r.peek() != '\n') {
        char c = r.next();
        // A backslash gives the next character literally, so an escaped quote does not end the
        // value.
        if (c == '\\' && !r.done() && r.peek() != '\n')
            c = r.next();
        value += c;
    }
    if (r.peek() != '"')
        return r.fail("tag " + name + ": value is not closed");
    r.next();
    while (!r.done() && (r.peek() == ' ' || r.peek() == '\t'))
        r.next();
    if (r.peek() != ']')
        return r.fail("tag " + name + ": missing ']'");
    r.next();
    pdnsettag(game, name.c_str(), value);
    return true;
}

// Black moves first and the first number is Black's, so "1-0" and "2-0" are both Black wins. An
// unknown token leaves result as it was, which tagresult relies on for its UNFINISHED default.
bool resulttoken(const std::string &token, GameResult &result) {
    static const struct {
        const char *text;
        GameResult result;
    } RESULTS[] = {{"1-0", BLACK_WINS}, {"2-0", BLACK_WINS}, {"0-1", WHITE_WINS}, {"0-2", WHITE_WINS},
                   {"1/2-1/2", DRAWN},  {"1-1", DRAWN},      {"*", UNFINISHED}};
    for (const auto &r : RESULTS)
        if (token == r.text) {
            result = r.result;
            return true;
        }
    return false;
}

GameResult tagresult(const PdnGame &game) {
    GameResult result = UNFINISHED;
    const char *tag = pdntag(game, "Result");
    if (tag != nullptr)
        resulttoken(tag, result);
    return result;
}

// The start position from the SetUp and FEN tags, and the game type.
bool gamesetup(Reader &r, PdnGame &game) {
    const char *type = pdntag(game, "GameType");
    if (type != nullptr) {
        // "21" or "21,..." (the long form adds board details).
        const char *p = type;
        while (*p == ' ')
            p++;
        // "21" and "21,W" pass, while "210" and "25" do not. The third character is looked at only
        // after two have matched, so the read stays inside the string.
        if (strncmp(p, "21", 2) != 0 || (p[2] != 0 && p[2] != ',' && p[2] != ' '))
            return r.fail(std::string("GameType \"") + type + "\" is not English draughts (21)");
    }
    game.start = initialposition();
    const char *fen = pdntag(game, "FEN");
    const char *setup = pdntag(game, "SetUp");
    // A FEN counts even without a SetUp tag; only SetUp "0" turns it off.
    if (fen != nullptr && (setup == nullptr || strcmp(setup, "0") != 0)) {
        std::string reason;
        if (!parsefen(fen, game.start, reason))
            return r.fail("FEN \"" + std::string(fen) + "\": " + reason);
    }
    return true;
}

// The move-text token at the reader: everything up to a blank or a character that starts
// something else.
std::string readtoken(Reader &r) {
    std::string token;
    while (!r.done()) {
        const char c = r.peek();
        if (isspace(c) || c == '{' || c == '(' || c == ')' || c == ';' || c == '[' || c == '$')
            break;
        token += r.next();
    }
    return token;
}

bool readgame(Reader &r, PdnGame &game) {
    game = PdnGame{};
    game.result = UNFINISHED;
    std::string ignored;
    while (!r.done() && r.peek() == '[') {
        if (!readtag(r, game) || !skipfiller(r, &ignored))
            return false;
    }
    // The tags can come in any order, so the start position is settled after the last of them and
    // before the first move is parsed.
    if (!gamesetup(r, game))
        return false;
    Position position = game.start;
    bool ended = false;
    while (!ended) {
        std::string comment;
        if (!skipfiller(r, &comment))
            return false;
        // A comment is met at the top of the round after its move, so it is added to the last move
        // stored. One before the first move has no such place and is dropped.
        if (!comment.empty() && !game.comments.empty()) {
            std::string &last = game.comments.back();
            if (!last.empty())
                last += ' ';
            last += collapse(comment);
        }
        if (r.done() || r.peek() == '[') {
            // No result token: the tag, if any, tells.
            game.result = tagresult(game);
            break;
        }
        if (r.peek() == ')')
            return r.fail("')' without a variation");
        std::string token = readtoken(r);
        GameResult result;
        // Results are tried before moves because "1-1" also has the form of a move text.
        if (resulttoken(token, result)) {
            game.result = result;
            ended = true;
            continue;
        }
        // Move numbers: "12." or "12..." possibly run into the move ("12.11-15").
        size_t digits = 0;
        while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9')
            digits++;
        // Only digits with a point after them are a move number: "12.11-15" leaves "11-15", and
        // "12." leaves nothing. A bare "15" goes on to parsemove as an arrival square. The number
        // itself is not compared with the moves read.
        if (digits > 0 && digits < token.size() && token[digits] == '.') {
            size_t end = digits;
            while (end < token.size() && token[end] == '.')
                end++;
            token = token.substr(end);
            if (token.empty())
                continue;
            if (resulttoken(token, result)) {
                game.result = result;
                ended = true;
                continue;
            }
        } else if (token == "...") {
            continue;
        }
        // Strength marks after the move: "11-15!", "9x18?!".
        while (!token.empty() && (token.back() == '!' || token.back() == '?'))
            token.pop_back();
        Move move{};
        const MoveParse parse = parsemove(position, token.c_str(), move);
        if (parse != MOVE_FOUND) {
            // Number the move as the game text does: Black's and White's move share a number.
            const int ply = static_cast<int>(game.moves.size()) + (game.start.side == WHITE ? 1 : 0);
            return r.fail("move " + std::to_string(ply / 2 + 1) + (position.side == BLACK ? " " : "... ") +
                          "\"" + token + "\": " + moveparsetext(parse));
        }
        pdnaddmove(game, move, "");
        makemove(position, move);
    }
    return true;
}

} // namespace

bool pdnread(const std::string &text, std::vector<PdnGame> &games, std::string &error) {
    Reader r{text, 0, 1, ""};
    // A byte-order mark from editors that write one.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        r.at = 3;
    // Games are added behind those already in the list. After an error the ones read before it
    // remain, and the number in the message counts the whole list.
    for (;;) {
        if (!skipfiller(r, nullptr)) {
            error = r.error;
            return false;
        }
        if (r.done())
            return true;
        PdnGame game;
        if (!readgame(r, game)) {
            error = "game " + std::to_string(games.size() + 1) + ", " + r.error;
            return false;
        }
        games.push_back(std::move(game));
    }
}

bool pdnreadfile(const char *path, std::vector<PdnGame> &games, std::string &error) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        // Checking after each block stops a huge file early, with at most one block held beyond
        // the limit.
        if (static_cast<long>(text.size()) > PDN_FILE_LIMIT) {
            fclose(file);
            error = std::string(path) + " is larger than 64 MB";
            return false;
        }
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        error = std::string("cannot read ") + path;
        return false;
    }
    return pdnread(text, games, error);
}

} // namespace quor::tools
