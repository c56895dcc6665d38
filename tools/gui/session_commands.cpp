// The page's view of the engine's own text commands: the static evaluation of the shown
// position and the settings the page may change.
#include "session.h"

#include <cstring>
#include <sstream>

#include "enginesettings.h"
#include "fen.h"
#include "httpjson.h"

namespace quor::tools {

namespace {

using nlohmann::json;

// The settings the page may change are the engine's own, through its set command, with the
// ranges the tool's settings command takes; all scores is the page's own button, since every
// move of a game searched for all its scores would be no game.
constexpr const char *PAGE_LEAVES_OUT = "allscores";
constexpr size_t MAX_FOLDER_LENGTH = 255; // the engine keeps 256 bytes, the terminating zero included

const char *const DATABASE_RESULTS[] = {"not covered", "win for the side to move", "loss for the side to move",
                                        "draw", "not in memory"};

} // namespace

json GuiSession::evaluation() {
    std::lock_guard<std::mutex> lock(mutex_);
    Referee referee;
    gamereferee(game_, referee);
    char fen[FEN_SIZE];
    writefen(referee.position, fen);
    bool handled = false;
    const std::string reply = enginecommand(std::string("staticevaluation ") + fen, handled);
    if (!handled)
        throw Refusal{HTTP_CONFLICT, name_ + " has no static evaluation"};
    // "Name:\tvalue" lines after a heading.
    json terms = json::array();
    json result = {{"reply", reply}};
    std::istringstream lines(reply);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find(":\t");
        if (tab == std::string::npos)
            continue;
        const std::string term = line.substr(0, tab);
        const long value = strtol(line.c_str() + tab + 2, nullptr, 10);
        if (term == "Database") {
            result["database"] = value;
            result["databasetext"] =
                value >= 0 && value < 5 ? DATABASE_RESULTS[value] : "unknown code " + std::to_string(value);
        } else {
            terms.push_back({{"name", term}, {"value", value}});
        }
    }
    result["terms"] = terms;
    return result;
}

json GuiSession::settings() {
    std::lock_guard<std::mutex> lock(mutex_);
    json settings = json::object();
    for (int i = 0; i < SETTING_RULE_COUNT; i++) {
        const SettingRule &setting = SETTING_RULES[i];
        if (strcmp(setting.name, PAGE_LEAVES_OUT) == 0)
            continue;
        bool handled = false;
        const std::string reply = enginecommand(std::string("get ") + setting.name, handled);
        settings[setting.name] = handled ? json(reply) : json(nullptr);
    }
    return settings;
}

json GuiSession::setsetting(const json &body) {
    const std::string setting = stringfield(body, "name");
    const SettingRule *rule = nullptr;
    std::string names;
    for (int i = 0; i < SETTING_RULE_COUNT; i++) {
        if (strcmp(SETTING_RULES[i].name, PAGE_LEAVES_OUT) == 0)
            continue;
        names += std::string(names.empty() ? "" : ", ") + SETTING_RULES[i].name;
        if (setting == SETTING_RULES[i].name)
            rule = &SETTING_RULES[i];
    }
    if (rule == nullptr)
        throw Refusal{HTTP_BAD_REQUEST, "no setting '" + setting + "': " + names};
    std::string command = "set " + setting + " ";
    if (rule->low > rule->high) {
        // A folder. Whether it exists is the engine's to find out when it reads it: the
        // server looks at no path of the machine.
        const std::string path = stringfield(body, "value");
        if (path.size() > MAX_FOLDER_LENGTH)
            throw Refusal{HTTP_BAD_REQUEST, "the folder's path is longer than 255 characters"};
        for (const char c : path)
            if (static_cast<unsigned char>(c) < ' ')
                throw Refusal{HTTP_BAD_REQUEST, "the folder's path holds a control character"};
        command += path;
    } else {
        command += std::to_string(integerfield(body, "value", rule->low, rule->high));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bool handled = false;
    const std::string reply = enginecommand(command, handled);
    return {{"handled", handled}, {"reply", reply}};
}

} // namespace quor::tools
