// The console on Windows: Ctrl-C and Ctrl-Break through SetConsoleCtrlHandler, whose handler
// the system runs in a thread of its own; standard output through the C library's
// descriptors, which also set the process's standard handle.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "system/console.h"

namespace quor::tools {

void interruptendsprocess() { endbyinterrupt(); }
void interruptignored() {}

namespace {

std::atomic<InterruptHandler> current{interruptendsprocess};
std::atomic<bool> installed{false};
std::atomic<int> line_reads{0};

// A Return typed into the console's input, which ends the line being read. Only while a read
// waits: a key left in the buffer would reach the shell after the tool ends.
void endlineread() {
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; i++) {
        keys[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD &key = keys[i].Event.KeyEvent;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = VK_RETURN;
        key.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys, 2, &written);
}

BOOL WINAPI oncontrol(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const InterruptHandler handler = current.load();
    if (handler == interruptendsprocess)
        return FALSE; // the next handler, in the end the system's: the process ends
    if (handler != interruptignored) {
        handler();
        if (line_reads.load() > 0)
            endlineread();
    }
    return TRUE;
}

} // namespace

InterruptHandler setinterrupthandler(InterruptHandler handler) {
    if (!installed.exchange(true))
        SetConsoleCtrlHandler(oncontrol, TRUE);
    return current.exchange(handler);
}

void endbyinterrupt() { ExitProcess(STATUS_CONTROL_C_EXIT); }

void exitfrominterrupt(const char *message, int status) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(strlen(message)), &written, nullptr);
    ExitProcess(static_cast<UINT>(status));
}

InterruptsBlockedForNewThreads::InterruptsBlockedForNewThreads() : saved_{} {}
InterruptsBlockedForNewThreads::~InterruptsBlockedForNewThreads() = default;

LineRead::LineRead() { line_reads.fetch_add(1); }
LineRead::~LineRead() { line_reads.fetch_sub(1); }

// Windows raises no signal for a broken pipe: the write fails with an error.
void ignorebrokenpipes() {}

int divertoutput(bool to_standard_error) {
    fflush(stdout);
    const int target = to_standard_error ? _dup(2) : _open("NUL", _O_WRONLY);
    if (target < 0)
        return -1;
    int saved = _dup(1);
    if (saved >= 0 && _dup2(target, 1) < 0) {
        _close(saved);
        saved = -1;
    }
    _close(target);
    return saved;
}

void restoreoutput(int saved) {
    if (saved < 0)
        return;
    fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
}

} // namespace quor::tools
