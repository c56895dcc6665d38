/*
 * Wraps CLI11 so that commands share one way to parse words, report errors and state ranges. A
 * command constructs a CommandLine, binds options to its own variables with the add functions,
 * then calls read(), which runs the parse and turns CLI11's exceptions into output and an exit
 * status. Validators and callbacks run inside read(), so the bound variables must still exist
 * then.
 */
#include "cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fen.h"
#include "hostargs.h"

namespace quor::tools {

namespace {

constexpr int HELP_COLUMN = 34;

// %g drops trailing zeros: 86400 becomes "86400", where std::to_string would give "86400.000000".
std::string numbertext(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

CommandLine::CommandLine(const std::string &name, const std::string &description)
    : CLI::App(description, "quor " + name), name_(name) {
    set_help_flag("-h,--help", "print this help and exit");
    // Options are -x and --long on every system: CLI11 would also read "/x" as one on Windows,
    // where a word that starts with a slash is as likely a path.
    allow_windows_style_options(false);
    layout_ = std::make_shared<CLI::Formatter>();
    layout_->column_width(HELP_COLUMN);
    formatter(layout_);
}

bool CommandLine::read(int argc, char **argv, int &status) {
    std::vector<std::string> words;
    // CLI11's vector parse takes the words last first, hence the backward loop. argv[0] is
    // included, so argv must start after the command's name.
    for (int i = argc - 1; i >= 0; i--)
        words.emplace_back(argv[i]);
    try {
        parse(words);
    } catch (const CLI::CallForHelp &) {
        // CallForHelp derives from ParseError, so its handler has to come first or --help would be
        // reported as an error.
        printf("%s", help().c_str());
        status = EXIT_OK;
        return false;
    } catch (const CLI::ParseError &error) {
        // The usage line and where the rest is, after the one line that says what is wrong.
        std::string usage = layout_->make_usage(this, get_name());
        while (!usage.empty() && (usage.front() == '\n' || usage.back() == '\n'))
            usage.erase(usage.back() == '\n' ? usage.size() - 1 : 0, 1);
        if (usage.compare(0, 6, "Usage:") == 0)
            usage[0] = 'u';
        fprintf(stderr, "quor %s: %s\n%s   (quor %s --help lists the options)\n", name_.c_str(), error.what(),
                usage.c_str(), name_.c_str());
        status = EXIT_USAGE;
        return false;
    }
    status = EXIT_OK;
    return true;
}

CLI::Option *addposition(CLI::App &app, const std::string &name, Position &position, const std::string &help) {
    // The check parses into a scratch board, so a refused text leaves the caller's position alone.
    // The callback parses the accepted text again, this time into position.
    CLI::Validator check(
        [](std::string &text) {
            Position scratch;
            std::string reason;
            return parsefen(text.c_str(), scratch, reason) ? std::string() : "bad position '" + text + "': " + reason;
        },
        "", "position");
    return app
        .add_option_function<std::string>(
            name,
            [&position](const std::string &text) {
                std::string reason;
                parsefen(text.c_str(), position, reason);
            },
            help + " (start, W:W21,K30:B1,2, ranges as B1-12, or a pasted [FEN \"...\"] tag)")
        ->check(check)
        ->type_name(name[0] == '-' ? "POSITION" : "");
}

CLI::Option *addseconds(CLI::App &app, const std::string &name, double &seconds, const std::string &help) {
    const std::string range = "(0, " + numbertext(MAX_SECONDS) + "]";
    // range is captured by value because the check runs in read(), after this function has
    // returned.
    CLI::Validator check(
        [range](std::string &text) {
            char *end = nullptr;
            errno = 0;
            const double value = strtod(text.c_str(), &end);
            // strtod stops at the first character it can't use, so "5x" leaves end on the x. Empty
            // text leaves end on the terminator and needs its own test. "nan" parses without error
            // and would pass both comparisons below, which is why isfinite is asked.
            if (text.empty() || *end != 0 || errno != 0 || !std::isfinite(value))
                return "'" + text + "' is not a number of seconds";
            if (value <= 0.0 || value > MAX_SECONDS)
                return text + " is not in " + range + " seconds";
            return std::string();
        },
        "", "seconds");
    return app.add_option(name, seconds, help)->check(check)->type_name("SECONDS in " + range)->capture_default_str();
}

CLI::Option *addcount(CLI::App &app, const std::string &name, int &value, int low, int high,
                      const std::string &help) {
    const std::string range = "[" + std::to_string(low) + ", " + std::to_string(high) + "]";
    CLI::Validator check(
        [low, high, range](std::string &text) {
            char *end = nullptr;
            errno = 0;
            const long number = strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != 0 || errno != 0)
                return "'" + text + "' is not a whole number";
            // The comparison is made on the long, before CLI11 converts the text to int.
            if (number < low || number > high)
                return text + " is not in " + range;
            return std::string();
        },
        "", "count");
    return app.add_option(name, value, help)->check(check)->type_name("INT in " + range)->capture_default_str();
}

CLI::Option *required(CLI::Option *option) { return option->required()->default_str(""); }

} // namespace quor::tools
