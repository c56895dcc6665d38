/*
 * Opens an engine library and lays the run's options over the user's stored settings. The order
 * matters: load the library, send a first command so that it reads the user's store, and only then
 * send the overrides as "set" commands while a scratch store stands in. The options are collected
 * in a SettingsOverride whose defaults mean "as stored", so a run without them never creates the
 * scratch store.
 */
#include "enginesettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hostargs.h"
#include "interface/commands.h"
#include "system/library.h"
#include "system/settingsstore.h"

namespace quor::tools {

namespace {

constexpr int MAX_BOOK_SETTING = 3; // 0: no book, 1 and 2 choose among good moves, 3 the stored one
constexpr int MAX_DBMBYTES = 65536;

// The answer is copied out even when the command was refused, because the engine's own reason, if
// it gave one, ends the error message.
bool send(const char *command, EngineLibrary &engine, const std::string &text, std::string &reply) {
    char answer[ENGINE_REPLY_SIZE];
    const bool handled = enginecommandtext(engine, text.c_str(), answer);
    reply = answer;
    if (!handled)
        fprintf(stderr, "quor %s: the engine refused '%s'%s%s\n", command, text.c_str(), reply.empty() ? "" : ": ",
                reply.c_str());
    return handled;
}

// Runs the run's "set" commands with a scratch store in the place of the user's.
bool applyoverride(const char *command, EngineLibrary &engine, const SettingsOverride &override) {
    namespace fs = std::filesystem;
    // Has to exist before the first "set" and live until the last one; its scope is the whole
    // function, so each return ends it.
    const ScratchSettingsStore scratch;
    if (!scratch.ready()) {
        fprintf(stderr, "quor %s: %s\n", command, scratch.error().c_str());
        return false;
    }
    bool ok = true;
    std::string reply;
    // The && chain stops at the first refusal: later commands are not sent, while settings already
    // accepted stay in the engine.
    if (override.hash_mb > 0)
        ok = ok && send(command, engine, "set hashsize " + std::to_string(override.hash_mb), reply);
    // Made absolute here, so the folder is resolved against the tool's working directory: run from
    // /home/u, "db" is sent as "/home/u/db".
    if (!override.db.empty())
        ok = ok && send(command, engine, "set dbpath " + fs::absolute(override.db).string(), reply);
    if (override.book >= 0)
        ok = ok && send(command, engine, "set book " + std::to_string(override.book), reply);
    return ok;
}

} // namespace

const SettingRule SETTING_RULES[] = {
    {"hashsize", HASHSIZE_MIN_MBYTES, HASHSIZE_MAX_MBYTES, "transposition table in megabytes (a power of two)"},
    {"dbmbytes", 1, MAX_DBMBYTES, "endgame database cache in megabytes"},
    {"dbpath", 1, 0, "the folder of the endgame databases"},
    {"book", 0, MAX_BOOK_SETTING, "0: no book; 1, 2: choose among the good moves; 3: the best one"},
    {"allscores", 0, 1, "1: every root move searched to its own score"},
};
// Derived from the array, so a new row is counted without a second edit; the rows above give 5.
const int SETTING_RULE_COUNT = static_cast<int>(sizeof SETTING_RULES / sizeof SETTING_RULES[0]);

void addsettingoptions(CLI::App &cli, SettingsOverride &override) {
    addcount(cli, "--hash", override.hash_mb, HASHSIZE_MIN_MBYTES, HASHSIZE_MAX_MBYTES,
             "transposition table in megabytes for this run (default: the stored setting)")
        ->default_str("");
    cli.add_option("--db", override.db, "endgame database folder for this run (default: the stored setting)")
        ->type_name("FOLDER")
        ->check(CLI::ExistingDirectory);
    // 0 is a real choice here (no book), so "not given" is -1 and applyoverride tests for >= 0,
    // unlike the hash size, where 0 itself means "not given".
    addcount(cli, "--book", override.book, 0, MAX_BOOK_SETTING,
             "book setting for this run, 0 for none (default: the stored setting)")
        ->default_str("");
}

CLI::Option *addengineoption(CLI::App &cli, std::string &path) {
    const std::string help = std::string("the engine library (default: ") + ENGINE_LIBRARY_FILE + " beside the tool)";
    return cli.add_option("--engine", path, help)->type_name("LIB");
}

bool openconfiguredengine(const char *command, const std::string &path, const SettingsOverride &override,
                          EngineLibrary &engine) {
    if (!openengine(command, path.empty() ? nullptr : path.c_str(), engine))
        return false;
    // Any command makes the library read the store; this one changes nothing.
    char reply[ENGINE_REPLY_SIZE];
    // Must come before applyoverride: if a "set" were the engine's first command, it would read
    // the scratch store instead of the user's and miss the other stored settings. The reply is of
    // no interest.
    enginecommandtext(engine, "get protocolversion", reply);
    if (override.hash_mb == 0 && override.db.empty() && override.book < 0)
        return true;
    return applyoverride(command, engine, override);
}

} // namespace quor::tools
