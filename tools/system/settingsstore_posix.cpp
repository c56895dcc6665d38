// Settings stores on POSIX systems: the engine keeps its settings in a file below
// $XDG_CONFIG_HOME (~/.config without it), so a store is a configuration folder.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "system/files.h"
#include "system/settingsstore.h"

namespace quor::tools {

namespace {

// Where the engine keeps its settings below the configuration folder.
constexpr const char *SETTINGS_STORE = "Veltmark/Quor/settings";
constexpr const char *CONFIG_VARIABLE = "XDG_CONFIG_HOME";

// The user's settings file, where the engine keeps it; "" when there is none.
std::string usersettingsfile() {
    std::filesystem::path config;
    const char *xdg = getenv(CONFIG_VARIABLE);
    const char *home = getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else if (home != nullptr && home[0] == '/')
        config = std::filesystem::path(home) / ".config";
    else
        return "";
    const std::filesystem::path file = config / SETTINGS_STORE;
    std::error_code failed;
    return std::filesystem::is_regular_file(file, failed) ? file.string() : "";
}

} // namespace

void adoptsettingsstore() {}

bool prepareprivatestore(const std::string &folder, std::string &error) {
    const std::filesystem::path file = std::filesystem::path(folder) / SETTINGS_STORE;
    const std::string seed = usersettingsfile();
    std::error_code failed;
    std::filesystem::create_directories(file.parent_path(), failed);
    if (!failed && !seed.empty())
        std::filesystem::copy_file(seed, file, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        error = "cannot prepare the settings store in " + folder + ": " + failed.message();
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> privatestoreenvironment(const std::string &folder) {
    return {{CONFIG_VARIABLE, folder}};
}

// The stores are files in the scratch folder, which goes with them.
void removeprivatestores(const std::string &) {}

ScratchSettingsStore::ScratchSettingsStore() {
    if (!makeprivatefolder("quor-settings-", place_, error_)) {
        error_ = "cannot make a scratch folder for the settings: " + error_;
        return;
    }
    const char *saved = getenv(CONFIG_VARIABLE);
    had_previous_ = saved != nullptr;
    previous_ = saved != nullptr ? saved : "";
    setenv(CONFIG_VARIABLE, place_.c_str(), 1);
}

ScratchSettingsStore::~ScratchSettingsStore() {
    if (place_.empty())
        return;
    if (had_previous_)
        setenv(CONFIG_VARIABLE, previous_.c_str(), 1);
    else
        unsetenv(CONFIG_VARIABLE);
    std::error_code removed;
    std::filesystem::remove_all(place_, removed);
}

} // namespace quor::tools
