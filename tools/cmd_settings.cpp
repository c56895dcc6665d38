// quor settings: the engine's stored settings, shown and changed through the engine itself, as
// a host changes them, so that the store is written in the engine's own form.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "enginesettings.h"
#include "platform/platform.h"

namespace quor::tools {

namespace {

constexpr const char *SETTINGS_USAGE = "settings [set NAME VALUE]   show the engine's settings, or change one";
// The store's name of the database cache: "get dbmbytes" answers the cache in use, which an
// engine that has not played yet does not have, so the stored value is read from the store.
constexpr const char *STORED_DBMBYTES = "DBcachesize";

const SettingRule *findrule(const std::string &name) {
    for (int i = 0; i < SETTING_RULE_COUNT; i++)
        if (name == SETTING_RULES[i].name)
            return &SETTING_RULES[i];
    return nullptr;
}

std::string settingnames() {
    std::string names;
    for (int i = 0; i < SETTING_RULE_COUNT; i++)
        names += std::string(i == 0 ? "" : ", ") + SETTING_RULES[i].name;
    return names;
}

int showsettings(EngineLibrary &engine) {
    for (int i = 0; i < SETTING_RULE_COUNT; i++) {
        const SettingRule &rule = SETTING_RULES[i];
        std::string value;
        if (strcmp(rule.name, "dbmbytes") == 0) {
            SettingsKey key;
            bool created = false;
            int32_t stored = 0;
            if (settingsopen(key, created)) {
                if (settingsreadnumber(key, STORED_DBMBYTES, stored))
                    value = std::to_string(stored);
                settingsclose(key);
            }
        } else {
            char reply[ENGINE_REPLY_SIZE];
            if (enginecommandtext(engine, ("get " + std::string(rule.name)).c_str(), reply))
                value = reply;
        }
        printf("%-10s %-24s %s\n", rule.name, value.empty() ? "(none)" : value.c_str(), rule.meaning);
    }
    return EXIT_OK;
}

// Checks the value against the setting's range before the engine sees it: the engine takes
// any number and makes what it can of it.
bool checkvalue(const SettingRule &rule, std::string &value) {
    if (rule.low > rule.high) {
        std::error_code error;
        if (!std::filesystem::is_directory(value, error)) {
            fprintf(stderr, "quor settings: %s: %s is not a folder\n", rule.name, value.c_str());
            return false;
        }
        value = std::filesystem::absolute(value).string();
        return true;
    }
    char *end = nullptr;
    const long number = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != 0 || number < rule.low || number > rule.high) {
        fprintf(stderr, "quor settings: %s: '%s' is not in [%d, %d]\n", rule.name, value.c_str(), rule.low,
                rule.high);
        return false;
    }
    return true;
}

int settingscommand(int argc, char **argv) {
    CommandLine cli("settings", "The engine's stored settings, as every command that runs the engine reads them.\n"
                                "'quor settings set NAME VALUE' changes one through the engine's own set command.\n"
                                "play and analyze take --hash, --db and --book for one run without storing them.");
    std::string engine_path;
    addengineoption(cli, engine_path);
    CLI::App *set = cli.add_subcommand("set", "change a setting: " + settingnames());
    std::string name;
    std::string value;
    set->add_option("NAME", name, "the setting")->required()->check(CLI::IsMember(std::vector<std::string>{
        "hashsize", "dbmbytes", "dbpath", "book", "allscores"}));
    set->add_option("VALUE", value, "its new value")->required();
    std::string ranges = "Settings:\n";
    for (int i = 0; i < SETTING_RULE_COUNT; i++) {
        const SettingRule &rule = SETTING_RULES[i];
        char line[160];
        if (rule.low > rule.high)
            snprintf(line, sizeof line, "  %-10s FOLDER          %s\n", rule.name, rule.meaning);
        else
            snprintf(line, sizeof line, "  %-10s %-15s %s\n", rule.name,
                     ("[" + std::to_string(rule.low) + ", " + std::to_string(rule.high) + "]").c_str(), rule.meaning);
        ranges += line;
    }
    set->footer(ranges);
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    const SettingRule *rule = set->parsed() ? findrule(name) : nullptr;
    if (rule != nullptr && !checkvalue(*rule, value))
        return EXIT_USAGE;
    EngineLibrary engine;
    if (!openconfiguredengine("settings", engine_path, SettingsOverride{}, engine))
        return EXIT_FAILED;
    if (rule == nullptr)
        return showsettings(engine);
    char reply[ENGINE_REPLY_SIZE];
    const bool handled = enginecommandtext(engine, ("set " + name + " " + value).c_str(), reply);
    // "set allscores" answers 0 whatever happens, so success is read back, not taken from it.
    char check[ENGINE_REPLY_SIZE];
    const bool stored = name == "dbmbytes" || (enginecommandtext(engine, ("get " + name).c_str(), check) &&
                                               strstr(reply, "Cannot access") == nullptr);
    if (!stored || (!handled && name != "allscores")) {
        fprintf(stderr, "quor settings: the engine could not store %s: %s\n", name.c_str(), reply);
        return EXIT_FAILED;
    }
    printf("%s set to %s\n", name.c_str(), name == "dbmbytes" || name == "dbpath" ? value.c_str() : check);
    return EXIT_OK;
}

} // namespace

QUOR_COMMAND(60, "settings", SETTINGS_USAGE, settingscommand);

} // namespace quor::tools
