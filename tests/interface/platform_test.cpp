// The Linux platform services: the settings store, named objects and the documents folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "sandbox.h"

using namespace quor;
using quortest::readfile;
using quortest::Sandbox;

namespace {

// Replaces the whole file, which the documents folder test uses to change its settings step by
// step. The parent folder must exist already, since a stream creates none and a failure is not
// reported here.
void writefile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Opens and closes the store around a single value, so processes calling this in a loop contend
// for the file on each write. The key is closed even when the write fails.
bool writenumber(const char *name, int32_t value) {
    SettingsKey key;
    bool created;
    if (!settingsopen(key, created))
        return false;
    const bool ok = settingswritenumber(key, name, value);
    settingsclose(key);
    return ok;
}

} // namespace

TEST(SettingsStore, ValuesRoundTripAndTheFileShowsThem) {
    Sandbox sandbox;
    // A backslash, quotes, a line break and a tab would each upset a format of one quoted value
    // per line unless they were escaped.
    const std::string path = "C:\\db \"eight\"\nsecond line\ttab";
    SettingsKey key;
    bool created = false;
    ASSERT_TRUE(settingsopen(key, created));
    // The sandbox starts without a store, so the first open creates it; the second open below must
    // find it.
    EXPECT_TRUE(created);
    EXPECT_TRUE(settingswritenumber(key, "Use Book", -7));
    EXPECT_TRUE(settingswritenumber(key, "Hashsize", 512));
    EXPECT_TRUE(settingswritestring(key, "DBpath", path.c_str()));
    EXPECT_TRUE(settingswritenumber(key, "Hashsize", 256)); // replaces, does not add
    settingsclose(key);

    ASSERT_TRUE(settingsopen(key, created));
    EXPECT_FALSE(created);
    int32_t number = 99;
    EXPECT_TRUE(settingsreadnumber(key, "Use Book", number));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(settingsreadnumber(key, "Hashsize", number));
    EXPECT_EQ(number, 256);
    char text[256] = "untouched";
    EXPECT_TRUE(settingsreadstring(key, "DBpath", text, sizeof text));
    EXPECT_EQ(path, text);
    // Wrong type, missing value, too small a buffer: missing, and the outputs stay as they were.
    number = 99;
    EXPECT_FALSE(settingsreadnumber(key, "DBpath", number));
    EXPECT_FALSE(settingsreadnumber(key, "All Scores", number));
    EXPECT_EQ(number, 99);
    // The buffer gets a known text again, so that a partial copy by either failing read would
    // show. The 8 bytes offered below are too few for the path, which must not come back cut
    // short.
    strcpy(text, "untouched");
    EXPECT_FALSE(settingsreadstring(key, "Hashsize", text, sizeof text));
    EXPECT_FALSE(settingsreadstring(key, "DBpath", text, 8));
    EXPECT_STREQ(text, "untouched");
    settingsclose(key);

    // Numbers are stored as eight hexadecimal digits of the unsigned value: -7 becomes 2^32 - 7,
    // or fffffff9, and 256 becomes 00000100. The replaced 512 would be 00000200, so its absence
    // shows that no old line stays behind.
    const std::string file = readfile(sandbox.settingsfile());
    EXPECT_NE(file.find("[Software\\Veltmark\\Quor]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Use Book\"=dword:fffffff9\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Hashsize\"=dword:00000100\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("00000200"), std::string::npos) << file;
}

TEST(SettingsStore, DamagedLinesReadAsMissingAndTheRestSurvives) {
    Sandbox sandbox;
    SettingsKey key;
    bool created;
    ASSERT_TRUE(settingsopen(key, created)); // makes the folders
    settingsclose(key);
    // Most names tell what is wrong with their line. Good values stand before, after and at the
    // very end of the damage, so a reader that gave up at the first bad line would lose "good
    // text" and "last".
    writefile(sandbox.settingsfile(), "[Software\\Veltmark\\Quor]\n"
                                      "\"good number\"=dword:0000002a\n"
                                      "\"nine digits\"=dword:000000001\n"
                                      "\"no digits\"=dword:\n"
                                      "\"junk after\"=dword:10 x\n"
                                      "\"open string\"=\"no end\n"
                                      "\"bad escape\"=\"a\\qb\"\n"
                                      "\"zero byte\"=\"a\\x00b\"\n"
                                      "\"no equals\" dword:1\n"
                                      "\"long\"=\"" +
                                          std::string(20000, 'x') +
                                          "\"\n"
                                          "garbage \x01\xff\n"
                                          "\"good text\"=\"a\\\\b\\x41\"\n"
                                          "\"last\"=dword:7"); // no final newline
    ASSERT_TRUE(settingsopen(key, created));
    // A damaged file still counts as an existing store; taking it for a new one would put the good
    // values at risk.
    EXPECT_FALSE(created);
    struct Case {
        const char *name;
        bool readable;
    };
    for (const Case &c : {Case{"nine digits", false}, Case{"no digits", false}, Case{"junk after", false},
                          Case{"no equals", false}}) {
        // "nine digits" would come to 1 if it were read leniently; a number has to match its form
        // exactly to count.
        int32_t value = -1;
        EXPECT_EQ(settingsreadnumber(key, c.name, value), c.readable) << c.name;
    }
    for (const char *name : {"open string", "bad escape", "zero byte", "long"}) {
        char text[64];
        EXPECT_FALSE(settingsreadstring(key, name, text, sizeof text)) << name;
    }
    int32_t value = 0;
    EXPECT_TRUE(settingsreadnumber(key, "good number", value));
    // 0x2a is 42.
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(settingsreadnumber(key, "last", value));
    EXPECT_EQ(value, 7);
    char text[64];
    EXPECT_TRUE(settingsreadstring(key, "good text", text, sizeof text));
    // In the file the value is a\\b\x41: the doubled backslash gives one, and \x41 is the letter
    // A.
    EXPECT_STREQ(text, "a\\bA");
    // A write keeps every readable value.
    EXPECT_TRUE(settingswritenumber(key, "new", 1));
    settingsclose(key);
    // Opened afresh to see what the write left in the store: the old values next to the new one.
    ASSERT_TRUE(settingsopen(key, created));
    EXPECT_TRUE(settingsreadnumber(key, "good number", value));
    EXPECT_TRUE(settingsreadstring(key, "good text", text, sizeof text));
    EXPECT_TRUE(settingsreadnumber(key, "new", value));
    settingsclose(key);
}

// Four processes add different names to one store. If a writer read the file, added its value and
// wrote it back without keeping the others out, it would wipe out names they had added in between.
TEST(SettingsStore, ProcessesWritingAtOnceLoseNothing) {
    Sandbox sandbox;
    constexpr int WRITERS = 4;
    constexpr int VALUES = 6;
    pid_t children[WRITERS];
    for (int w = 0; w < WRITERS; w++) {
        // Children inherit the sandbox's environment, so all of them open the same store.
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            bool ok = true;
            for (int i = 0; i < VALUES; i++) {
                char name[32];
                snprintf(name, sizeof name, "writer%d value%d", w, i);
                // The write stands before "&& ok" so that one failure does not stop the remaining
                // writes.
                ok = writenumber(name, w * 100 + i) && ok;
            }
            // _exit keeps the child from running the sandbox's destructor and the rest of the test
            // program.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Opened only after all writers have ended, so the result is final.
    SettingsKey key;
    bool created;
    ASSERT_TRUE(settingsopen(key, created));
    for (int w = 0; w < WRITERS; w++)
        for (int i = 0; i < VALUES; i++) {
            char name[32];
            snprintf(name, sizeof name, "writer%d value%d", w, i);
            int32_t value = -1;
            EXPECT_TRUE(settingsreadnumber(key, name, value)) << name;
            // The value names its writer and its turn: writer 2 stores 203 as its value 3, so a
            // mix-up between writers would show as well as a loss.
            EXPECT_EQ(value, w * 100 + i);
        }
    settingsclose(key);
}

// Two processes write their own values 1000 times each; one of them is killed with SIGKILL
// again and again, wherever it happens to be, a write included. Every value the other wrote
// is there at the end, and the file reads back whole: every line of it is one the store wrote.
TEST(SettingsStore, AWriterKilledMidWriteLosesNothingOfTheOther) {
    Sandbox sandbox;
    constexpr int WRITES = 1000;
    constexpr int NAMES = 8; // a few names each, within what the store holds
    constexpr int KILLS = 6;
    // Never returns. A start of 0 marks the survivor, which leaves with 0 after writing 0..999;
    // the victim starts at 1 and goes on until it is killed. Either one leaves with 1 as soon as a
    // write fails.
    const auto writer = [](const char *who, int start) {
        for (int i = start;; i++) {
            if (i >= WRITES && start == 0)
                _exit(0);
            char name[32];
            snprintf(name, sizeof name, "%s %d", who, i % NAMES);
            if (!writenumber(name, i))
                _exit(1);
        }
    };
    const pid_t survivor = fork();
    ASSERT_GE(survivor, 0);
    if (survivor == 0)
        writer("survivor", 0);
    int killed = 0;
    for (int k = 0; k < KILLS; k++) {
        const pid_t victim = fork();
        ASSERT_GE(victim, 0);
        if (victim == 0)
            writer("victim", 1);
        // The pauses grow from 20 to 205 milliseconds in steps of 37, so the kills fall at
        // different points of the victim's work.
        usleep(static_cast<useconds_t>(20000 + 37000 * k));
        kill(victim, SIGKILL);
        int status = 0;
        waitpid(victim, &status, 0);
        // Only a death by SIGKILL counts. A victim whose write failed would have left with 1
        // before the signal, so reaching KILLS also means that no victim was refused.
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    int status = 0;
    waitpid(survivor, &status, 0);
    // The survivor must have completed all its writes; a lock left behind by a killed process must
    // not block it or make it fail.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(killed, KILLS);

    SettingsKey key;
    bool created;
    ASSERT_TRUE(settingsopen(key, created));
    for (int n = 0; n < NAMES; n++) {
        char name[32];
        snprintf(name, sizeof name, "survivor %d", n);
        int32_t value = -1;
        EXPECT_TRUE(settingsreadnumber(key, name, value)) << name;
        // The last eight writes are 992..999, and 992 is a multiple of 8, so name n ends with 992
        // + n. This holds only while WRITES is a multiple of NAMES.
        EXPECT_EQ(value, WRITES - NAMES + n) << name;
    }
    settingsclose(key);
    // What the victims stored last depends on when they were killed, so their lines are checked
    // for form only.
    std::istringstream lines(readfile(sandbox.settingsfile()));
    std::string line;
    while (std::getline(lines, line)) {
        const bool comment = line.empty() || line[0] == ';' || line == "[Software\\Veltmark\\Quor]";
        const bool value = line.rfind("\"survivor ", 0) == 0 || line.rfind("\"victim ", 0) == 0;
        EXPECT_TRUE(comment || (value && line.find("\"=dword:") != std::string::npos)) << line;
    }
}

TEST(SettingsStore, AStoreThatCannotBeMadeOrReadIsUnavailable) {
    Sandbox sandbox;
    SettingsKey key;
    bool created;
    // The configuration folder is a file.
    writefile(sandbox.root + "/not-a-folder", "x");
    setenv("XDG_CONFIG_HOME", (sandbox.root + "/not-a-folder").c_str(), 1);
    // No folder can be made below a plain file, so the open has to fail.
    EXPECT_FALSE(settingsopen(key, created));
    // The store exists but cannot be read: opening it must not lead to overwriting it.
    setenv("XDG_CONFIG_HOME", (sandbox.root + "/config").c_str(), 1);
    // A folder in place of the settings file cannot be read as a file even by root, whom
    // permission bits would not stop.
    std::filesystem::create_directories(sandbox.settingsfile());
    EXPECT_FALSE(settingsopen(key, created));
}

TEST(NamedObject, ASecondClaimSeesTheFirstUntilItsHolderLetsGo) {
    Sandbox sandbox;
    NamedObject first, second, third;
    // Starts as true so that the false expected below must have been written by the call.
    bool existed = true;
    ASSERT_TRUE(namedobjectcreate("Quor_sem0", first, existed));
    EXPECT_FALSE(existed);
    // Claiming a taken name still succeeds; existed alone tells the caller that someone holds it.
    ASSERT_TRUE(namedobjectcreate("Quor_sem0", second, existed));
    EXPECT_TRUE(existed); // the same process, a second claim
    namedobjectclose(second);
    namedobjectclose(first);
    // Both earlier claims are closed by now, so the name counts as new again.
    ASSERT_TRUE(namedobjectcreate("Quor_sem0", third, existed));
    EXPECT_FALSE(existed);
    namedobjectclose(third);
    // A name with a slash would be a path, so it is refused outright.
    EXPECT_FALSE(namedobjectcreate("a/b", third, existed));
}

TEST(NamedObject, AnotherProcessHoldsItUntilItEnds) {
    Sandbox sandbox;
    // ready carries the child's verdict on its own claim, and done holds the child until the
    // parent has tried the same name.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedObject object;
        bool existed;
        // 'y' means that the child got the object and was the first to do so.
        const char ok = namedobjectcreate("Quor_sem3", object, existed) && !existed ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char wait;
        (void)!read(done[0], &wait, 1);
        _exit(0); // the object is never closed: the system lets go of it
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    NamedObject object;
    bool existed = false;
    ASSERT_TRUE(namedobjectcreate("Quor_sem3", object, existed));
    EXPECT_TRUE(existed);
    // The parent must drop its own claim, or the last check would find the name held by the parent
    // itself.
    namedobjectclose(object);
    (void)!write(done[1], "x", 1);
    // The child lets go only by ending, so the name is tried again only after it has been reaped.
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(namedobjectcreate("Quor_sem3", object, existed));
    EXPECT_FALSE(existed);
    namedobjectclose(object);
}

TEST(NamedObject, AFallbackFolderOthersCouldWriteIsRefused) {
    Sandbox sandbox;
    // Without a runtime folder the objects go to a folder under TMPDIR that carries the user's
    // number.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", sandbox.root.c_str(), 1);
    const std::string folder = sandbox.root + "/quor-" + std::to_string(getuid());
    NamedObject object;
    bool existed;
    ASSERT_TRUE(namedobjectcreate("Quor_sem0", object, existed)); // creates a private folder
    namedobjectclose(object);
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask keeps the permission bits only and drops the file type that st_mode also holds;
    // 0700 admits the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Opening the folder to everyone turns the same call, which worked a moment ago, into a
    // failure.
    chmod(folder.c_str(), 0777);
    EXPECT_FALSE(namedobjectcreate("Quor_sem0", object, existed));
    unsetenv("TMPDIR");
}

TEST(DocumentsFolder, EnvironmentThenUserDirsThenHome) {
    Sandbox sandbox;
    const std::string home = sandbox.root + "/home";
    char folder[512];
    // The variable comes first, and its trailing slashes are trimmed from the result.
    setenv("XDG_DOCUMENTS_DIR", (sandbox.root + "/mine//").c_str(), 1);
    ASSERT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), sandbox.root + "/mine");

    // A path that is not absolute is passed over, and the search goes on to Documents in the home
    // folder.
    setenv("XDG_DOCUMENTS_DIR", "relative/path", 1); // not a folder the user named
    EXPECT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/Documents");

    unsetenv("XDG_DOCUMENTS_DIR");
    // The comment and the desktop entry have to be skipped, $HOME replaced by the home folder, and
    // each \" read as a plain quote.
    writefile(sandbox.root + "/config/user-dirs.dirs",
              "# written by a desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Papers \\\"x\\\"\"\n");
    EXPECT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/Papers \"x\"");

    writefile(sandbox.root + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_STREQ(folder, "/srv/docs");

    // "/srv/docs" needs 10 bytes with its terminator. On failure the buffer is emptied, so the
    // previous result does not linger.
    EXPECT_FALSE(documentsfolder(folder, 4)); // does not fit: no folder, no cut path
    EXPECT_STREQ(folder, "");

    // The root has no form without a trailing separator: it is passed over, never handed
    // back as an empty folder.
    writefile(sandbox.root + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/\"\n");
    EXPECT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/Documents");
    // Now the variable and the file both name only the root, so both are passed over and the home
    // folder decides.
    setenv("XDG_DOCUMENTS_DIR", "//", 1);
    EXPECT_TRUE(documentsfolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), home + "/Documents");
    unsetenv("XDG_DOCUMENTS_DIR");
}
