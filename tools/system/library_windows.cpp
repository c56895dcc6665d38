// Engine libraries on Windows: LoadLibrary of a copy in the temporary folder. A loaded DLL's
// file cannot be deleted, so each copy is named after the process that made it
// (quor-engine-PID-N.dll) and removed when it is unloaded; copies left by processes that are
// gone (a tool killed, or one that simply exited with its engines loaded) are removed by the
// next load, in any process.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "system/library.h"

namespace quor::tools {

const char *const ENGINE_LIBRARY_FILE = "quor.dll";

namespace {

constexpr const char *COPY_PREFIX = "quor-engine-";
constexpr int MAX_COPY_ATTEMPTS = 100;

std::mutex copies_lock;
std::map<void *, std::string> copies; // handle -> the copy it was loaded from

std::string systemerror(DWORD code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        length--;
    if (length == 0)
        return "error " + std::to_string(code);
    return std::string(text, length);
}

bool processalive(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED; // someone else's: leave it be
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

// Removes the copies of processes that no longer run. A copy still loaded somewhere cannot
// be deleted anyway, so a reused process id costs at most a copy kept a little longer.
void sweep(const std::string &folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + COPY_PREFIX + "*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        unsigned long pid = 0;
        if (sscanf(found.cFileName + strlen(COPY_PREFIX), "%lu-", &pid) == 1 &&
            pid != GetCurrentProcessId() && !processalive(static_cast<DWORD>(pid)))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The folder with a separator at its end.
std::string withseparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

void *loadcopy(const char *path, const std::string &folder, std::string &error) {
    static std::atomic<unsigned> counter{0};
    std::string copy;
    bool copied = false;
    DWORD failure = 0;
    for (int attempt = 0; attempt < MAX_COPY_ATTEMPTS && !copied; attempt++) {
        copy = folder + COPY_PREFIX + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".dll";
        // Fails when the name is taken, by a copy of this process or a stale one of a reused id.
        copied = CopyFileA(path, copy.c_str(), TRUE) != 0;
        failure = GetLastError();
        if (!copied && failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!copied) {
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            error = std::string("cannot open ") + path + ": " + systemerror(failure);
        else
            error = std::string("cannot create a copy in ") + folder + ": " + systemerror(failure);
        return nullptr;
    }
    // The altered search path finds the library's own dependencies beside the copy, as the
    // system would beside the original.
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        error = std::string("cannot load ") + path + ": " + systemerror(GetLastError());
        DeleteFileA(copy.c_str());
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(copies_lock);
    copies[module] = copy;
    return module;
}

} // namespace

void *loadprivatecopy(const char *path, std::string &error) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = std::string("cannot open ") + path + ": " + systemerror(GetLastError());
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = std::string(path) + " is not a regular file";
        return nullptr;
    }
    char temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    const std::string folder = withseparator(length > 0 && length < sizeof temporary ? temporary : ".");
    sweep(folder);
    if (void *handle = loadcopy(path, folder, error); handle != nullptr)
        return handle;
    // A temporary folder where code may not run (a policy can forbid it); the library's own
    // folder can, since the original was meant to be loaded from there.
    std::string own = path;
    const size_t slash = own.find_last_of("/\\");
    own = slash == std::string::npos ? std::string(".\\") : own.substr(0, slash + 1);
    const std::string first = error;
    void *handle = loadcopy(path, own, error);
    if (handle == nullptr)
        error = first;
    return handle;
}

void *libraryfunction(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unloadlibrary(void *handle) {
    std::string copy;
    {
        std::lock_guard<std::mutex> lock(copies_lock);
        auto found = copies.find(handle);
        if (found != copies.end()) {
            copy = found->second;
            copies.erase(found);
        }
    }
    FreeLibrary(static_cast<HMODULE>(handle));
    if (!copy.empty())
        DeleteFileA(copy.c_str());
}

} // namespace quor::tools
