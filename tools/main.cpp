// quor: a command-line front end over the engine.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace quor::tools {

namespace {
Command *&head() {
    static Command *first = nullptr;
    return first;
}
} // namespace

// Keeps the list sorted by rank so the help text reads in the order users meet the commands.
CommandRegistration::CommandRegistration(Command &command) {
    Command **link = &head();
    while (*link != nullptr && (*link)->rank <= command.rank)
        link = const_cast<Command **>(&(*link)->next);
    command.next = *link;
    *link = &command;
}

const Command *commandlist() { return head(); }

} // namespace quor::tools

using quor::tools::Command;

static void usage(FILE *out) {
    fprintf(out, "usage: quor COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command *command = quor::tools::commandlist(); command != nullptr; command = command->next)
        fprintf(out, "  %s\n", command->usage);
}

int main(int argc, char **argv) {
    if (argc < 2 || strcmp(argv[1], "help") == 0 || strcmp(argv[1], "--help") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command *command = quor::tools::commandlist(); command != nullptr; command = command->next)
        if (strcmp(argv[1], command->name) == 0)
            return command->run(argc - 2, argv + 2);
    fprintf(stderr, "quor: unknown command '%s'\n\n", argv[1]);
    usage(stderr);
    return 2;
}
