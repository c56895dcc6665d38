// The settings store is the current user's registry key, with the value types a host or
// regedit expects: numbers as REG_DWORD, texts as REG_SZ.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {
namespace {

// Checks the settings functions against the registry itself: what they write is read back through
// the Windows API, and values planted through that API are read with them. The fixture deletes the
// tree at SETTINGS_KEY_PATH before and after each of its tests, so each starts with a newly
// created key and an open handle in key. A run therefore erases whatever the current user has
// stored there. The closed-key test at the end needs no registry and stands outside the fixture.
class WindowsSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH);
        // A missing key is the usual case, since TearDown removes it. After any other error old
        // values could remain and settle a test's outcome.
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
        bool created = false;
        ASSERT_TRUE(settingsopen(key, created));
        EXPECT_TRUE(created);
    }
    void TearDown() override {
        // The handle is closed first because Windows keeps a deleted key until its last handle is
        // closed. Tests that closed key themselves rely on a repeated close doing nothing.
        settingsclose(key);
        RegDeleteTreeA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH);
    }

    // The value as another program reads it, straight from the registry.
    static bool rawvalue(const char *name, DWORD &type, BYTE *data, DWORD &bytes) {
        // bytes goes in as the capacity of data and comes back as the size of the value.
        // RRF_RT_ANY lets every type through, so the test can check the type itself.
        return RegGetValueA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, name, RRF_RT_ANY, &type, data, &bytes) ==
               ERROR_SUCCESS;
    }
    // Stores type and size exactly as given, which lets a test plant values whose size doesn't
    // match their type.
    static void writeraw(const char *name, DWORD type, const void *data, DWORD bytes) {
        HKEY handle;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_SET_VALUE, &handle),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(handle, name, 0, type, static_cast<const BYTE *>(data), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }

    SettingsKey key{nullptr};
};

TEST_F(WindowsSettings, OpensTheSameKeyAgain) {
    settingsclose(key);
    // Starts as the opposite of the expected result, so a call that never sets it fails the test.
    bool created = true;
    ASSERT_TRUE(settingsopen(key, created));
    EXPECT_FALSE(created);
    settingsclose(key);
    settingsclose(key); // closing twice is harmless
    EXPECT_EQ(key.state, nullptr);
}

TEST_F(WindowsSettings, NumbersAreDwordValues) {
    for (const int32_t number : {0, 1536, -1, INT32_MIN, INT32_MAX}) {
        ASSERT_TRUE(settingswritenumber(key, "Hashsize", number));
        DWORD type = 0, raw = 0, bytes = sizeof raw;
        ASSERT_TRUE(rawvalue("Hashsize", type, reinterpret_cast<BYTE *>(&raw), bytes));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        // The sign survives as a bit pattern: -1 is stored as 0xFFFFFFFF and must read back as -1.
        EXPECT_EQ(raw, static_cast<DWORD>(number));
        // 7 is not among the numbers tried, so a read that leaves back untouched can't pass.
        int32_t back = 7;
        ASSERT_TRUE(settingsreadnumber(key, "Hashsize", back));
        EXPECT_EQ(back, number);
    }
}

TEST_F(WindowsSettings, TextsAreStringValues) {
    const char *path = "C:\\Program Files\\Some Host\\db";
    ASSERT_TRUE(settingswritestring(key, "DBpath", path));
    DWORD type = 0;
    char raw[256];
    DWORD bytes = sizeof raw;
    ASSERT_TRUE(rawvalue("DBpath", type, reinterpret_cast<BYTE *>(raw), bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The stored size counts the terminator: 29 characters make 30 bytes.
    EXPECT_EQ(bytes, strlen(path) + 1);
    EXPECT_STREQ(raw, path);
    char back[256] = "old";
    ASSERT_TRUE(settingsreadstring(key, "DBpath", back, sizeof back));
    EXPECT_STREQ(back, path);

    ASSERT_TRUE(settingswritestring(key, "DBpath", ""));
    // An empty text is a value, not a missing one: the read succeeds and replaces the old path.
    ASSERT_TRUE(settingsreadstring(key, "DBpath", back, sizeof back));
    EXPECT_STREQ(back, "");
}

TEST_F(WindowsSettings, MissingOrMistypedValuesLeaveTheTargetAlone) {
    int32_t number = 42;
    char text[16] = "keep";
    EXPECT_FALSE(settingsreadnumber(key, "Missing", number));
    EXPECT_FALSE(settingsreadstring(key, "Missing", text, sizeof text));

    ASSERT_TRUE(settingswritestring(key, "Use Book", "3"));
    // The text "3" is not converted to a number.
    EXPECT_FALSE(settingsreadnumber(key, "Use Book", number));
    ASSERT_TRUE(settingswritenumber(key, "DBpath", 5));
    EXPECT_FALSE(settingsreadstring(key, "DBpath", text, sizeof text));
    // Four bytes of another type are not a number either, nor is a short binary value.
    const DWORD four = 9;
    writeraw("Binary", REG_BINARY, &four, sizeof four);
    EXPECT_FALSE(settingsreadnumber(key, "Binary", number));
    const unsigned char two[2] = {1, 2};
    // The type is right here but the size is two bytes instead of four, so type alone is not
    // enough.
    writeraw("Short", REG_DWORD, two, sizeof two);
    EXPECT_FALSE(settingsreadnumber(key, "Short", number));
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(text, "keep");
}

TEST_F(WindowsSettings, TextsThatDoNotFitAreRefusedWhole) {
    char text[8] = "keep";
    ASSERT_TRUE(settingswritestring(key, "DBpath", "1234567"));
    // Seven characters and the terminator fill the eight bytes exactly; the eight characters below
    // would need nine.
    ASSERT_TRUE(settingsreadstring(key, "DBpath", text, sizeof text));
    EXPECT_STREQ(text, "1234567");

    strcpy(text, "keep");
    ASSERT_TRUE(settingswritestring(key, "DBpath", "12345678"));
    EXPECT_FALSE(settingsreadstring(key, "DBpath", text, sizeof text));
    EXPECT_STREQ(text, "keep");

    // Another program may store a string without its terminator: it is ended here, and
    // refused when the terminator would not fit.
    writeraw("Raw", REG_SZ, "abc", 3);
    ASSERT_TRUE(settingsreadstring(key, "Raw", text, sizeof text));
    EXPECT_STREQ(text, "abc");
    strcpy(text, "keep");
    writeraw("Raw", REG_SZ, "abcdefgh", 8);
    // The eight stored bytes would fit, but the terminator to be added would be a ninth.
    EXPECT_FALSE(settingsreadstring(key, "Raw", text, sizeof text));
    EXPECT_STREQ(text, "keep");
}

TEST_F(WindowsSettings, ValuesOutliveTheKeyHandle) {
    ASSERT_TRUE(settingswritenumber(key, "DBcachesize", 256));
    ASSERT_TRUE(settingswritestring(key, "Version", "1.88"));
    settingsclose(key);
    bool created = true;
    ASSERT_TRUE(settingsopen(key, created));
    // False shows that the key outlived its handle, so the values below come from the registry.
    EXPECT_FALSE(created);
    int32_t number = 0;
    char text[16] = "";
    ASSERT_TRUE(settingsreadnumber(key, "DBcachesize", number));
    ASSERT_TRUE(settingsreadstring(key, "Version", text, sizeof text));
    EXPECT_EQ(number, 256);
    EXPECT_STREQ(text, "1.88");
}

TEST(WindowsSettingsClosed, AClosedKeyDoesNothing) {
    // A null state is also what settingsclose leaves behind, so this covers use after closing.
    SettingsKey closed{nullptr};
    int32_t number = 3;
    char text[8] = "keep";
    EXPECT_FALSE(settingsreadnumber(closed, "Hashsize", number));
    EXPECT_FALSE(settingsreadstring(closed, "DBpath", text, sizeof text));
    EXPECT_FALSE(settingswritenumber(closed, "Hashsize", 1));
    EXPECT_FALSE(settingswritestring(closed, "DBpath", "x"));
    EXPECT_EQ(number, 3);
    EXPECT_STREQ(text, "keep");
}

} // namespace
} // namespace quor
