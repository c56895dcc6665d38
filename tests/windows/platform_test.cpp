// The Windows platform layer against the system it wraps: what the engine writes must be
// what another Windows program (the host, regedit, Explorer) sees.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/windows/system.h"
#include <shlobj.h>

namespace quor {
namespace {

TEST(WindowsClock, CountsMilliseconds) {
    const double start = clockms();
    Sleep(50);
    const double elapsed = clockms() - start;
    // Loose on purpose: a wrong unit is off by a factor of 1000, a busy machine by far less.
    EXPECT_GE(elapsed, 25.0);
    EXPECT_LT(elapsed, 10000.0);
}

// A scratch folder under the system's temporary folder, removed at the end.
struct ScratchFolder {
    char path[MAX_PATH] = {};
    ScratchFolder() {
        char temporary[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temporary);
        EXPECT_GT(length, 0u);
        snprintf(path, sizeof path, "%squor-test-%lu", temporary, GetCurrentProcessId());
        EXPECT_TRUE(CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~ScratchFolder() { RemoveDirectoryA(path); }
};

TEST(WindowsWorkingDirectory, ChangesAndReportsTheFolder) {
    char before[512];
    const int length = getworkingdir(before, sizeof before);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), strlen(before));
    {
        ScratchFolder scratch;
        ASSERT_TRUE(setworkingdir(scratch.path));
        char now[512];
        ASSERT_GT(getworkingdir(now, sizeof now), 0);
        // The system may spell the same folder in its long form; compare what it resolves to.
        char expected[512];
        ASSERT_GT(GetFullPathNameA(scratch.path, sizeof expected, expected, nullptr), 0u);
        EXPECT_EQ(0, _stricmp(now, expected)) << now << " vs " << expected;
        ASSERT_TRUE(setworkingdir(before));
    }

    char again[512];
    ASSERT_EQ(getworkingdir(again, sizeof again), length);
    EXPECT_STREQ(again, before);
}

// A saved directory is returned to whatever happened in between, once.
TEST(WindowsWorkingDirectory, ASavedDirectoryIsReturnedTo) {
    char before[512];
    ASSERT_GT(getworkingdir(before, sizeof before), 0);
    SavedDirectory saved;
    ASSERT_TRUE(savedirectory(saved));
    {
        ScratchFolder scratch;
        ASSERT_TRUE(setworkingdir(scratch.path));
        EXPECT_TRUE(restoredirectory(saved));
    }
    char now[512];
    ASSERT_GT(getworkingdir(now, sizeof now), 0);
    EXPECT_STREQ(now, before);
    EXPECT_FALSE(restoredirectory(saved));
}

TEST(WindowsWorkingDirectory, RefusesWhatItCannotDo) {
    char before[512];
    ASSERT_GT(getworkingdir(before, sizeof before), 0);
    EXPECT_FALSE(setworkingdir("Z:\\no\\such\\folder\\at\\all"));
    EXPECT_FALSE(setworkingdir(nullptr));
    char now[512];
    ASSERT_GT(getworkingdir(now, sizeof now), 0);
    EXPECT_STREQ(now, before);

    // Too small a buffer: nothing but an empty, terminated text.
    char tiny[3] = {'x', 'x', 'x'};
    EXPECT_EQ(getworkingdir(tiny, sizeof tiny), 0);
    EXPECT_EQ(tiny[0], 0);
    EXPECT_EQ(getworkingdir(tiny, 0), 0);
}

TEST(WindowsPages, CommittedZeroedAndGivenBack) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t bytes = 3 * static_cast<size_t>(system.dwPageSize) + 100;
    auto *memory = static_cast<unsigned char *>(pagealloc(bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % system.dwPageSize, 0u);
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(memory, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_GE(info.RegionSize, bytes);
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; i++)
        nonzero += memory[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    memset(memory, 0xA5, bytes);

    pagefree(memory, bytes);
    ASSERT_NE(VirtualQuery(memory, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
}

TEST(WindowsPages, FailsCleanly) {
    EXPECT_EQ(pagealloc(0), nullptr);
    // More than any address space can hold: a null result, and the system's reason.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(pagealloc(SIZE_MAX - 4095), nullptr);
    EXPECT_NE(lasterror(), 0);
    pagefree(nullptr, 4096);
}

TEST(WindowsNamedObject, TellsANewObjectFromAnExistingOne) {
    char name[64];
    snprintf(name, sizeof name, "QuorTest_obj%lu", GetCurrentProcessId());
    NamedObject first{0};
    NamedObject second{0};
    bool existed = true;
    ASSERT_TRUE(namedobjectcreate(name, first, existed));
    EXPECT_FALSE(existed);
    // Another handle to the same name, even from this process, finds it there.
    ASSERT_TRUE(namedobjectcreate(name, second, existed));
    EXPECT_TRUE(existed);
    EXPECT_NE(first.handle, second.handle);

    // A semaphore that other programs can open by name.
    HANDLE opened = OpenSemaphoreA(SYNCHRONIZE, FALSE, name);
    EXPECT_NE(opened, nullptr);
    if (opened != nullptr)
        CloseHandle(opened);

    namedobjectclose(second);
    ASSERT_TRUE(namedobjectcreate(name, second, existed));
    EXPECT_TRUE(existed) << "the first handle still holds the name";
    namedobjectclose(second);
    namedobjectclose(first);
    namedobjectclose(first); // a second close is harmless

    // With every handle closed the name is free again.
    ASSERT_TRUE(namedobjectcreate(name, first, existed));
    EXPECT_FALSE(existed);
    namedobjectclose(first);
}

TEST(WindowsNamedObject, RefusesNamesTheSystemRejects) {
    NamedObject object{0};
    bool existed = true;
    EXPECT_FALSE(namedobjectcreate("", object, existed));
    EXPECT_FALSE(namedobjectcreate(nullptr, object, existed));
    // A backslash would name a namespace; an unknown one does not exist.
    EXPECT_FALSE(namedobjectcreate("NoSuchNamespace\\Quor_sem0", object, existed));
    EXPECT_FALSE(existed);
    // A name taken by an object of another kind cannot be a semaphore.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "QuorTest_mutex");
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(namedobjectcreate("QuorTest_mutex", object, existed));
    CloseHandle(mutex);
    namedobjectclose(object);
}

TEST(WindowsDocuments, IsTheShellsPersonalFolder) {
    char folder[MAX_PATH];
    ASSERT_TRUE(documentsfolder(folder, sizeof folder));
    char shell[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shell), S_OK);
    EXPECT_STREQ(folder, shell);
    const size_t length = strlen(folder);
    ASSERT_GT(length, 0u);
    EXPECT_NE(folder[length - 1], '\\');
    const DWORD attributes = GetFileAttributesA(folder);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // One character short of the text and its terminator: refused, never cut.
    char small[MAX_PATH];
    memset(small, 'x', sizeof small);
    EXPECT_FALSE(documentsfolder(small, static_cast<int>(length)));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(documentsfolder(small, static_cast<int>(length) + 1));
    EXPECT_STREQ(small, folder);
}

} // namespace
} // namespace quor
