#include "searchline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "hostargs.h"
#include "notation.h"

namespace quor::tools {

namespace {

constexpr int SEARCH_FIELDS = 7; // the fields read from a search line

void skipblanks(const char *&p) {
    while (*p == ' ')
        p++;
}

// A number at p, moving p past it; false when there is none.
bool readnumber(const char *&p, long &value) {
    char *end = nullptr;
    value = strtol(p, &end, 10);
    if (end == p)
        return false;
    p = end;
    return true;
}

// A move as the engine writes it, "%2i%c%2i" (" 9-14", "11- 9"), into text without blanks.
bool readmove(const char *&p, std::string &text) {
    const char *q = p;
    skipblanks(q);
    if (!isdigit(static_cast<unsigned char>(*q)))
        return false;
    text.clear();
    while (isdigit(static_cast<unsigned char>(*q)))
        text += *q++;
    if (*q != '-' && *q != 'x')
        return false;
    text += *q++;
    skipblanks(q);
    if (!isdigit(static_cast<unsigned char>(*q)))
        return false;
    while (isdigit(static_cast<unsigned char>(*q)))
        text += *q++;
    p = q;
    return true;
}

} // namespace

nlohmann::json searchlinejson(const Position &position, const std::string &line) {
    nlohmann::json info;
    info["line"] = line;
    int depth = 0;
    int maxply = 0;
    double seconds = 0;
    char bound = 0;
    int value = 0;
    unsigned long long nodes = 0;
    long knps = 0;
    // "depth %i/%i/%.1f  time %.2fs  %s  nodes %u  %ikN/s  ..."; the average leaf depth may
    // be any text a float prints as.
    if (sscanf(line.c_str(), "depth %d/%d/%*s time %lfs value%c%d nodes %llu %ldkN/s", &depth, &maxply, &seconds,
               &bound, &value, &nodes, &knps) != SEARCH_FIELDS ||
        (bound != '<' && bound != '>' && bound != '='))
        return info;
    info["depth"] = depth;
    info["maxply"] = maxply;
    info["seconds"] = seconds;
    // "value<G" says the value is below G, "value>G" that it is above G.
    info["bound"] = bound == '=' ? "exact" : bound == '<' ? "upper" : "lower";
    info["value"] = value;
    std::string text = valuetext(value);
    if (bound != '=')
        text.insert(text.begin(), bound);
    info["valuetext"] = text;
    info["nodes"] = nodes;
    info["knps"] = knps;
    info["pv"] = variationtext(position, line.c_str());
    return info;
}

nlohmann::json scorelinejson(const Position &position, const std::string &line) {
    // "d%i  " and then "%s: %i   " for a move searched in this iteration, "%s:(%i)  " for one
    // that still has the previous iteration's score.
    const char *p = line.c_str();
    long depth = 0;
    if (*p++ != 'd' || !isdigit(static_cast<unsigned char>(*p)) || !readnumber(p, depth) || *p != ' ')
        return nullptr;
    nlohmann::json info;
    info["line"] = line;
    info["depth"] = depth;
    nlohmann::json scores = nlohmann::json::array();
    std::string text;
    while (readmove(p, text) && *p == ':') {
        p++;
        skipblanks(p);
        const bool searched = *p != '(';
        if (!searched)
            p++;
        long score = 0;
        if (!readnumber(p, score))
            break;
        if (!searched && *p++ != ')')
            break;
        Move move{};
        char written[NOTATION_SIZE];
        if (parsemove(position, text.c_str(), move) == MOVE_FOUND)
            notatemove(position, move, written);
        else
            snprintf(written, sizeof written, "%s", text.c_str());
        scores.push_back({{"move", written}, {"value", score}, {"searched", searched}});
    }
    info["scores"] = scores;
    return info;
}

} // namespace quor::tools
