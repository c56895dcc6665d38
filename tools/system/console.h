// The console as the tool uses it: Ctrl-C, and standard output set aside while an engine
// writes its diagnostics there. One implementation file per system beside this header.
#pragma once

namespace quor::tools {

// What Ctrl-C does. A handler runs in a signal handler (POSIX) or in a thread the system
// starts for the event (Windows), so it may only store to atomics and call the functions
// below marked as safe there.
using InterruptHandler = void (*)();
// The two actions besides a handler of the command's own: the system's (the process ends,
// the default) and none.
void interruptendsprocess();
void interruptignored();

// Installs the action for Ctrl-C and returns the one it replaces. A read waiting on the
// terminal returns when the handler has run, rather than going on waiting.
InterruptHandler setinterrupthandler(InterruptHandler handler);

// Ends the process as an unhandled Ctrl-C would. Safe in a handler.
[[noreturn]] void endbyinterrupt();
// Writes message to standard error and ends the process with status at once. Safe in a handler.
[[noreturn]] void exitfrominterrupt(const char *message, int status);

// Threads started while one of these lives never take Ctrl-C: POSIX hands a signal to any
// thread that does not block it, and the handler must run on a thread that owns the stop
// flags it raises. (Windows runs the handler on a thread of its own.)
class InterruptsBlockedForNewThreads {
public:
    InterruptsBlockedForNewThreads();
    ~InterruptsBlockedForNewThreads();
    InterruptsBlockedForNewThreads(const InterruptsBlockedForNewThreads &) = delete;
    InterruptsBlockedForNewThreads &operator=(const InterruptsBlockedForNewThreads &) = delete;

private:
    alignas(8) unsigned char saved_[128];
};

// Marks a line being read from standard input for as long as it lives, so that Ctrl-C ends
// the read as setinterrupthandler promises: a POSIX signal interrupts it by itself, but a
// Windows console may read on after the event, and is then handed a Return.
class LineRead {
public:
    LineRead();
    ~LineRead();
    LineRead(const LineRead &) = delete;
    LineRead &operator=(const LineRead &) = delete;
};

// A write to a pipe whose reader has gone fails rather than ending the process.
void ignorebrokenpipes();

// Standard output's descriptor pointed at the null device (or at standard error) until it is
// given back; the stream is flushed on both sides of the switch. Returns what restoreoutput
// needs, -1 when nothing was changed.
int divertoutput(bool to_standard_error);
void restoreoutput(int saved);

} // namespace quor::tools
