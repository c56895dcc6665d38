/*
 * Reads opening lists and finds the default one. A line is cut into words in place, then its moves
 * are played from the initial position, so the stored opening holds checked moves, their texts and
 * the position reached. One bad line makes the whole load fail and leaves the result empty.
 */
#include "openings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pdn.h"
#include "system/files.h"
#include "system/program.h"

namespace quor::tools {

namespace {

constexpr int OPENING_LINE_SIZE = 512;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits line into words at blanks; returns the count (at most capacity).
int words(char *line, char **word, int capacity) {
    int count = 0;
    char *p = line;
    while (*p != 0) {
        // The blanks become terminators inside line, so the words are pointers into the caller's
        // buffer and last only as long as it does.
        while (blank(*p))
            *p++ = 0;
        if (*p == 0)
            break;
        // One word too many returns capacity + 1, which lets the caller tell an overfull line from
        // a full one.
        if (count == capacity)
            return capacity + 1;
        word[count++] = p;
        while (*p != 0 && !blank(*p))
            p++;
    }
    return count;
}

bool parseopening(char *line, Opening &opening, std::string &reason) {
    char *word[OPENING_MOVES_MAX + 2];
    const int count = words(line, word, OPENING_MOVES_MAX + 2);
    if (count < 2 || count > OPENING_MOVES_MAX + 2) {
        reason = "expected a number, up to 8 moves and a kind letter";
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long number = strtol(word[0], &end, 10);
    if (end == word[0] || *end != 0 || errno != 0 || number < 1 || number > 1000000) {
        reason = std::string("\"") + word[0] + "\" is not an opening number";
        return false;
    }
    opening = Opening{};
    opening.number = static_cast<int>(number);
    int last = count;
    const char *tail = word[count - 1];
    // A single capital letter at the end is the kind, not a move, and is kept out of the move
    // loop.
    if (tail[0] >= 'A' && tail[0] <= 'Z' && tail[1] == 0) {
        opening.kind = tail[0];
        last--;
    }
    // Ten words pass the first check, but without a kind letter they are a number and nine moves.
    if (last - 1 > OPENING_MOVES_MAX) {
        reason = "more than 8 moves";
        return false;
    }
    Position position = initialposition();
    for (int i = 1; i < last; i++) {
        Move move{};
        const MoveParse parse = parsemove(position, word[i], move);
        if (parse != MOVE_FOUND) {
            reason = std::string("move \"") + word[i] + "\": " + moveparsetext(parse);
            return false;
        }
        const int k = opening.move_count++;
        opening.moves[k] = move;
        // The text is made from the move, not copied from the line, and needs the position before
        // the move is played.
        notatemove(position, move, opening.texts[k]);
        makemove(position, move);
    }
    // A line such as "5 X" has enough words but no move.
    if (opening.move_count == 0) {
        reason = "an opening needs at least one move";
        return false;
    }
    opening.position = position;
    return true;
}

} // namespace

bool loadopenings(const char *path, const char *kinds, std::vector<Opening> &openings, std::string &error) {
    openings.clear();
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    char line[OPENING_LINE_SIZE];
    int number = 0;
    bool ok = true;
    while (fgets(line, sizeof line, file) != nullptr) {
        number++;
        const size_t length = strlen(line);
        // A full buffer without a line end means the line did not fit; its remainder would
        // otherwise be read as a line of its own.
        if (length + 1 == sizeof line && line[length - 1] != '\n') {
            error = std::string(path) + ":" + std::to_string(number) + ": line too long";
            ok = false;
            break;
        }
        char *p = line;
        while (blank(*p))
            p++;
        if (*p == 0 || *p == '#')
            continue;
        Opening opening;
        std::string reason;
        if (!parseopening(p, opening, reason)) {
            error = std::string(path) + ":" + std::to_string(number) + ": " + reason;
            ok = false;
            break;
        }
        // The filter comes after parsing, so a bad line fails the load even when its kind is not
        // wanted. The test for 0 is needed because strchr would find the terminator of kinds.
        if (kinds[0] == 0 || (opening.kind != 0 && strchr(kinds, opening.kind) != nullptr))
            openings.push_back(opening);
    }
    fclose(file);
    if (ok && openings.empty()) {
        error = std::string(path) + ": no openings" + (kinds[0] != 0 ? std::string(" of kind ") + kinds : "");
        ok = false;
    }
    if (!ok)
        openings.clear();
    return ok;
}

bool defaultopeningspath(char *path, int size) {
    static const char *const LIST = "three-move.txt";
#ifdef QUOR_DATA_DIR
    // A result of size or more means the path was cut short, so it is not tried.
    if (snprintf(path, static_cast<size_t>(size), "%s/openings/%s", QUOR_DATA_DIR, LIST) < size &&
        isreadable(path))
        return true;
#endif
    const std::string executable = executablepath();
    if (!executable.empty() &&
        snprintf(path, static_cast<size_t>(size), "%s/../share/quor/openings/%s", parentfolder(executable).c_str(),
                 LIST) < size &&
        isreadable(path))
        return true;
    path[0] = 0;
    return false;
}

} // namespace quor::tools
