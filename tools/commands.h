// The quor tool's commands. Each command group lives in its own file and is listed once in
// the table of main.cpp. A command gets the words after its name and returns the process's
// exit status: 0 on success, 1 on a failure, 2 on a usage error.
#pragma once

namespace quor::tools {

struct Command {
    const char *name;
    const char *usage;
    int (*run)(int argc, char **argv);
};

} // namespace quor::tools
