// Where the engines this process loads keep their settings. An engine library reads and
// writes the user's settings store (a file below $XDG_CONFIG_HOME, or the registry on
// Windows); the tool gives its match workers private stores and keeps a run's setting
// changes out of the user's. One implementation file per system beside this header.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quor::tools {

// Called first thing: on Windows a store named by the environment (QUOR_SETTINGS_ROOT, a key
// below the user's registry that stands in for it) becomes this process's. Elsewhere the
// engine reads XDG_CONFIG_HOME itself and nothing needs doing.
void adoptsettingsstore();

// A private store for a child process, seeded with a copy of the user's settings as they are
// now. folder, a folder in a scratch folder of the caller's, names the store; preparing it
// again starts it again from the user's settings. The caller removes the scratch folder, and
// every store named after a folder in it with removeprivatestores.
bool prepareprivatestore(const std::string &folder, std::string &error);
// The environment a child needs to use the store.
std::vector<std::pair<std::string, std::string>> privatestoreenvironment(const std::string &folder);
void removeprivatestores(const std::string &scratch);

// While it lives, the engines of this process read and write an empty store of its own, so
// that the run's "set" commands leave the user's settings alone. Not for use by two threads.
class ScratchSettingsStore {
public:
    ScratchSettingsStore();
    ~ScratchSettingsStore();
    ScratchSettingsStore(const ScratchSettingsStore &) = delete;
    ScratchSettingsStore &operator=(const ScratchSettingsStore &) = delete;
    bool ready() const { return error_.empty(); }
    const std::string &error() const { return error_; }

private:
    std::string error_;
    std::string place_;    // the scratch folder or key
    std::string previous_; // what it stands in for
    bool had_previous_ = false;
};

} // namespace quor::tools
