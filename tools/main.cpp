// quor: a command-line front end over the engine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "commands.h"
#include "interface/engine.h"
#include "interface/hosttexts.h"
#include "system/settingsstore.h"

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

using namespace quor::tools;

namespace {

void usage(FILE *out) {
    fprintf(out, "usage: quor COMMAND [ARGUMENTS]   (quor help COMMAND, or quor COMMAND --help, for its options)\n"
                 "       quor --version\n\ncommands:\n");
    // A command without a usage line is the tool's own business (a worker it starts).
    for (const Command *command = commandlist(); command != nullptr; command = command->next)
        if (command->usage != nullptr)
            fprintf(out, "  %s\n", command->usage);
}

const Command *findcommand(const char *name) {
    for (const Command *command = commandlist(); command != nullptr; command = command->next)
        if (strcmp(name, command->name) == 0)
            return command;
    return nullptr;
}

int unknown(const char *name) {
    fprintf(stderr, "quor: unknown command '%s'\n\n", name);
    usage(stderr);
    return EXIT_USAGE;
}

// Whatever a command printed must have reached its destination: output that went nowhere
// (a full disk, a closed pipe) is a failure, not a success.
int finish(const char *name, int status) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "quor %s: cannot write the output: %s\n", name, strerror(errno != 0 ? errno : EIO));
        return status == EXIT_OK ? EXIT_FAILED : status;
    }
    return status;
}

// The build is compiled for one processor level and would stop at its first instruction
// beyond this processor's with an illegal instruction; say what it needs instead. The test
// runs before every other initialisation of the program (which may already use such
// instructions), and is itself compiled for the baseline, so that it runs anywhere.
#if defined(QUOR_ARCH_LEVEL) && defined(__GNUC__) && !defined(__clang__)
[[gnu::constructor(101), gnu::target("arch=x86-64")]] void checkprocessor() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports(QUOR_ARCH_LEVEL)) {
        fputs("quor: ", stderr);
        fprintf(stderr, quor::REPLY_PROCESSOR, QUOR_ARCH_LEVEL);
        fputc('\n', stderr);
        std::_Exit(EXIT_FAILED);
    }
}
#endif

int run(int argc, char **argv) {
    if (argc < 2) {
        usage(stderr);
        return EXIT_USAGE;
    }
    const char *first = argv[1];
    if (strcmp(first, "--version") == 0 || strcmp(first, "version") == 0) {
#ifdef QUOR_ARCH_LEVEL
        printf("quor %s, built for %s processors\n", quor::ENGINE_VERSION, QUOR_ARCH_LEVEL);
#else
        printf("quor %s\n", quor::ENGINE_VERSION);
#endif
        return EXIT_OK;
    }
    if (strcmp(first, "help") == 0 || strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0) {
        if (argc < 3) {
            usage(stdout);
            return EXIT_OK;
        }
        const Command *command = findcommand(argv[2]);
        if (command == nullptr)
            return unknown(argv[2]);
        char help[] = "--help";
        char *words[] = {help, nullptr};
        return command->run(1, words);
    }
    const Command *command = findcommand(first);
    if (command == nullptr)
        return unknown(first);
    return command->run(argc - 2, argv + 2);
}

} // namespace

int main(int argc, char **argv) {
    adoptsettingsstore();
    return finish(argc > 1 ? argv[1] : "", run(argc, argv));
}
