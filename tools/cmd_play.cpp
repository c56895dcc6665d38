// quor play: a game in the terminal against an engine library, written to a game file at
// the end.
//
// The referee ends the game when the side to move has no move, on the third repetition, by
// the 40-move rule or at the move limit (referee.h), and the user may quit. The engine's own
// claims are shown with its reply; a claimed draw ends the game as drawn, since a person
// would accept it, while a claimed win or loss is only the engine's opinion and play goes on
// until the board decides.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "board/movegen.h"
#include "boardview.h"
#include "cli.h"
#include "commands.h"
#include "fen.h"
#include "hostargs.h"
#include "notation.h"
#include "pdn.h"
#include "referee.h"

namespace quor::tools {

namespace {

constexpr double DEFAULT_PLAY_SECONDS = 1.0;
constexpr const char *DEFAULT_GAME_FILE = "quor-games.pdn";
constexpr int INPUT_SIZE = 256;

const char *const PLAY_USAGE =
    "play [--time SECONDS] [--black|--white] [--fen FEN] [--engine LIB] [--numbers] [--pdn FILE]";

struct PlayOptions {
    double seconds = DEFAULT_PLAY_SECONDS;
    int human = BLACK;
    Position start = INITIAL_POSITION;
    std::string engine;
    std::string pdn = DEFAULT_GAME_FILE;
    bool numbers = false;
};

// Returns true when the options were read, else false with the exit status in status.
bool readplayoptions(int argc, char **argv, PlayOptions &options, int &status) {
    CommandLine cli("play", "A game against the engine in the terminal, added to a game file at the end.\n"
                            "Type 'help' during the game for what you can type.");
    addseconds(cli, "--time", options.seconds, "the engine's time a move");
    bool black = false;
    bool white = false;
    CLI::Option *as_black = cli.add_flag("--black", black, "you play Black, who moves first (the default)");
    CLI::Option *as_white = cli.add_flag("--white", white, "you play White");
    as_black->excludes(as_white);
    addposition(cli, "--fen", options.start, "start from this position")->default_str("start");
    cli.add_option("--engine", options.engine, "the engine library (default: libquor.so beside the tool)")
        ->type_name("LIB");
    cli.add_flag("--numbers", options.numbers, "show the square numbers beside the board");
    cli.add_option("--pdn", options.pdn, "the game file the game is added to")->type_name("FILE")->capture_default_str();
    if (!cli.read(argc, argv, status))
        return false;
    options.human = white ? WHITE : BLACK;
    return true;
}

void playhelp() {
    printf("Type a move as 11-15 or 9x18; a jump of several pieces as its end square alone\n"
           "(9x27, or just 27) when no other move ends there, else with every landing square\n"
           "(9x18x27). Other commands:\n"
           "  numbers   show or hide the square numbers beside the board\n"
           "  moves     list the legal moves\n"
           "  board     draw the board again\n"
           "  quit      stop the game (it is saved unfinished)\n");
}

// A line from standard input without its end of line; false at end of input. A line longer
// than the buffer is read to its end and refused as a whole.
bool readline(char *line, bool &too_long) {
    too_long = false;
    if (fgets(line, INPUT_SIZE, stdin) == nullptr)
        return false;
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] != '\n' && !feof(stdin)) {
        too_long = true;
        int c = 0;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    while (length > 0 && isspace(static_cast<unsigned char>(line[length - 1])))
        line[--length] = 0;
    size_t start = 0;
    while (isspace(static_cast<unsigned char>(line[start])))
        start++;
    memmove(line, line + start, length - start + 1);
    return true;
}

void listmoves(const Position &position) {
    MoveList list;
    const int count = legalmoves(position, list);
    printf("legal moves:");
    for (int i = 0; i < count; i++) {
        char text[NOTATION_SIZE];
        notatemove(position, list.moves[i], text);
        printf(" %s", text);
    }
    printf("\n");
}

std::string today() {
    const time_t now = time(nullptr);
    struct tm parts;
    char text[16] = "????.??.??";
    if (localtime_r(&now, &parts) != nullptr)
        strftime(text, sizeof text, "%Y.%m.%d", &parts);
    return text;
}

std::string humanname() {
    const char *user = getenv("USER");
    return user != nullptr && user[0] != 0 ? user : "Human";
}

int playcommand(int argc, char **argv) {
    PlayOptions options;
    int status = EXIT_OK;
    if (!readplayoptions(argc, argv, options, status))
        return status;
    const Position start = options.start;
    EngineLibrary engine;
    if (!openengine("play", options.engine.empty() ? nullptr : options.engine.c_str(), engine))
        return EXIT_FAILED;
    const std::string name = enginename(engine);
    const bool echo = !isatty(STDIN_FILENO);
    catchstoprequest();

    PdnGame game;
    game.start = start;
    game.result = UNFINISHED;
    pdnsettag(game, "Event", "Quor game");
    pdnsettag(game, "Date", today());
    pdnsettag(game, "Black", options.human == BLACK ? humanname() : name);
    pdnsettag(game, "White", options.human == WHITE ? humanname() : name);

    printf("You play %s against %s, %.2f s a move. 'help' lists the commands.\n", sidename(options.human),
           name.c_str(), options.seconds);
    Referee referee;
    refereestart(referee, start);
    bool numbers = options.numbers;
    bool draw = true;
    bool first_engine_move = true;
    std::string ending;
    for (;;) {
        const Position &position = referee.position;
        if (draw)
            printf("\n%s", drawboard(position, numbers).c_str());
        draw = false;
        if (!ending.empty())
            break;
        const GameState state = refereestate(referee);
        if (state != GAME_ON) {
            game.result = stateresult(state, position.side);
            ending = statetext(state, position.side);
            break;
        }
        if (position.side == options.human) {
            printf("%s to move> ", sidename(position.side));
            fflush(stdout);
            char line[INPUT_SIZE];
            bool too_long = false;
            if (!readline(line, too_long)) {
                printf("\n");
                ending = stoprequested() ? "the game was interrupted" : "input ended";
                break;
            }
            if (echo)
                printf("%s\n", line);
            if (too_long) {
                printf("that line is too long; 'help' lists what you can type\n");
                continue;
            }
            if (line[0] == 0)
                continue;
            if (strcmp(line, "quit") == 0 || strcmp(line, "q") == 0 || strcmp(line, "exit") == 0) {
                ending = "the game was stopped";
                break;
            }
            if (strcmp(line, "help") == 0 || strcmp(line, "?") == 0) {
                playhelp();
                continue;
            }
            if (strcmp(line, "numbers") == 0) {
                numbers = !numbers;
                draw = true;
                continue;
            }
            if (strcmp(line, "board") == 0) {
                draw = true;
                continue;
            }
            if (strcmp(line, "moves") == 0) {
                listmoves(position);
                continue;
            }
            Move move{};
            const MoveParse parse = parsemove(position, line, move);
            if (parse != MOVE_FOUND) {
                printf("illegal move '%s': %s\n", line, moveparsetext(parse));
                if (parse == MOVE_ILLEGAL) {
                    if (cancapture(position))
                        printf("taking is compulsory, and a jump goes on while it can take more\n");
                    listmoves(position);
                }
                continue;
            }
            char text[NOTATION_SIZE];
            notatemove(position, move, text);
            printf("you play %s\n", text);
            pdnaddmove(game, move, "");
            refereeplay(referee, move);
            draw = true;
            continue;
        }
        printf("%s is thinking...\n", name.c_str());
        fflush(stdout);
        static EngineMove reply;
        // The engine keeps the game's positions to see repetitions; a new game starts its
        // record afresh.
        enginegetmove(engine, position, options.seconds, first_engine_move ? QUOR_RESET_HISTORY : 0, reply);
        first_engine_move = false;
        if (stoprequested()) {
            ending = "the game was interrupted";
            break;
        }
        printf("%s: %s\n", name.c_str(), reply.reply);
        Move move{};
        if (!reply.readable || !findsuccessor(position, reply.after, move)) {
            printf("%s handed back a board that is no legal move from this position\n", name.c_str());
            game.result = options.human == BLACK ? BLACK_WINS : WHITE_WINS;
            ending = name + " played an illegal move";
            break;
        }
        char text[NOTATION_SIZE];
        notatemove(position, move, text);
        printf("%s plays %s\n", name.c_str(), text);
        pdnaddmove(game, move, "");
        refereeplay(referee, move);
        draw = true;
        if (reply.result == QUOR_RESULT_DRAW && refereestate(referee) == GAME_ON) {
            game.result = DRAWN;
            ending = name + " claims a draw";
        }
    }
    if (!game.comments.empty())
        game.comments.back() = ending;
    printf("\ngame over: %s (%s)\n", ending.c_str(), resulttext(game.result));
    std::string error;
    if (!pdnappend(options.pdn.c_str(), game, error)) {
        fprintf(stderr, "quor play: %s\n", error.c_str());
        return 1;
    }
    printf("game written to %s\n", options.pdn.c_str());
    return 0;
}

} // namespace

QUOR_COMMAND(10, "play", PLAY_USAGE, playcommand);

} // namespace quor::tools
