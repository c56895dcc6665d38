// The console on POSIX systems: SIGINT through sigaction, descriptors through dup2.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "system/console.h"

namespace quor::tools {

// Also a marker: setinterrupthandler recognises its address and installs SIG_DFL instead of
// calling it.
void interruptendsprocess() { endbyinterrupt(); }
void interruptignored() {}

namespace {

volatile InterruptHandler current = interruptendsprocess;

void oninterrupt(int) {
    const InterruptHandler handler = current;
    // Either marker can be seen here if a signal lands between the store to current and sigaction.
    if (handler != interruptendsprocess && handler != interruptignored)
        handler();
}

} // namespace

InterruptHandler setinterrupthandler(InterruptHandler handler) {
    const InterruptHandler previous = current;
    // Stored before sigaction, so oninterrupt finds the new handler from its first signal.
    current = handler;
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting read returns
    if (handler == interruptendsprocess)
        action.sa_handler = SIG_DFL;
    else if (handler == interruptignored)
        action.sa_handler = SIG_IGN;
    else
        action.sa_handler = oninterrupt;
    sigaction(SIGINT, &action, nullptr);
    return previous;
}

void endbyinterrupt() {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    // Reached when SIGINT is blocked, as it is inside oninterrupt: the raised signal stays pending
    // and the status is 130 (128 + 2).
    _exit(128 + SIGINT);
}

void exitfrominterrupt(const char *message, int status) {
    // write may be called in a signal handler, stdio may not.
    const ssize_t ignored = write(STDERR_FILENO, message, strlen(message));
    (void)ignored;
    _exit(status);
}

InterruptsBlockedForNewThreads::InterruptsBlockedForNewThreads() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // New threads inherit the creating thread's mask, so only those it starts are affected.
    pthread_sigmask(SIG_BLOCK, &interrupt, reinterpret_cast<sigset_t *>(saved_));
}

InterruptsBlockedForNewThreads::~InterruptsBlockedForNewThreads() {
    // Restores the whole earlier mask, so an inner object's end leaves SIGINT blocked for the
    // outer one.
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t *>(saved_), nullptr);
}

LineRead::LineRead() = default;
LineRead::~LineRead() = default;

void ignorebrokenpipes() { std::signal(SIGPIPE, SIG_IGN); }

int divertoutput(bool to_standard_error) {
    // Text still buffered belongs to the old destination.
    fflush(stdout);
    const int target = to_standard_error ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target < 0)
        return -1;
    int saved = dup(STDOUT_FILENO);
    // Without a saved copy, standard output is not switched, since it could not be given back.
    if (saved >= 0 && dup2(target, STDOUT_FILENO) < 0) {
        close(saved);
        saved = -1;
    }
    close(target);
    return saved;
}

void restoreoutput(int saved) {
    if (saved < 0)
        return;
    // Must precede dup2, or text buffered during the diversion would reach the real output.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

} // namespace quor::tools
