// The engine's settings as the tool uses them. An engine library reads the user's stored
// settings at its first command, as it does in a host, so every command that runs one sends
// it a command first. --hash, --db and --book change a setting for one run: they go through
// the engine's own "set", with the store pointed at a private scratch folder for those
// commands only, so the user's store is never written by them.
#pragma once

#include <string>

#include "cli.h"
#include "engine_library.h"

namespace quor::tools {

struct SettingsOverride {
    int hash_mb = 0; // 0: as stored
    std::string db;  // empty: as stored
    int book = -1;   // -1: as stored
};

void addsettingoptions(CLI::App &cli, SettingsOverride &override);
// --engine LIB: the engine library a command loads (empty: the shipped one).
CLI::Option *addengineoption(CLI::App &cli, std::string &path);

// Loads the engine at path (empty: the shipped one), has it read the stored settings and
// applies the run's changes. False with the reason printed, prefixed with the command's name.
bool openconfiguredengine(const char *command, const std::string &path, const SettingsOverride &override,
                          EngineLibrary &engine);

// The settings "quor settings set" knows, with their ranges.
struct SettingRule {
    const char *name;
    int low;
    int high; // low > high: a folder, not a number
    const char *meaning;
};
extern const SettingRule SETTING_RULES[];
extern const int SETTING_RULE_COUNT;

} // namespace quor::tools
