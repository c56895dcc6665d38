// This program as a process: where its executable is, and running it again as a child. One
// implementation file per system beside this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor::tools {

// The path of the running executable; empty when the system does not say.
std::string executablepath();

// The environment variable that holds the user's login name (USER; USERNAME on Windows).
extern const char *const USER_NAME_VARIABLE;

// The process's peak memory in bytes, 0 when unknown.
uint64_t peakmemory();

// How a child ended.
struct ChildEnd {
    bool started = false;    // false: it could not be started (reason holds why)
    bool interrupted = false; // ended by Ctrl-C
    bool exited = false;      // ended by its own exit, with status
    int status = 0;
    std::string reason;       // how it ended otherwise, or why it did not start
};

// Runs this executable with arguments (its name is supplied), its standard streams the
// parent's, and waits for it; Ctrl-C reaches the child, not the parent, meanwhile.
ChildEnd runself(const std::vector<std::string> &arguments);

} // namespace quor::tools
