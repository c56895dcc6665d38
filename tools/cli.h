// How every command of the tool reads its words: a CLI11 parser per command whose --help
// states each option's default and range, one error style that names the command, the option
// and what it allows ("quor play: --time: 100000 is not in (0, 86400] seconds"), and the exit
// statuses the commands share.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "board/position.h"

namespace quor::tools {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;      // the command ran and failed, or its output could not be written
constexpr int EXIT_USAGE = 2;       // the words were wrong and nothing was done
constexpr int EXIT_UNFINISHED = 3;  // stopped at a limit it was given, with a usable partial result
constexpr int EXIT_INTERRUPTED = 130; // stopped by Ctrl-C, as a shell reports a process SIGINT ended

// The parser of one command, shown as "quor NAME" in its usage and errors.
class CommandLine : public CLI::App {
public:
    CommandLine(const std::string &name, const std::string &description);

    // Reads the words after the command's name. True when the command should run; otherwise
    // status is what the process exits with: 0 after --help, EXIT_USAGE after an error, which
    // has been printed on standard error.
    bool read(int argc, char **argv, int &status);

    const std::string &command() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<CLI::Formatter> layout_;
};

// Options and arguments by kind. Each states its range in --help and refuses a value outside
// it with the range named; a default is the variable's value when the option is added.
CLI::Option *addposition(CLI::App &app, const std::string &name, Position &position, const std::string &help);
CLI::Option *addseconds(CLI::App &app, const std::string &name, double &seconds, const std::string &help);
CLI::Option *addcount(CLI::App &app, const std::string &name, int &value, int low, int high,
                      const std::string &help);

// Marks an option or argument as one that must be given: it has no default to show.
CLI::Option *required(CLI::Option *option);

} // namespace quor::tools
