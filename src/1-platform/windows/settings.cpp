// The settings live in the current user's registry. Each write sets one value, which the
// registry does atomically and shows to every process at once; the system writes the hive
// back to disk by itself (a forced flush would stall every process using it).
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

static HKEY handleof(const SettingsKey &key) {
    return static_cast<HKEY>(key.state);
}

bool settingsopen(SettingsKey &key, bool &created) {
    key.state = nullptr;
    created = false;
    HKEY handle = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &handle, &disposition) != ERROR_SUCCESS)
        return false;
    key.state = handle;
    created = disposition == REG_CREATED_NEW_KEY;
    return true;
}

bool settingsreadnumber(SettingsKey &key, const char *name, int32_t &value) {
    if (key.state == nullptr || name == nullptr)
        return false;
    DWORD type = 0;
    DWORD number = 0;
    DWORD bytes = sizeof number;
    if (RegQueryValueExA(handleof(key), name, nullptr, &type, reinterpret_cast<BYTE *>(&number), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof number)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Registry strings need not end in a terminator, and a value that does not fit leaves the
// buffer undefined, so the text is read aside and copied only when it is whole.
bool settingsreadstring(SettingsKey &key, const char *name, char *value, int size) {
    if (key.state == nullptr || name == nullptr || value == nullptr || size <= 0)
        return false;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!text)
        return false;
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(size);
    if (RegQueryValueExA(handleof(key), name, nullptr, &type, reinterpret_cast<BYTE *>(text.get()), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    const size_t length = strnlen(text.get(), bytes);
    if (length >= static_cast<size_t>(size))
        return false;
    memcpy(value, text.get(), length);
    value[length] = 0;
    return true;
}

bool settingswritenumber(SettingsKey &key, const char *name, int32_t value) {
    if (key.state == nullptr || name == nullptr)
        return false;
    const DWORD number = static_cast<DWORD>(value);
    return RegSetValueExA(handleof(key), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                          sizeof number) == ERROR_SUCCESS;
}

bool settingswritestring(SettingsKey &key, const char *name, const char *value) {
    if (key.state == nullptr || name == nullptr || value == nullptr)
        return false;
    const size_t bytes = strlen(value) + 1;
    if (bytes > MAXDWORD)
        return false;
    return RegSetValueExA(handleof(key), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                          static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
}

void settingsclose(SettingsKey &key) {
    if (key.state != nullptr)
        RegCloseKey(handleof(key));
    key.state = nullptr;
}

} // namespace quor
