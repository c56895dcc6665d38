// A small Windows host: loads quor.dll with LoadLibraryA, finds its exports with
// GetProcAddress and talks to it only through them, as the host program does. The checks that
// need a second run or a second engine start this program again in a child mode, so every
// engine here lives in a real process of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "quor.h"

namespace {

constexpr const char *KEY_PATH = "Software\\Veltmark\\Quor";
constexpr DWORD CHILD_TIMEOUT_MS = 120000;

std::string ownfolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return ".";
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/"));
}

std::string ownpath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
}

// The engine as a host sees it: a DLL beside the program and five names in its export table,
// called with the convention of the Windows API (WINAPI: stdcall on 32-bit Windows, the one
// convention of 64-bit Windows), which is what a host program declares.
struct Engine {
    using Getmove = int(WINAPI *)(int[8][8], int, double, char *, int *, int);
    using Enginecommand = int(WINAPI *)(const char *, char *);
    using Analyze = int(WINAPI *)(Position, int, int, int, double, int *);
    using Bookgen = int(WINAPI *)(Position, int, int *, int *, int, int, double);
    using Dllmain = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);

    HMODULE module = nullptr;
    Getmove getmove = nullptr;
    Enginecommand enginecommand = nullptr;
    Analyze analyze = nullptr;
    Bookgen bookgen = nullptr;
    Dllmain dllmain = nullptr;

    // GetProcAddress gives every export one type; the generic function pointer type is the
    // sanctioned way to reach the real one.
    template <typename Function> Function find(const char *name) {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }

    Engine() {
        const std::string path = ownfolder() + "\\quor.dll";
        module = LoadLibraryA(path.c_str());
        if (module == nullptr)
            return;
        getmove = find<Getmove>("getmove");
        enginecommand = find<Enginecommand>("enginecommand");
        analyze = find<Analyze>("analyze");
        bookgen = find<Bookgen>("bookgen");
        dllmain = find<Dllmain>("DllMain");
    }
    ~Engine() {
        if (module != nullptr)
            FreeLibrary(module);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool complete() const {
        return module != nullptr && getmove && enginecommand && analyze && bookgen && dllmain;
    }

    // A command whose reply starts as a marker, so that "reply unchanged" can be seen.
    struct Answer {
        int result;
        std::string reply;
    };
    Answer command(const char *text) {
        char reply[QUOR_REPLY_SIZE];
        memset(reply, 0, sizeof reply);
        strcpy(reply, "<untouched>");
        const int result = enginecommand(text, reply);
        return {result, std::string(reply, strnlen(reply, sizeof reply))};
    }
};

// The public header declares the functions with the convention the host calls them with.
static_assert(std::is_same_v<decltype(&::getmove), Engine::Getmove>);
static_assert(std::is_same_v<decltype(&::enginecommand), Engine::Enginecommand>);
static_assert(std::is_same_v<decltype(&::analyze), Engine::Analyze>);
static_assert(std::is_same_v<decltype(&::bookgen), Engine::Bookgen>);

// Registry values as another program reads them.
bool registrynumber(const char *name, DWORD &value) {
    DWORD bytes = sizeof value;
    return RegGetValueA(HKEY_CURRENT_USER, KEY_PATH, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) ==
           ERROR_SUCCESS;
}
bool registrytext(const char *name, std::string &value) {
    char text[512];
    DWORD bytes = sizeof text;
    if (RegGetValueA(HKEY_CURRENT_USER, KEY_PATH, name, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
        ERROR_SUCCESS)
        return false;
    value = text;
    return true;
}
void deletekey() {
    const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, KEY_PATH);
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
}

// ---- child modes: each is one run of a host program ------------------------------------

// Exit codes of the children: 0 when every check passed, else the number of the failed one.
int childfail(int code, const char *what) {
    fprintf(stderr, "child check %d failed: %s\n", code, what);
    return code;
}

constexpr const char *DBPATH = "C:\\Quor data\\end games";

// First run: the settings are changed through commands and must land in the registry.
int writesettings() {
    Engine engine;
    if (!engine.complete())
        return childfail(1, "exports");
    if (engine.command("set book 0").result != 1)
        return childfail(2, "set book");
    if (engine.command("set dbmbytes 64").result != 1)
        return childfail(3, "set dbmbytes");
    const std::string dbpath = std::string("set dbpath ") + DBPATH;
    if (engine.command(dbpath.c_str()).result != 1)
        return childfail(4, "set dbpath");
    if (engine.command("set allscores 1").result != 0)
        return childfail(5, "set allscores");
    return 0;
}

// Second run: a fresh process reads them back through "get".
int readsettings() {
    Engine engine;
    if (!engine.complete())
        return childfail(1, "exports");
    if (engine.command("get book").reply != "0")
        return childfail(2, "get book");
    if (engine.command("get dbpath").reply != DBPATH)
        return childfail(3, "get dbpath");
    if (engine.command("get allscores").reply != "1")
        return childfail(4, "get allscores");
    // Stored, but "get dbmbytes" reports the cache in use, and there is none yet.
    if (engine.command("get dbmbytes").reply != "0")
        return childfail(5, "get dbmbytes");
    return 0;
}

// An engine that initialises, says so, and keeps running until it is told to stop.
int holdengine(const char *ready_name, const char *release_name) {
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready_name);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, release_name);
    if (ready == nullptr || release == nullptr)
        return childfail(1, "events");
    Engine engine;
    if (!engine.complete())
        return childfail(2, "exports");
    // A small table: three engines at once need not take 400 MB between them.
    if (engine.command("set hashsize 1").result != 1)
        return childfail(3, "set hashsize");
    if (engine.command("initquor").reply != "quor is initialized")
        return childfail(4, "initquor");
    SetEvent(ready);
    const DWORD waited = WaitForSingleObject(release, CHILD_TIMEOUT_MS);
    CloseHandle(ready);
    CloseHandle(release);
    return waited == WAIT_OBJECT_0 ? 0 : childfail(5, "never released");
}

// ---- the parent's side -----------------------------------------------------------------

struct Child {
    PROCESS_INFORMATION process = {};
    bool started = false;

    explicit Child(const std::string &arguments) {
        std::string line = "\"" + ownpath() + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
    }
    ~Child() {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, CHILD_TIMEOUT_MS) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The exit code, or -1 when it did not end in time.
    int finish() {
        if (!started || WaitForSingleObject(process.hProcess, CHILD_TIMEOUT_MS) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return static_cast<int>(code);
    }
    bool running() const { return started && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
};

TEST(WindowsHost, FindsTheFiveExportsAndNothingElse) {
    Engine engine;
    ASSERT_NE(engine.module, nullptr) << "LoadLibraryA failed with error " << GetLastError();
    EXPECT_TRUE(engine.complete());
    // Names a compiler would have decorated, and the engine's internals, are not there.
    for (const char *name :
         {"_getmove", "getmove@28", "_getmove@28", "enginecommand@8", "analyze@44", "bookgen@48",
          "DllMain@12", "_DllMain@12", "releaseengine", "initengine", "_ZN4quor12releaseengineEv"})
        EXPECT_EQ(GetProcAddress(engine.module, name), nullptr) << name;
    // The entry point answers success for every reason, as the loader requires.
    EXPECT_TRUE(engine.dllmain(engine.module, DLL_THREAD_ATTACH, nullptr));
}

TEST(WindowsHost, AnswersItsCommands) {
    deletekey();
    Engine engine;
    ASSERT_TRUE(engine.complete());
    struct Case {
        const char *command;
        int result;
        const char *reply;
    };
    const Case cases[] = {
        {"name", 1, "Quor 1.88"},
        {"help", 1, "quor188.htm"},
        {"get gametype", 1, "21"},
        {"get protocolversion", 1, "2"},
        {"get book", 1, "3"},
        {"perft B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12 4", 1,
         "Perft returned 1469"},
        {"set book 2", 1, "Book set to 2"},
        {"set allscores 0", 0, "Allscores set to 0"},
        {"set dbmbytes 1536", 1, "<untouched>"},
        {"get nothing", 0, "<untouched>"},
        {"set nothing 1", 0, "<untouched>"},
        {"Name", 0, "<untouched>"},
        {"", 0, "<untouched>"},
    };
    for (const Case &c : cases) {
        const Engine::Answer answer = engine.command(c.command);
        EXPECT_EQ(answer.result, c.result) << c.command;
        EXPECT_EQ(answer.reply, c.reply) << c.command;
    }
    const std::string about = engine.command("about").reply;
    EXPECT_EQ(about.rfind("Quor 1.88", 0), 0u) << about;
    EXPECT_NE(about.find("Engine not initialized yet!"), std::string::npos) << about;
    const std::string evaluation =
        engine.command("staticevaluation W:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12")
            .reply;
    EXPECT_EQ(evaluation.rfind("evaluation from point of view of side to move is:\nTotal:\t", 0), 0u)
        << evaluation;
    deletekey();
}

// The opening position as the host keeps it: board[x][y], row 0 is Black's back row.
void initialboard(int board[8][8]) {
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            board[x][y] = (x + y) % 2 != 0 ? QUOR_EMPTY
                          : y < 3          ? QUOR_BLACK_MAN
                          : y > 4          ? QUOR_WHITE_MAN
                                           : QUOR_EMPTY;
}

TEST(WindowsHost, PlaysAMoveFromTheInitialPosition) {
    deletekey();
    Engine engine;
    ASSERT_TRUE(engine.complete());
    ASSERT_EQ(engine.command("set hashsize 4").result, 1);
    int board[8][8];
    initialboard(board);
    char reply[QUOR_REPLY_SIZE] = {};
    int stop = 0;
    const int result = engine.getmove(board, QUOR_BLACK, 0.2, reply, &stop, 0);
    EXPECT_EQ(result, QUOR_RESULT_NONE) << reply;
    EXPECT_NE(reply[0], 0);

    // Exactly one black man went one row forward, diagonally; nothing else changed.
    int before[8][8];
    initialboard(before);
    int left = -1, arrived = -1, changes = 0;
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++) {
            if (board[x][y] == before[x][y])
                continue;
            changes++;
            if (before[x][y] == QUOR_BLACK_MAN && board[x][y] == QUOR_EMPTY)
                left = x * 8 + y;
            if (before[x][y] == QUOR_EMPTY && board[x][y] == QUOR_BLACK_MAN)
                arrived = x * 8 + y;
        }
    ASSERT_EQ(changes, 2) << reply;
    ASSERT_GE(left, 0);
    ASSERT_GE(arrived, 0);
    EXPECT_EQ(left % 8, 2);
    EXPECT_EQ(arrived % 8, 3);
    EXPECT_EQ(abs(arrived / 8 - left / 8), 1);

    // Without the folders Veltmark\Quor in Documents there is no log, and the engine does not
    // make them.
    char documents[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents), S_OK);
    EXPECT_EQ(GetFileAttributesA((std::string(documents) + "\\Veltmark").c_str()), INVALID_FILE_ATTRIBUTES);

    // Once it has played, "about" describes the running engine.
    EXPECT_EQ(engine.command("about").reply.find("Engine not initialized yet!"), std::string::npos);
    deletekey();
}

// The tools' entries take the position by value, a record the Windows calling convention
// passes by reference to a copy; a mismatch between the two sides shows as nonsense here.
TEST(WindowsHost, ScoresPositionsForTools) {
    deletekey();
    Engine engine;
    ASSERT_TRUE(engine.complete());
    ASSERT_EQ(engine.command("set hashsize 4").result, 1);
    const Position start = {0x00000FFFu, 0, 0xFFF00000u, 0, QUOR_BLACK};
    constexpr int FIXED_DEPTH = 1;
    int static_eval = INT32_MIN;
    const int value = engine.analyze(start, 0, FIXED_DEPTH, 5, 10.0, &static_eval);
    EXPECT_LT(abs(value), 400);
    EXPECT_LT(abs(static_eval), 400);

    int count = -1;
    int values[64];
    for (int &v : values)
        v = INT32_MIN;
    const int best = engine.bookgen(start, QUOR_BLACK, &count, values, FIXED_DEPTH, 3, 10.0);
    ASSERT_EQ(count, 7) << "Black has seven opening moves";
    int highest = INT32_MIN;
    for (int i = 0; i < count; i++) {
        EXPECT_LT(abs(values[i]), 2000) << i;
        highest = values[i] > highest ? values[i] : highest;
    }
    EXPECT_EQ(best, highest);
    EXPECT_EQ(values[count], INT32_MIN) << "written past the moves";
    deletekey();
}

// The stack pointer read at one point of a loop is the same on every pass, unless a call in
// the loop leaves the stack other than it found it. That is what a host and an engine that
// disagree about who removes the arguments (stdcall: the function, cdecl: the caller) do on
// every call: the stack drifts by the arguments' size, or the program falls over.
#if defined(__i386__)
#define READ_STACK_POINTER(out) asm volatile("movl %%esp, %0" : "=r"(out))
#else
#define READ_STACK_POINTER(out) asm volatile("movq %%rsp, %0" : "=r"(out))
#endif

// flatten: the call must sit in this function's own loop, not in a frame of its own whose
// epilogue would put the stack pointer right again.
template <typename Call> [[gnu::flatten]] ptrdiff_t stackdrift(int calls, Call call) {
    uintptr_t first = 0, last = 0;
    for (int i = 0; i <= calls; i++) {
        uintptr_t now;
        READ_STACK_POINTER(now);
        if (i == 0)
            first = now;
        last = now;
        if (i < calls)
            call();
    }
    return static_cast<ptrdiff_t>(last - first);
}

TEST(WindowsHost, EveryExportLeavesTheCallersStackAsItFoundIt) {
    deletekey();
    Engine engine;
    ASSERT_TRUE(engine.complete());
    ASSERT_EQ(engine.command("set hashsize 1").result, 1);
    constexpr int MANY = 4000, SEARCHES = 300;
    char reply[QUOR_REPLY_SIZE];
    int answered = 0;
    EXPECT_EQ(stackdrift(MANY, [&] { answered += engine.enginecommand("name", reply); }), 0);
    EXPECT_EQ(answered, MANY);

    const Position start = {0x00000FFFu, 0, 0xFFF00000u, 0, QUOR_BLACK};
    constexpr int FIXED_DEPTH = 1;
    int static_eval = 0, count = 0, values[64];
    int plausible = 0;
    EXPECT_EQ(stackdrift(SEARCHES,
                         [&] {
                             const int value = engine.analyze(start, 0, FIXED_DEPTH, 2, 1.0, &static_eval);
                             plausible += abs(value) < 400;
                         }),
              0);
    EXPECT_EQ(stackdrift(SEARCHES,
                         [&] {
                             const int best =
                                 engine.bookgen(start, QUOR_BLACK, &count, values, FIXED_DEPTH, 1, 1.0);
                             plausible += abs(best) < 400 && count == 7;
                         }),
              0);
    EXPECT_EQ(plausible, 2 * SEARCHES);

    int board[8][8];
    int stop = 0, unclaimed = 0;
    EXPECT_EQ(stackdrift(SEARCHES,
                         [&] {
                             initialboard(board);
                             unclaimed += engine.getmove(board, QUOR_BLACK, 0.001, reply, &stop,
                                                         QUOR_RESET_HISTORY) == QUOR_RESULT_NONE;
                         }),
              0);
    EXPECT_EQ(unclaimed, SEARCHES) << reply;
    deletekey();
}

TEST(WindowsHost, SettingsPersistInTheRegistryAcrossRuns) {
    deletekey();
    {
        Child first("--child-write-settings");
        ASSERT_TRUE(first.started);
        ASSERT_EQ(first.finish(), 0);
    }
    // What the first run left, with the types a host's own settings dialog expects.
    DWORD number = 99;
    std::string text;
    ASSERT_TRUE(registrynumber("Use Book", number));
    EXPECT_EQ(number, 0u);
    ASSERT_TRUE(registrynumber("DBcachesize", number));
    EXPECT_EQ(number, 64u);
    ASSERT_TRUE(registrynumber("All Scores", number));
    EXPECT_EQ(number, 1u) << "set allscores answers 0 but stores the value";
    ASSERT_TRUE(registrynumber("Hashsize", number));
    EXPECT_EQ(number, 512u);
    ASSERT_TRUE(registrytext("DBpath", text));
    EXPECT_EQ(text, DBPATH);
    ASSERT_TRUE(registrytext("Version", text));
    EXPECT_EQ(text, "1.88");

    Child second("--child-read-settings");
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.finish(), 0);
    deletekey();
}

void writefile(const std::string &path, size_t bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    const std::string zeros(bytes, '\0');
    EXPECT_EQ(fwrite(zeros.data(), 1, zeros.size(), file), zeros.size());
    fclose(file);
}

// The engine keeps its database data files open while it runs, and Windows refuses to delete
// a file that is open: whether the file can be deleted shows whether the engine let go of it,
// on the "exit" command and when the host unloads the library.
TEST(WindowsHost, ReleasingTheEngineClosesItsDatabaseFiles) {
    deletekey();
    char temporary[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temporary), 0u);
    const std::string folder =
        std::string(temporary) + "quor host db " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string index = folder + "\\db2.idx", data = folder + "\\db2.cpr";
    const std::string dbpath = "set dbpath " + folder;

    for (const bool unload : {false, true}) {
        writefile(index, 0);
        writefile(data, 2048);
        Engine engine;
        ASSERT_TRUE(engine.complete());
        ASSERT_EQ(engine.command(dbpath.c_str()).result, 1);
        ASSERT_EQ(engine.command("set hashsize 1").result, 1);
        ASSERT_EQ(engine.command("initquor").reply, "quor is initialized");
        EXPECT_FALSE(DeleteFileA(data.c_str())) << "the data file should be open";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (unload) {
            ASSERT_TRUE(FreeLibrary(engine.module));
            engine.module = nullptr;
        } else {
            EXPECT_EQ(engine.command("exit").reply, "exit!");
        }
        EXPECT_TRUE(DeleteFileA(data.c_str())) << (unload ? "unloading" : "exit") << " left the file open";
    }
    DeleteFileA(index.c_str());
    DeleteFileA(data.c_str());
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    deletekey();
}

// The log of instance n, which tells which number an engine took.
std::string logpath(const std::string &folder, const char *suffix) {
    return folder + "\\quorlog" + suffix + ".txt";
}
bool exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool semaphoreexists(const char *name) {
    HANDLE handle = OpenSemaphoreA(SYNCHRONIZE, FALSE, name);
    if (handle == nullptr)
        return false;
    CloseHandle(handle);
    return true;
}

// One engine process that holds its instance number until released.
struct Holder {
    std::string ready_name, release_name;
    HANDLE ready = nullptr, release = nullptr;
    Child *child = nullptr;

    explicit Holder(int n) {
        const DWORD id = GetCurrentProcessId();
        ready_name = "QuorHostTest_ready_" + std::to_string(id) + "_" + std::to_string(n);
        release_name = "QuorHostTest_release_" + std::to_string(id) + "_" + std::to_string(n);
        ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
        release = CreateEventA(nullptr, TRUE, FALSE, release_name.c_str());
        child = new Child("--child-hold " + ready_name + " " + release_name);
    }
    // Waits until the engine is up, or its process has ended.
    bool up() {
        if (!child->started)
            return false;
        HANDLE waits[2] = {ready, child->process.hProcess};
        return WaitForMultipleObjects(2, waits, FALSE, CHILD_TIMEOUT_MS) == WAIT_OBJECT_0;
    }
    int stop() {
        SetEvent(release);
        return child->finish();
    }
    ~Holder() {
        SetEvent(release);
        delete child;
        CloseHandle(ready);
        CloseHandle(release);
    }
};

TEST(WindowsHost, EnginesRunningAtOnceTakeTheirOwnInstanceNumbers) {
    deletekey();
    // The engine writes its log only into folders that exist; they are made here and taken
    // away again, so that the log file's name shows the number each engine took.
    char documents[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents), S_OK);
    const std::string maker = std::string(documents) + "\\Veltmark";
    const std::string folder = maker + "\\Quor";
    const bool made_maker = CreateDirectoryA(maker.c_str(), nullptr) != 0;
    const bool made_folder = CreateDirectoryA(folder.c_str(), nullptr) != 0;
    ASSERT_TRUE(exists(folder));
    for (const char *suffix : {"", "[1]", "[2]"})
        DeleteFileA(logpath(folder, suffix).c_str());
    ASSERT_FALSE(semaphoreexists("Quor_sem0")) << "another engine is running";

    {
        Holder first(0);
        ASSERT_TRUE(first.up());
        EXPECT_TRUE(exists(logpath(folder, ""))) << "the first engine writes its log without a suffix";
        EXPECT_FALSE(exists(logpath(folder, "[1]")));
        EXPECT_TRUE(semaphoreexists("Quor_sem0"));
        EXPECT_FALSE(semaphoreexists("Quor_sem1"));

        Holder second(1);
        ASSERT_TRUE(second.up());
        EXPECT_TRUE(exists(logpath(folder, "[1]"))) << "a second engine takes number 1";
        EXPECT_TRUE(semaphoreexists("Quor_sem1"));

        // With the first engine's process gone, its number is free for the next one.
        EXPECT_EQ(first.stop(), 0);
        EXPECT_FALSE(first.child->running());
        ASSERT_TRUE(DeleteFileA(logpath(folder, "").c_str()));
        Holder third(2);
        ASSERT_TRUE(third.up());
        EXPECT_TRUE(exists(logpath(folder, ""))) << "number 0 is taken again";
        EXPECT_FALSE(exists(logpath(folder, "[2]")));

        EXPECT_EQ(second.stop(), 0);
        EXPECT_EQ(third.stop(), 0);
    }
    EXPECT_FALSE(semaphoreexists("Quor_sem0"));
    EXPECT_FALSE(semaphoreexists("Quor_sem1"));

    for (const char *suffix : {"", "[1]", "[2]"})
        DeleteFileA(logpath(folder, suffix).c_str());
    if (made_folder)
        RemoveDirectoryA(folder.c_str());
    if (made_maker)
        RemoveDirectoryA(maker.c_str());
    deletekey();
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "--child-write-settings") == 0)
        return writesettings();
    if (argc >= 2 && strcmp(argv[1], "--child-read-settings") == 0)
        return readsettings();
    if (argc >= 4 && strcmp(argv[1], "--child-hold") == 0)
        return holdengine(argv[2], argv[3]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
