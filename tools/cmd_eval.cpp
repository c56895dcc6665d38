// quor eval: the static evaluation of one position, term by term, as the engine's
// static-evaluation report shows it (every term from the side to move's point of view).
#include <cstdio>

#include "cli.h"
#include "commands.h"
#include "eval/evaluate.h"

namespace quor::tools {

namespace {

constexpr const char *EVAL_USAGE =
    "eval FEN   the static evaluation and each of its terms (FEN as W:W21,K30:B1,2 "
    "or start)";
constexpr int REPORT_SIZE = 1024;

int evalcommand(int argc, char **argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: quor %s\n", EVAL_USAGE);
        return 2;
    }
    Position position;
    if (!readpositionargument("eval", argv[0], position))
        return 2;
    initeval();
    char report[REPORT_SIZE];
    evaluationreport(position, report, REPORT_SIZE);
    printf("%s\n", report);
    return 0;
}

} // namespace

QUOR_COMMAND(55, "eval", EVAL_USAGE, evalcommand);

} // namespace quor::tools
