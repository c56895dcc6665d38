// Settings stores on Windows: the engine keeps its settings below the current user's registry
// key, so a store is a key that stands in for that one. RegOverridePredefKey maps the
// process's HKEY_CURRENT_USER onto it, for the tool and the engines it has loaded alike.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/platform.h"
#include "system/files.h"
#include "system/settingsstore.h"

namespace quor::tools {

namespace {

constexpr const char *ROOT_VARIABLE = "QUOR_SETTINGS_ROOT";
constexpr const char *PRIVATE_STORES = "Software\\Veltmark\\Quor Private";
constexpr const char *SCRATCH_STORES = "Software\\Veltmark\\Quor Scratch";

HKEY adopted = nullptr;  // what HKEY_CURRENT_USER stands for in this process, or the user's own
std::string adopted_root; // its path below the user's own key

// The stores of the folders in a scratch folder, below this process's HKEY_CURRENT_USER.
std::string scratchkey(const std::string &scratch) {
    char name[32];
    snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(std::hash<std::string>{}(scratch)));
    return std::string(PRIVATE_STORES) + "\\" + name;
}

std::string privatekey(const std::string &folder) {
    return scratchkey(parentfolder(folder)) + "\\" + lastcomponent(folder);
}

void removekey(const std::string &key, const char *parent) {
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    // The parent goes once its last store has gone (the call fails while others remain).
    RegDeleteKeyA(HKEY_CURRENT_USER, parent);
}

} // namespace

void adoptsettingsstore() {
    const char *root = getenv(ROOT_VARIABLE);
    if (root == nullptr || root[0] == 0)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, root, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        fprintf(stderr, "quor: cannot open the settings store %s named by %s\n", root, ROOT_VARIABLE);
        return;
    }
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        fprintf(stderr, "quor: cannot use the settings store %s named by %s\n", root, ROOT_VARIABLE);
        RegCloseKey(key);
        return;
    }
    adopted = key;
    adopted_root = root;
}

bool prepareprivatestore(const std::string &folder, std::string &error) {
    const std::string store = privatekey(folder) + "\\" + SETTINGS_KEY_PATH;
    HKEY target = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, store.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &target, nullptr) != ERROR_SUCCESS) {
        error = "cannot make the settings store " + store;
        return false;
    }
    HKEY user = nullptr;
    bool ok = true;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &user) == ERROR_SUCCESS) {
        ok = RegCopyTreeA(user, nullptr, target) == ERROR_SUCCESS;
        RegCloseKey(user);
    }
    RegCloseKey(target);
    if (!ok)
        error = "cannot copy the settings into " + store;
    return ok;
}

std::vector<std::pair<std::string, std::string>> privatestoreenvironment(const std::string &folder) {
    return {{ROOT_VARIABLE, (adopted_root.empty() ? "" : adopted_root + "\\") + privatekey(folder)}};
}

void removeprivatestores(const std::string &scratch) { removekey(scratchkey(scratch), PRIVATE_STORES); }

ScratchSettingsStore::ScratchSettingsStore() {
    static std::atomic<unsigned> counter{0};
    place_ = std::string(SCRATCH_STORES) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(counter++);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, place_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        error_ = "cannot make a scratch store for the settings";
        place_.clear();
        return;
    }
    const bool mapped = RegOverridePredefKey(HKEY_CURRENT_USER, key) == ERROR_SUCCESS;
    RegCloseKey(key); // the mapping holds a key of its own
    if (!mapped) {
        error_ = "cannot use a scratch store for the settings";
        removekey(place_, SCRATCH_STORES);
        place_.clear();
    }
}

ScratchSettingsStore::~ScratchSettingsStore() {
    if (place_.empty())
        return;
    RegOverridePredefKey(HKEY_CURRENT_USER, adopted);
    removekey(place_, SCRATCH_STORES);
}

} // namespace quor::tools
