// The quor tool's commands. Each command group lives in its own file and registers its commands
// there with QUOR_COMMAND, so adding a command never touches a shared table. A command gets the
// words after its name and returns the process's exit status: 0 on success, 1 on a failure, 2 on
// a usage error.
#pragma once

namespace quor::tools {

struct Command {
    const char *name;
    const char *usage;
    int (*run)(int argc, char **argv);
    int rank; // position in the help text: lower first
    const Command *next;
};

// Links a command into the list that main walks; called by QUOR_COMMAND before main runs.
struct CommandRegistration {
    explicit CommandRegistration(Command &command);
};

const Command *commandlist();

} // namespace quor::tools

#define QUOR_COMMAND_JOIN2(a, b) a##b
#define QUOR_COMMAND_JOIN(a, b) QUOR_COMMAND_JOIN2(a, b)
// QUOR_COMMAND(rank, "name", "usage line", function)
#define QUOR_COMMAND(rank, name, usage, function)                                                       \
    static ::quor::tools::Command QUOR_COMMAND_JOIN(quor_command_, __LINE__) = {name, usage, function,  \
                                                                                rank, nullptr};         \
    static ::quor::tools::CommandRegistration QUOR_COMMAND_JOIN(quor_registration_, __LINE__)(         \
        QUOR_COMMAND_JOIN(quor_command_, __LINE__))
