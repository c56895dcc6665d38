// Child processes and the pipes to them, for the match runner's engine workers. Only this
// header is shared; each operating system has its own implementation file beside it
// (process_posix.cpp, process_windows.cpp), so the runner never sees a file descriptor, a
// handle or a process id.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quor::tools {

struct ChildProcess {
    // Wide enough for a handle: long has 32 bits on 64-bit Windows.
    intptr_t id = -1;         // the system's process id or handle; -1 when none runs
    intptr_t to_child = -1;   // the child's requests, its standard input
    intptr_t from_child = -1; // the child's answers, a channel of its own (see workerchannels)
    void *pending = nullptr;  // the system's state of a read under way, where it has one
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts this program again with arguments (argv[0] is supplied), the environment
// additions set on top of the parent's. The child's standard output goes to the null device
// (the engines print diagnostics there), its standard error stays the parent's, and it
// ignores the terminal's interrupt: the parent alone decides when its searches stop.
bool spawnself(const std::vector<std::string> &arguments, const Environment &additions, ChildProcess &child,
               std::string &error);

// Writes all of data; false when the child has gone.
bool sendtochild(ChildProcess &child, const std::string &data);

// Reads what is there, waiting at most timeout seconds for the first byte. Returns the
// number of bytes appended to text, 0 at end of file (the child closed its side or died),
// -1 when the time ran out, -2 on an error.
int readfromchild(ChildProcess &child, std::string &text, double timeout);

// Ends the child at once (if it still runs), collects it and closes the pipes. Returns a
// description of how it ended: "exit 0", "signal 6" (POSIX), "status 0xC0000409" (Windows).
std::string endchild(ChildProcess &child);

// The worker's side: the channel it reads requests from and the one it answers on.
struct WorkerChannels {
    intptr_t requests;
    intptr_t answers;
};
WorkerChannels workerchannels();
// Reads up to size bytes from a channel; 0 at end of file, -1 on an error.
long readchannel(intptr_t channel, char *buffer, long size);
bool writechannel(intptr_t channel, const char *data, long size);

} // namespace quor::tools
