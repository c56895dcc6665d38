// quor analyze: the engine's view of one position, through analyze for the value and the
// static evaluation and through getmove on a copy of the board for the best move and its line.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "boardview.h"
#include "cli.h"
#include "enginesettings.h"
#include "commands.h"
#include "enginefiles.h"
#include "fen.h"
#include "hostargs.h"
#include "notation.h"
#include "referee.h"

namespace quor::tools {

namespace {

constexpr double DEFAULT_ANALYZE_SECONDS = 1.0;
constexpr int MAX_ANALYZE_DEPTH = 97; // the engine's deepest iteration
constexpr int ANALYZE_TIMED = 0;       // analyze's modes
constexpr int ANALYZE_DEPTH = 1;

const char *const ANALYZE_USAGE = "analyze POSITION [OPTIONS]   the engine's value, best move and line";

// Runs two separate searches on one engine: analyze gives the value and static evaluation, then
// getmove gives the move and its line. With --depth only the first changes, so the two can differ
// in depth and choice.
int analyzecommand(int argc, char **argv) {
    Position position;
    std::string library;
    double seconds = DEFAULT_ANALYZE_SECONDS;
    int depth = 0;
    CommandLine cli("analyze", "The value and static evaluation of a position from the engine's analyze call, then its\n"
                               "best move and line from getmove on a copy of the board.");
    required(addposition(cli, "POSITION", position, "the position"));
    CLI::Option *timed = addseconds(cli, "--time", seconds, "time for each of the two searches");
    CLI::Option *deep = addcount(cli, "--depth", depth, 1, MAX_ANALYZE_DEPTH,
                                 "analyze to this depth instead (getmove still takes the time)");
    deep->default_str(""); // timed unless given
    timed->excludes(deep);
    addengineoption(cli, library);
    SettingsOverride settings;
    addsettingoptions(cli, settings);
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    EngineLibrary engine;
    if (!openconfiguredengine("analyze", library, settings, engine))
        return EXIT_FAILED;
    catchstoprequest();

    printf("%s: %s\n", enginename(engine).c_str(), enginefilestext(engine).c_str());
    char text[FEN_SIZE];
    writefen(position, text);
    printf("position     %s\n%s", text, drawboard(position, false).c_str());

    // A side without a legal move has lost, so the command reports that and ends with status 0
    // before either search is started.
    MoveList list;
    if (legalmoves(position, list) == 0) {
        printf("value        %s has no move and has lost\n", sidename(position.side));
        return 0;
    }

    int static_eval = 0;
    // The engine's interface has its own global Position type. The fields are filled by place, so
    // the order black men, black kings, white men, white kings, side must match it.
    const ::Position host{position.bm, position.bk, position.wm, position.wk, position.side};
    const double started = nowseconds();
    // The engine's analysis cannot be stopped by its host; Ctrl-C ends it and the command.
    exitoninterrupt("\nquor analyze: interrupted\n");
    // Muting covers just the engine call; it has to be undone before the results are printed.
    muteengine();
    // With --depth 11 this passes mode 1 and depth 11; without it, mode 0 and depth 0. seconds is
    // passed in both cases.
    const int value = engine.analyze(host, 0, depth != 0 ? ANALYZE_DEPTH : ANALYZE_TIMED, static_cast<int>(depth),
                                     seconds, &static_eval);
    unmuteengine();
    exitoninterrupt(nullptr);
    const double spent = nowseconds() - started;
    printf("value        %s for %s, the side to move (a man is about 93)\n", valuetext(value).c_str(),
           sidename(position.side));
    printf("static eval  %+d\n", static_eval);
    if (depth != 0)
        printf("searched     %d plies in %.2f s\n", depth, spent);
    else
        printf("searched     %.2f s\n", spent);

    static EngineMove reply;
    enginegetmove(engine, position, seconds, QUOR_RESET_HISTORY, reply);
    // Ctrl-C during getmove changes the exit status but not the report: the reply is still checked
    // and printed. An unusable reply returns 1 even after an interrupt.
    const int ended = stoprequested() ? EXIT_INTERRUPTED : EXIT_OK;
    if (ended != EXIT_OK)
        printf("interrupted: the best move so far\n");
    Move move{};
    // The engine answers with a board, not a move, so the move is found by matching that board
    // against the successors of position. readable is tested first, so an unreadable reply is
    // never matched.
    if (!reply.readable || !findsuccessor(position, reply.after, move)) {
        printf("best move    none: the engine handed back a board that is no legal move\n");
        printf("engine       %s\n", reply.reply);
        return 1;
    }
    char best[NOTATION_SIZE];
    notatemove(position, move, best);
    printf("best move    %s\n", best);
    // The line starts from position with the move just found, so this must follow the
    // findsuccessor check.
    const std::string line = variationtext(position, reply.reply, &move);
    if (!line.empty())
        printf("line         %s\n", line.c_str());
    printf("search       %s\n", reply.reply);
    return ended;
}

} // namespace

QUOR_COMMAND(20, "analyze", ANALYZE_USAGE, analyzecommand);

} // namespace quor::tools
