// This program as a process on Windows: GetModuleFileName and CreateProcess.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "system/commandline_windows.h"
#include "system/console.h"
#include "system/program.h"

namespace quor::tools {

// Windows hands a child one string, not a list, so the words are joined and quoted in such a way
// that the C runtime's parsing in the child yields the same words again.
std::string commandline(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty())
            line += ' ';
        // An empty word needs quotes too, or it would vanish from the child's arguments.
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Backslashes are literal except before a quote, where each one must be doubled.
        line += '"';
        size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                backslashes++;
                continue;
            }
            // One backslash before a quote becomes three and then the quote: two stand for the
            // backslash, the third escapes the quote. Before another character the count is
            // written as it was.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Backslashes at the end of the word stand before the closing quote, so they are doubled;
        // otherwise the last would escape it.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

const char *const USER_NAME_VARIABLE = "USERNAME";

std::string executablepath() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that doesn't fit is cut and the buffer's size returned, so that length counts as
    // failure.
    return length > 0 && length < sizeof path ? std::string(path, length) : "";
}

uint64_t peakmemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return counters.PeakWorkingSetSize;
    return 0;
}

ChildEnd runself(const std::vector<std::string> &arguments) {
    ChildEnd end;
    const std::string self = executablepath();
    if (self.empty()) {
        end.reason = "cannot find the quor executable";
        return end;
    }
    std::vector<std::string> words{self};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string line = commandline(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The child writes to the same streams, so text still buffered here must go out first to keep
    // the output in order.
    fflush(stdout);
    fflush(stderr);
    // The TRUE lets the child inherit the parent's inheritable handles.
    if (!CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        end.reason = "error " + std::to_string(GetLastError());
        return end;
    }
    end.started = true;
    // The thread handle isn't needed; the process handle stays open for the wait and the exit
    // code.
    CloseHandle(process.hThread);
    // The console's Ctrl-C reaches every process attached to it; the child decides what it means.
    const InterruptHandler previous = setinterrupthandler(interruptignored);
    WaitForSingleObject(process.hProcess, INFINITE);
    setinterrupthandler(previous);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // This status also lies above 0xC0000000, so it must be tested before the exception range, or
    // Ctrl-C would be reported as a crash.
    if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) {
        end.interrupted = true;
    } else if (code >= 0xC0000000u) {
        // An exception status: the process crashed or was ended from outside.
        char text[32];
        snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
        end.reason = std::string("ended with status ") + text +
                     (code == static_cast<DWORD>(STATUS_NO_MEMORY) ? ", for want of memory" : "");
    } else {
        end.exited = true;
        end.status = static_cast<int>(code);
    }
    return end;
}

} // namespace quor::tools
