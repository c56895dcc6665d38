// Child processes on POSIX systems: posix_spawn of /proc/self/exe with two pipes.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "match/process.h"

// POSIX leaves it to the program to declare environ; spawnself copies the parent's variables from
// it.
extern char **environ;

namespace quor::tools {

namespace {

// The worker answers on this descriptor; its standard output belongs to the engine.
constexpr int ANSWER_FD = 3;
// Pipe ends are moved above the descriptors the child's set-up assigns, so that no dup2 in
// it is a no-op that would leave close-on-exec set.
constexpr int LOW_FD_LIMIT = 10;
// How long a worker whose requests were closed gets to leave on its own.
constexpr double LEAVE_SECONDS = 0.5;

// Both ends are close-on-exec from the moment they exist. A worker started by another thread in
// between would otherwise inherit a copy, and a stray copy of a write end keeps its reader from
// ever seeing end of file. On failure no descriptor stays open.
bool highpipe(int ends[2]) {
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; i++) {
        // Takes the lowest free descriptor from LOW_FD_LIMIT up, so 3 and 4 become 10 and 11 when
        // those are free. A failed copy leaves -1 here, and the loop goes on so that both raw ends
        // are closed.
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, LOW_FD_LIMIT);
        close(raw[i]);
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    for (int i = 0; i < 2; i++)
        if (ends[i] >= 0)
            close(ends[i]);
    return false;
}

// Decodes the status waitpid filled in: a worker that left with code 1 gives "exit 1", one that
// endchild had to kill gives "signal 9".
std::string describe(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

bool spawnself(const std::vector<std::string> &arguments, const Environment &additions, ChildProcess &child,
               std::string &error) {
    child = ChildProcess{};
    int requests[2];
    int answers[2];
    if (!highpipe(requests)) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    if (!highpipe(answers)) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        close(requests[0]);
        close(requests[1]);
        return false;
    }
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; e++) {
        // The '=' must follow the name directly: an addition PATH replaces "PATH=..." but keeps
        // "PATHEXT=...". Looking at that character stays within the entry, because strncmp has
        // just matched all characters before it.
        bool replaced = false;
        for (const auto &[name, value] : additions)
            replaced = replaced || (strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
        if (!replaced)
            environment.push_back(*e);
    }
    for (const auto &[name, value] : additions)
        environment.push_back(name + "=" + value);
    // envp, like argv below, only points into the strings, so their vectors must neither change
    // nor go before posix_spawn returns.
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{"quor"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy: the child keeps descriptors 0 and 3, while the
    // originals close when the program starts.
    posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], ANSWER_FD);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own: the terminal's Ctrl-C reaches the runner alone.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An ignored signal stays ignored across exec. The runner ignores SIGPIPE, so the default
    // action is put back for the worker.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(failure)
    // below.
    const int failure = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the child's ends. Holding answers[1] would hide the end
    // of file when the worker dies, and holding requests[0] would keep a write to a dead worker
    // from failing.
    close(requests[0]);
    close(answers[1]);
    if (failure != 0) {
        error = std::string("cannot start a worker: ") + strerror(failure);
        close(requests[1]);
        close(answers[0]);
        return false;
    }
    child.id = pid;
    child.to_child = requests[1];
    child.from_child = answers[0];
    return true;
}

// Blocks while the pipe is full, until the child reads. A write may take only part of the data, so
// the loop carries on from where it stopped.
bool sendtochild(ChildProcess &child, const std::string &data) {
    if (child.to_child < 0)
        return false;
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // MSG_NOSIGNAL is for sockets; a pipe to a dead child raises SIGPIPE, which the
        // runner ignores, so the write fails with EPIPE instead.
        const ssize_t n = write(static_cast<int>(child.to_child), p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int readfromchild(ChildProcess &child, std::string &text, double timeout) {
    if (child.from_child < 0)
        return 0;
    // The deadline is fixed once, so a retry waits only for what is left of the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        pollfd entry{static_cast<int>(child.from_child), POLLIN, 0};
        // poll counts whole milliseconds, so the rest is rounded up: 0.0004 s waits 1 ms instead
        // of spinning with 0. Past the deadline it still looks once without waiting, so a timeout
        // of 0 collects what is already there.
        const int ready = poll(&entry, 1, left <= 0.0 ? 0 : static_cast<int>(left * 1000.0) + 1);
        if (ready < 0 && errno == EINTR)
            return -1; // the caller looks at its stop request and comes back
        if (ready < 0)
            return -2;
        if (ready == 0) {
            if (left <= 0.0)
                return -1;
            continue;
        }
        char buffer[1 << 14];
        // poll also wakes when the worker has closed its end. The read then returns the bytes
        // still in the pipe first and 0 only after them, so a last answer is not lost.
        const ssize_t n = read(static_cast<int>(child.from_child), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -2;
        text.append(buffer, static_cast<size_t>(n));
        return static_cast<int>(n);
    }
}

// Closing the request pipe comes first, since its end of file is what tells the worker to leave. A
// second call finds id -1 and returns "not running".
std::string endchild(ChildProcess &child) {
    if (child.id < 0)
        return "not running";
    if (child.to_child >= 0)
        close(static_cast<int>(child.to_child));
    child.to_child = -1;
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(LEAVE_SECONDS);
    // With WNOHANG waitpid gives 0 while the child runs, its id once collected and -1 on failure;
    // the last ends the wait too and is reported as "lost".
    while ((done = waitpid(static_cast<pid_t>(child.id), &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done == 0) {
        // SIGKILL cannot be caught, so the wait after it needs no time limit; it also collects the
        // child, which would otherwise stay a zombie.
        kill(static_cast<pid_t>(child.id), SIGKILL);
        while ((done = waitpid(static_cast<pid_t>(child.id), &status, 0)) < 0 && errno == EINTR) {
        }
    }
    if (child.from_child >= 0)
        close(static_cast<int>(child.from_child));
    child = ChildProcess{};
    return done > 0 ? describe(status) : "lost";
}

// These are the two descriptors that spawnself's file actions set up in the child.
WorkerChannels workerchannels() { return {STDIN_FILENO, ANSWER_FD}; }

long readchannel(intptr_t channel, char *buffer, long size) {
    for (;;) {
        const ssize_t n = read(static_cast<int>(channel), buffer, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool writechannel(intptr_t channel, const char *data, long size) {
    while (size > 0) {
        const ssize_t n = write(static_cast<int>(channel), data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace quor::tools
