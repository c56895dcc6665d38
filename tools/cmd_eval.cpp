// quor eval: the static evaluation of one position, term by term, as the engine's
// static-evaluation report shows it (every term from the side to move's point of view).
#include <cstdio>

#include "cli.h"
#include "commands.h"
#include "eval/evaluate.h"

namespace quor::tools {

namespace {

constexpr const char *EVAL_USAGE = "eval POSITION   the static evaluation and each of its terms";
constexpr int REPORT_SIZE = 1024;

int evalcommand(int argc, char **argv) {
    Position position;
    CommandLine cli("eval", "The engine's static evaluation of a position, term by term, each from the side to\n"
                            "move's point of view.");
    required(addposition(cli, "POSITION", position, "the position"));
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    initeval();
    char report[REPORT_SIZE];
    evaluationreport(position, report, REPORT_SIZE);
    printf("%s\n", report);
    return 0;
}

} // namespace

QUOR_COMMAND(55, "eval", EVAL_USAGE, evalcommand);

} // namespace quor::tools
