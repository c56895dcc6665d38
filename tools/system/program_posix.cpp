// This program as a process on POSIX systems: /proc/self/exe and posix_spawn.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/console.h"
#include "system/program.h"

extern char **environ;

namespace quor::tools {

const char *const USER_NAME_VARIABLE = "USER";

std::string executablepath() {
    char path[4096];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

uint64_t peakmemory() {
    rusage usage{};
    // Linux reports ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    return 0;
}

// Spawns the executable, ignores Ctrl-C while waiting, then sorts the wait status into an exit, an
// interrupt or a reason in words. When started is false, only reason is filled in.
ChildEnd runself(const std::vector<std::string> &arguments) {
    ChildEnd end;
    const std::string self = executablepath();
    if (self.empty()) {
        end.reason = std::string("cannot find the quor executable: ") + strerror(errno);
        return end;
    }
    std::vector<std::string> words{"quor"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in words, which must stay unchanged until posix_spawn
    // has returned.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error number rather than setting errno, so strerror is given failed.
    if (const int failed = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ); failed != 0) {
        end.reason = strerror(failed);
        return end;
    }
    end.started = true;
    // The terminal's Ctrl-C reaches the whole process group; the child decides what it means.
    const InterruptHandler previous = setinterrupthandler(interruptignored);
    int status = 0;
    // A signal handled by the parent can cut waitpid short with EINTR; without the retry the child
    // would be left running and status would still be 0, which reads as a clean exit.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    setinterrupthandler(previous);
    if (WIFEXITED(status)) {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
        end.interrupted = true;
    } else if (WIFSIGNALED(status)) {
        // Killed: most often by the kernel when the machine ran out of memory.
        end.reason = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
                     (WTERMSIG(status) == SIGKILL ? ", perhaps for want of memory" : "");
    }
    return end;
}

} // namespace quor::tools
