/*
 * Turns an openings file into a list of MatchOpening, each a start position, the moves from it and
 * a label. The file is read whole, formof picks one of three forms from its first meaningful line,
 * and the matching branch fills the list. A failure returns false with a reason in error.
 */
#include "match/match_openings.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "fen.h"
#include "openings.h"

namespace quor::tools {

namespace {

enum FileForm { OPENING_LIST, PDN_GAMES, POSITION_LINES };

std::string trimmed(const std::string &line) {
    size_t a = 0;
    size_t b = line.size();
    // The cast matters: isspace is undefined for a negative char. On a blank line a reaches b and
    // the result is empty.
    while (a < b && isspace(static_cast<unsigned char>(line[a])))
        a++;
    while (b > a && isspace(static_cast<unsigned char>(line[b - 1])))
        b--;
    return line.substr(a, b - a);
}

// The first line with text decides: a tag is PDN, a number starts an opening-list line.
FileForm formof(const std::string &text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t[0] == '[')
            return PDN_GAMES;
        // "12 ..." is taken as an opening list and "W:W21,K30:B1,2" as position lines. Later lines
        // are not looked at.
        return isdigit(static_cast<unsigned char>(t[0])) ? OPENING_LIST : POSITION_LINES;
    }
    // A file of blank and comment lines only is handed to the opening-list reader.
    return OPENING_LIST;
}

bool readpositions(const char *path, const std::string &text, std::vector<MatchOpening> &openings,
                   std::string &error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines count too, so an error names the real line of the file.
        number++;
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#')
            continue;
        MatchOpening opening;
        std::string reason;
        if (!parsefen(t.c_str(), opening.start, reason)) {
            error = std::string(path) + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        // Counts positions, not lines: after two comment lines the first position is still
        // "position 1".
        opening.label = "position " + std::to_string(openings.size() + 1);
        openings.push_back(opening);
    }
    return true;
}

} // namespace

bool loadmatchopenings(const char *path, const char *kinds, std::vector<MatchOpening> &openings, bool &from_list,
                       std::string &error) {
    openings.clear();
    from_list = false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::string("cannot open ") + path;
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    const FileForm form = formof(text);
    from_list = form == OPENING_LIST;
    switch (form) {
    case OPENING_LIST: {
        std::vector<Opening> list;
        // Reads the file again from path, not from text, and its error is passed on as it stands.
        if (!loadopenings(path, kinds, list, error))
            return false;
        // These openings all start from the initial position, and the label takes the number given
        // in the list, not the place in it.
        for (const Opening &o : list)
            openings.push_back({initialposition(), std::vector<Move>(o.moves, o.moves + o.move_count),
                                "opening " + std::to_string(o.number)});
        return true;
    }
    case PDN_GAMES: {
        std::vector<PdnGame> games;
        if (!pdnread(text, games, error)) {
            error = std::string(path) + ": " + error;
            return false;
        }
        for (size_t g = 0; g < games.size(); g++)
            openings.push_back({games[g].start, games[g].moves, "game " + std::to_string(g + 1)});
        break;
    }
    case POSITION_LINES:
        if (!readpositions(path, text, openings, error))
            return false;
        break;
    }
    // Reached by the PDN and position forms only; the opening-list branch has returned by then.
    if (openings.empty()) {
        error = std::string(path) + ": no openings";
        return false;
    }
    return true;
}

} // namespace quor::tools
