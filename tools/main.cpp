// quor: a command-line front end over the engine.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace quor::tools {
// Each command's entry point, defined in its own file.
} // namespace quor::tools

using quor::tools::Command;

// One line per command; keep the list in the order users meet them.
static const Command COMMANDS[] = {
    {nullptr, nullptr, nullptr},
};

static void usage(FILE *out) {
    fprintf(out, "usage: quor COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command &command : COMMANDS)
        if (command.name != nullptr)
            fprintf(out, "  %s\n", command.usage);
}

int main(int argc, char **argv) {
    if (argc < 2 || strcmp(argv[1], "help") == 0 || strcmp(argv[1], "--help") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command &command : COMMANDS)
        if (command.name != nullptr && strcmp(argv[1], command.name) == 0)
            return command.run(argc - 2, argv + 2);
    fprintf(stderr, "quor: unknown command '%s'\n\n", argv[1]);
    usage(stderr);
    return 2;
}
