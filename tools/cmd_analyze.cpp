// quor analyze: the engine's view of one position, through analyze for the value and the
// static evaluation and through getmove on a copy of the board for the best move and its line.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "boardview.h"
#include "commands.h"
#include "fen.h"
#include "hostargs.h"
#include "notation.h"
#include "referee.h"

namespace quor::tools {

namespace {

constexpr double DEFAULT_ANALYZE_SECONDS = 1.0;
constexpr long MAX_ANALYZE_DEPTH = 97; // the engine's deepest iteration
constexpr int ANALYZE_TIMED = 0;       // analyze's modes
constexpr int ANALYZE_DEPTH = 1;

const char *const ANALYZE_USAGE = "analyze FEN [--time SECONDS | --depth PLIES] [--engine LIB]";

int analyzeusage(const char *problem) {
    fprintf(stderr, "quor analyze: %s\nusage: quor %s\n", problem, ANALYZE_USAGE);
    return 2;
}

int analyzecommand(int argc, char **argv) {
    const char *fen = nullptr;
    const char *library = nullptr;
    double seconds = DEFAULT_ANALYZE_SECONDS;
    bool timed = false;
    long depth = 0;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcmp(word, "--help") == 0) {
            printf("usage: quor %s\n"
                   "The value and static evaluation of a position from the engine's analyze call, then\n"
                   "its best move and line from getmove on a copy of the board.\n"
                   "  --time SECONDS  time for each of the two searches (default %.1f)\n"
                   "  --depth PLIES   analyze to this depth instead (getmove still takes the time)\n",
                   ANALYZE_USAGE, DEFAULT_ANALYZE_SECONDS);
            return 0;
        }
        if (strcmp(word, "--time") == 0) {
            if (timed || depth != 0)
                return analyzeusage("give one of --time and --depth");
            if (!has_value || !readseconds(argv[++i], seconds))
                return analyzeusage("--time needs a number of seconds above 0");
            timed = true;
        } else if (strcmp(word, "--depth") == 0) {
            if (timed || depth != 0)
                return analyzeusage("give one of --time and --depth");
            if (!has_value || !readcount(argv[++i], 1, MAX_ANALYZE_DEPTH, depth))
                return analyzeusage("--depth needs a number of plies from 1 to 97");
        } else if (strcmp(word, "--engine") == 0) {
            if (!has_value)
                return analyzeusage("--engine needs the path of an engine library");
            library = argv[++i];
        } else if (word[0] == '-' && word[1] == '-') {
            return analyzeusage((std::string("unknown option '") + word + "'").c_str());
        } else if (fen != nullptr) {
            return analyzeusage("give one position");
        } else {
            fen = word;
        }
    }
    if (fen == nullptr)
        return analyzeusage("which position? give it as in W:W21,K30:B1,2");
    Position position;
    std::string reason;
    if (!parsefen(fen, position, reason))
        return analyzeusage(("bad position: " + reason).c_str());
    EngineLibrary engine;
    if (!openengine("analyze", library, engine))
        return 1;

    char text[FEN_SIZE];
    writefen(position, text);
    printf("position     %s\n%s", text, drawboard(position, false).c_str());

    MoveList list;
    if (legalmoves(position, list) == 0) {
        printf("value        %s has no move and has lost\n", sidename(position.side));
        return 0;
    }

    int static_eval = 0;
    const ::Position host{position.bm, position.bk, position.wm, position.wk, position.side};
    const double started = nowseconds();
    muteengine();
    const int value = engine.analyze(host, 0, depth != 0 ? ANALYZE_DEPTH : ANALYZE_TIMED, static_cast<int>(depth),
                                     seconds, &static_eval);
    unmuteengine();
    const double spent = nowseconds() - started;
    printf("value        %s for %s, the side to move (a man is about 93)\n", valuetext(value).c_str(),
           sidename(position.side));
    printf("static eval  %+d\n", static_eval);
    if (depth != 0)
        printf("searched     %ld plies in %.2f s\n", depth, spent);
    else
        printf("searched     %.2f s\n", spent);

    static EngineMove reply;
    enginegetmove(engine, position, seconds, QUOR_RESET_HISTORY, reply);
    Move move{};
    if (!reply.readable || !findsuccessor(position, reply.after, move)) {
        printf("best move    none: the engine handed back a board that is no legal move\n");
        printf("engine       %s\n", reply.reply);
        return 1;
    }
    char best[NOTATION_SIZE];
    notatemove(position, move, best);
    printf("best move    %s\n", best);
    const std::string line = variationtext(position, reply.reply);
    if (!line.empty())
        printf("line         %s\n", line.c_str());
    printf("search       %s\n", reply.reply);
    return 0;
}

} // namespace

QUOR_COMMAND(20, "analyze", ANALYZE_USAGE, analyzecommand);

} // namespace quor::tools
