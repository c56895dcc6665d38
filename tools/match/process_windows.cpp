// Child processes on Windows: CreateProcess of this executable with two pipes. The answers
// come through a named pipe read with overlapped I/O, the one kind of pipe whose read can
// wait with a timeout; the worker finds the handle of its end in its environment.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "match/process.h"
#include "system/commandline_windows.h"
#include "system/program.h"

namespace quor::tools {

namespace {

constexpr const char *ANSWER_VARIABLE = "QUOR_WORKER_ANSWERS";
constexpr DWORD PIPE_BUFFER = 1 << 16;
// How long a worker whose requests were closed gets to leave on its own.
constexpr DWORD LEAVE_MILLISECONDS = 500;
// How often, and how far apart, a worker that the system refused to start is tried again.
constexpr int START_ATTEMPTS = 5;
constexpr DWORD START_RETRY_MS = 200;

// A child inherits every inheritable handle of its parent: the ends meant for one worker are
// inheritable only while that worker is being started, one start at a time.
std::mutex spawning;

struct PendingRead {
    OVERLAPPED overlapped{};
    char buffer[1 << 14];
    bool running = false;
};

HANDLE handleof(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::string systemerror(const char *what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// The environment block: the parent's variables with the additions in their place.
std::string environmentblock(const Environment &additions) {
    std::string block;
    char *strings = GetEnvironmentStringsA();
    for (const char *e = strings; e != nullptr && *e != 0; e += strlen(e) + 1) {
        bool replaced = false;
        for (const auto &[name, value] : additions)
            replaced = replaced || (_strnicmp(e, name.c_str(), name.size()) == 0 && e[name.size()] == '=');
        if (!replaced)
            block.append(e).push_back(0);
    }
    if (strings != nullptr)
        FreeEnvironmentStringsA(strings);
    for (const auto &[name, value] : additions)
        block.append(name + "=" + value).push_back(0);
    block.push_back(0);
    return block;
}

void closeall(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles)
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
}

} // namespace

bool spawnself(const std::vector<std::string> &arguments, const Environment &additions, ChildProcess &child,
               std::string &error) {
    child = ChildProcess{};
    static std::atomic<unsigned> counter{0};
    const std::string name = "\\\\.\\pipe\\quor-worker-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    HANDLE answers_read = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                                                             FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, PIPE_BUFFER, 0,
                                           nullptr);
    if (answers_read == INVALID_HANDLE_VALUE) {
        error = systemerror("cannot make a pipe");
        return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    std::lock_guard<std::mutex> lock(spawning);
    HANDLE answers_write = CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE requests_read = nullptr;
    HANDLE requests_write = nullptr;
    HANDLE null_output = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, 0, nullptr);
    HANDLE error_output = nullptr;
    const HANDLE own_error = GetStdHandle(STD_ERROR_HANDLE);
    if (own_error != nullptr && own_error != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), own_error, GetCurrentProcess(), &error_output, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    if (answers_write == INVALID_HANDLE_VALUE || null_output == INVALID_HANDLE_VALUE ||
        !CreatePipe(&requests_read, &requests_write, &inherited, PIPE_BUFFER) ||
        !SetHandleInformation(requests_write, HANDLE_FLAG_INHERIT, 0)) {
        error = systemerror("cannot make a pipe");
        closeall({answers_read, answers_write, requests_read, requests_write, null_output, error_output});
        return false;
    }
    const std::string self = executablepath();
    std::vector<std::string> words{self};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string line = commandline(words);
    Environment environment = additions;
    environment.emplace_back(ANSWER_VARIABLE, std::to_string(reinterpret_cast<intptr_t>(answers_write)));
    std::string block = environmentblock(environment);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = requests_read;
    startup.hStdOutput = null_output;
    startup.hStdError = error_output;
    PROCESS_INFORMATION process{};
    // A process group of its own: the console's Ctrl-C reaches the runner alone. A loaded
    // machine can refuse a start for a moment (seen under wine as an internal error), which
    // should not end a match of hundreds of games, so the start is tried a few times.
    BOOL started = FALSE;
    DWORD failure = 0;
    for (int attempt = 0; attempt < START_ATTEMPTS && !started; attempt++) {
        if (attempt > 0)
            Sleep(START_RETRY_MS);
        started = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                 block.data(), nullptr, &startup, &process);
        failure = started ? 0 : GetLastError();
    }
    closeall({requests_read, answers_write, null_output, error_output});
    if (!started) {
        error = "cannot start a worker (error " + std::to_string(failure) + ")";
        closeall({answers_read, requests_write});
        return false;
    }
    CloseHandle(process.hThread);
    child.id = reinterpret_cast<intptr_t>(process.hProcess);
    child.to_child = reinterpret_cast<intptr_t>(requests_write);
    child.from_child = reinterpret_cast<intptr_t>(answers_read);
    PendingRead *pending = new PendingRead;
    pending->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    child.pending = pending;
    return true;
}

bool sendtochild(ChildProcess &child, const std::string &data) {
    if (child.to_child < 0)
        return false;
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > PIPE_BUFFER ? PIPE_BUFFER : static_cast<DWORD>(left);
        if (!WriteFile(handleof(child.to_child), p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    return true;
}

int readfromchild(ChildProcess &child, std::string &text, double timeout) {
    if (child.from_child < 0 || child.pending == nullptr)
        return 0;
    PendingRead &read = *static_cast<PendingRead *>(child.pending);
    const HANDLE pipe = handleof(child.from_child);
    if (!read.running) {
        ResetEvent(read.overlapped.hEvent);
        if (!ReadFile(pipe, read.buffer, sizeof read.buffer, nullptr, &read.overlapped)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_BROKEN_PIPE)
                return 0;
            if (failure != ERROR_IO_PENDING)
                return -2;
        }
        read.running = true;
    }
    const double milliseconds = timeout <= 0.0 ? 0.0 : timeout * 1000.0 + 1.0;
    // The read stays under way across a timeout and is collected by the next call.
    if (WaitForSingleObject(read.overlapped.hEvent, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT)
        return -1;
    DWORD got = 0;
    const BOOL done = GetOverlappedResult(pipe, &read.overlapped, &got, FALSE);
    read.running = false;
    if (!done)
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -2;
    if (got == 0)
        return 0;
    text.append(read.buffer, got);
    return static_cast<int>(got);
}

std::string endchild(ChildProcess &child) {
    if (child.id < 0)
        return "not running";
    if (child.to_child >= 0)
        CloseHandle(handleof(child.to_child));
    child.to_child = -1;
    const HANDLE process = handleof(child.id);
    if (WaitForSingleObject(process, LEAVE_MILLISECONDS) == WAIT_TIMEOUT) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 0;
    const bool known = GetExitCodeProcess(process, &code) != 0;
    CloseHandle(process);
    if (child.from_child >= 0) {
        PendingRead *read = static_cast<PendingRead *>(child.pending);
        // The pipe closes with a read under way: it must end before its buffer goes.
        if (read != nullptr && read->running) {
            CancelIo(handleof(child.from_child));
            DWORD got = 0;
            GetOverlappedResult(handleof(child.from_child), &read->overlapped, &got, TRUE);
        }
        CloseHandle(handleof(child.from_child));
    }
    if (PendingRead *read = static_cast<PendingRead *>(child.pending); read != nullptr) {
        CloseHandle(read->overlapped.hEvent);
        delete read;
    }
    child = ChildProcess{};
    if (!known)
        return "lost";
    // Exception codes (a crash, an abort) read best in the hexadecimal the system documents.
    if (code >= 0xC0000000u) {
        char text[32];
        snprintf(text, sizeof text, "status 0x%08lX", static_cast<unsigned long>(code));
        return text;
    }
    return "exit " + std::to_string(code);
}

WorkerChannels workerchannels() {
    const char *answers = getenv(ANSWER_VARIABLE);
    const intptr_t handle = answers != nullptr ? static_cast<intptr_t>(strtoll(answers, nullptr, 10)) : -1;
    return {reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)), handle};
}

long readchannel(intptr_t channel, char *buffer, long size) {
    DWORD got = 0;
    if (!ReadFile(handleof(channel), buffer, static_cast<DWORD>(size), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

bool writechannel(intptr_t channel, const char *data, long size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handleof(channel), data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= static_cast<long>(written);
    }
    return true;
}

} // namespace quor::tools
