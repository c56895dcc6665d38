#include "searchline.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "hostargs.h"
#include "notation.h"

namespace quor::tools {

nlohmann::json searchlinejson(const Position &position, const std::string &line) {
    nlohmann::json info;
    info["line"] = line;
    static const std::regex FIELDS(R"(depth (\d+)/(\d+)/[-0-9.naif]+\s+time ([0-9.]+)s\s+value([<>=])(-?\d+)\s+)"
                                   R"(nodes (\d+)\s+(-?\d+)kN/s)");
    std::smatch match;
    if (!std::regex_search(line, match, FIELDS))
        return info;
    info["depth"] = std::stoi(match[1]);
    info["maxply"] = std::stoi(match[2]);
    info["seconds"] = std::stod(match[3]);
    const int value = std::stoi(match[5]);
    const std::string bound = match[4];
    // "value<G" says the value is below G, "value>G" that it is above G.
    info["bound"] = bound == "=" ? "exact" : bound == "<" ? "upper" : "lower";
    info["value"] = value;
    info["valuetext"] = (bound == "=" ? "" : bound) + valuetext(value);
    info["nodes"] = std::stoull(match[6]);
    info["knps"] = std::stol(match[7]);
    info["pv"] = variationtext(position, line.c_str());
    return info;
}

nlohmann::json scorelinejson(const Position &position, const std::string &line) {
    static const std::regex HEAD(R"(^d(\d+)  )");
    // Moves are written "%2i%c%2i": " 9-14", "11- 9".
    static const std::regex SCORE(R"((\d+[-x] ?\d+): ?(\(?)(-?\d+)\)?)");
    std::smatch head;
    if (!std::regex_search(line, head, HEAD))
        return nullptr;
    nlohmann::json info;
    info["line"] = line;
    info["depth"] = std::stoi(head[1]);
    nlohmann::json scores = nlohmann::json::array();
    for (auto it = std::sregex_iterator(line.begin(), line.end(), SCORE); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[1];
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        Move move{};
        char written[NOTATION_SIZE];
        if (parsemove(position, text.c_str(), move) == MOVE_FOUND)
            notatemove(position, move, written);
        else
            snprintf(written, sizeof written, "%s", text.c_str());
        scores.push_back({{"move", written}, {"value", std::stoi((*it)[3])}, {"searched", (*it)[2] != "("}});
    }
    info["scores"] = scores;
    return info;
}

} // namespace quor::tools
