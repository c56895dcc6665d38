#include "searchline.h"

#include <regex>

#include "hostargs.h"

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

} // namespace quor::tools
