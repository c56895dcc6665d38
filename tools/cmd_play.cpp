// quor play: a game in the terminal against an engine library, written to a game file at
// the end.
//
// The referee ends the game when the side to move has no move, on the third repetition, by
// the 40-move rule or at the move limit (referee.h), and the user may quit. The engine's own
// claims are shown with its reply; a claimed draw ends the game as drawn, since a person
// would accept it, while a claimed win or loss is only the engine's opinion and play goes on
// until the board decides.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "boardview.h"
#include "cli.h"
#include "enginesettings.h"
#include "commands.h"
#include "enginefiles.h"
#include "fen.h"
#include "hostargs.h"
#include "notation.h"
#include "pdn.h"
#include "referee.h"
#include "platform/platform.h"
#include "system/console.h"
#include "system/files.h"
#include "system/program.h"
#include "userdata.h"

namespace quor::tools {

namespace {

constexpr double DEFAULT_PLAY_SECONDS = 1.0;
constexpr const char *GAME_FOLDER = "quor";
constexpr const char *GAME_FILE = "games.pdn";
constexpr int INPUT_SIZE = 256;

const char *const PLAY_USAGE = "play [OPTIONS]   a game against the engine in the terminal";

struct PlayOptions {
    double seconds = DEFAULT_PLAY_SECONDS;
    int human = BLACK;
    Position start = INITIAL_POSITION;
    std::string engine;
    std::string pdn; // empty: the default game file
    bool numbers = false;
    SettingsOverride settings;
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
    addengineoption(cli, options.engine);
    cli.add_flag("--numbers", options.numbers, "show the square numbers beside the board");
    addsettingoptions(cli, options.settings);
    cli.add_option("--pdn", options.pdn, "the game file the game is added to")
        ->type_name("FILE")
        ->default_str("$XDG_DATA_HOME/quor/games.pdn");
    if (!cli.read(argc, argv, status))
        return false;
    options.human = white ? WHITE : BLACK;
    return true;
}

void playhelp() {
    printf("Type a move as 11-15 or 9x18; a jump of several pieces as its end square alone\n"
           "(9x27, or just 27) when no other move ends there, else with every landing square\n"
           "(9x18x27). Other commands:\n"
           "  hint      the engine's suggestion (not played)\n"
           "  undo      take back your last move and the engine's answer\n"
           "  switch    change sides: the engine plays the side you had\n"
           "  draw      offer a draw; the engine takes it unless it thinks it stands better\n"
           "  resign    give up the game\n"
           "  fen       print the position as text\n"
           "  numbers   show or hide the square numbers beside the board\n"
           "  moves     list the legal moves\n"
           "  board     draw the board again\n"
           "  quit      stop the game (it is saved unfinished)\n");
}

// games.pdn in the user's data folder, made when missing. Empty when there is no home to put
// it in.
std::string defaultgamefile() {
    const std::string folder = userdatafolder();
    if (folder.empty())
        return "";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    return folder + "/" + GAME_FILE;
}

// Whether a game can be added to path, checked before the game so that it is not lost at the
// end: the file writable, or its folder there and writable. Empty, or the reason.
std::string gamefileproblem(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(path, error)) {
        if (fs::is_directory(path, error))
            return path + " is a folder";
        return iswritable(path) ? "" : path + ": " + strerror(errno);
    }
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, error))
        return "the folder " + folder.string() + " does not exist";
    return iswritable(folder.string()) ? "" : folder.string() + ": " + strerror(errno);
}

// A line from standard input without its end of line; false at end of input. A line longer
// than the buffer is read to its end and refused as a whole.
bool readline(char *line, bool &too_long) {
    too_long = false;
    const LineRead reading;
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

// The legal moves an ambiguous entry could mean, each with every landing square.
void listchoices(const Position &position, const char *entry) {
    Move fits[MAXMOVES];
    const int count = fittingmoves(position, entry, fits, MAXMOVES);
    printf("it could be:");
    for (int i = 0; i < count && i < MAXMOVES; i++) {
        MovePath path;
        char text[NOTATION_SIZE];
        if (movepath(position, fits[i], path)) {
            pathtext(path, true, text);
            printf(" %s", text);
        }
    }
    printf("\n");
}

std::string humanname() {
    const char *user = getenv(USER_NAME_VARIABLE);
    return user != nullptr && user[0] != 0 ? user : "Human";
}

// The game as it stands: the referee's view and the record, kept in step so that moves can be
// taken back by replaying the record.
struct Game {
    PdnGame record;
    Referee referee;
};

void playmove(Game &game, const Move &move) {
    pdnaddmove(game.record, move, "");
    refereeplay(game.referee, move);
}

// Takes back moves until it is side's turn again with at least one of side's moves gone.
bool undo(Game &game, int side) {
    std::vector<Move> moves = game.record.moves;
    Position position = game.record.start;
    int last_own = -1;
    for (size_t i = 0; i < moves.size(); i++) {
        if (position.side == side)
            last_own = static_cast<int>(i);
        makemove(position, moves[i]);
    }
    if (last_own < 0)
        return false;
    moves.resize(static_cast<size_t>(last_own));
    game.record.moves.clear();
    game.record.comments.clear();
    refereestart(game.referee, game.record.start);
    for (const Move &move : moves)
        playmove(game, move);
    return true;
}

enum Turn { TURN_MOVED, TURN_AGAIN, TURN_ENDED };

struct Session {
    const PlayOptions &options;
    EngineLibrary &engine;
    std::string name;
    int human;
    bool numbers;
    bool draw = true;
    bool fresh_history = true; // the engine's record of the game's positions starts afresh
    std::string ending;
};

// What the engine would play here, without playing it.
void hint(Session &session, const Position &position) {
    static EngineMove reply;
    enginegetmove(session.engine, position, session.options.seconds, QUOR_RESET_HISTORY, reply);
    session.fresh_history = true;
    Move move{};
    char text[NOTATION_SIZE];
    if (reply.readable && findsuccessor(position, reply.after, move) && notatemove(position, move, text))
        printf("hint: %s  (%s)\n", text, reply.reply);
    else
        printf("no hint: %s\n", reply.reply);
}

// A draw offer: the engine takes it unless its search says it stands better. The search is
// one the engine can be stopped in, so Ctrl-C during it still saves the game.
bool drawaccepted(Session &session, const Position &position) {
    static EngineMove reply;
    enginegetmove(session.engine, position, session.options.seconds, QUOR_RESET_HISTORY, reply);
    session.fresh_history = true;
    // The search line gives its value as "value=N", for the side to move: the one offering.
    const char *value = strstr(reply.reply, "value=");
    return !stoprequested() && value != nullptr && atoi(value + strlen("value=")) >= 0;
}

// One line from the person at the board.
Turn humanturn(Session &session, Game &game) {
    const Position position = game.referee.position;
    // A Ctrl-C that stopped a hint's search ends the game here, not at the next line typed.
    if (stoprequested()) {
        session.ending = "the game was interrupted";
        return TURN_ENDED;
    }
    printf("%s to move> ", sidename(position.side));
    fflush(stdout);
    char line[INPUT_SIZE];
    bool too_long = false;
    if (!readline(line, too_long)) {
        printf("\n");
        session.ending = stoprequested() ? "the game was interrupted" : "input ended";
        return TURN_ENDED;
    }
    if (!isterminal(stdin))
        printf("%s\n", line);
    if (too_long) {
        printf("that line is too long; 'help' lists what you can type\n");
        return TURN_AGAIN;
    }
    const std::string word = line;
    if (word.empty())
        return TURN_AGAIN;
    if (word == "quit" || word == "q" || word == "exit") {
        session.ending = "the game was stopped";
        return TURN_ENDED;
    }
    if (word == "help" || word == "?") {
        playhelp();
    } else if (word == "numbers") {
        session.numbers = !session.numbers;
        session.draw = true;
    } else if (word == "board") {
        session.draw = true;
    } else if (word == "moves") {
        listmoves(position);
    } else if (word == "fen") {
        char text[FEN_SIZE];
        writefen(position, text);
        printf("%s\n", text);
    } else if (word == "hint") {
        hint(session, position);
    } else if (word == "undo") {
        if (!undo(game, session.human)) {
            printf("nothing to take back\n");
        } else {
            printf("taken back to move %d\n", game.referee.ply / 2 + 1);
            session.fresh_history = true;
            session.draw = true;
        }
    } else if (word == "switch") {
        session.human ^= SIDE_FLIP;
        pdnsettag(game.record, "Black", session.human == BLACK ? humanname() : session.name);
        pdnsettag(game.record, "White", session.human == WHITE ? humanname() : session.name);
        printf("you play %s now; %s plays %s\n", sidename(session.human), session.name.c_str(),
               sidename(position.side));
        return TURN_MOVED;
    } else if (word == "resign") {
        game.record.result = position.side == BLACK ? WHITE_WINS : BLACK_WINS;
        session.ending = std::string(sidename(position.side)) + " resigns";
        return TURN_ENDED;
    } else if (word == "draw") {
        const bool accepted = drawaccepted(session, position);
        if (stoprequested()) {
            session.ending = "the game was interrupted";
            return TURN_ENDED;
        }
        if (accepted) {
            game.record.result = DRAWN;
            session.ending = "drawn by agreement";
            return TURN_ENDED;
        }
        printf("%s declines the draw\n", session.name.c_str());
    } else {
        Move move{};
        const MoveParse parse = parsemove(position, line, move);
        if (parse == MOVE_FOUND) {
            char text[NOTATION_SIZE];
            notatemove(position, move, text);
            printf("you play %s\n", text);
            playmove(game, move);
            session.draw = true;
            return TURN_MOVED;
        }
        printf("illegal move '%s': %s\n", line, moveparsetext(parse));
        if (parse == MOVE_AMBIGUOUS)
            listchoices(position, line);
        if (parse == MOVE_ILLEGAL) {
            if (cancapture(position))
                printf("taking is compulsory, and a jump goes on while it can take more\n");
            listmoves(position);
        }
    }
    return TURN_AGAIN;
}

Turn engineturn(Session &session, Game &game) {
    const Position position = game.referee.position;
    printf("%s is thinking...\n", session.name.c_str());
    fflush(stdout);
    static EngineMove reply;
    // The engine keeps the game's positions to see repetitions; a new game, or one with moves
    // taken back, starts its record afresh.
    enginegetmove(session.engine, position, session.options.seconds,
                  session.fresh_history ? QUOR_RESET_HISTORY : 0, reply);
    session.fresh_history = false;
    if (stoprequested()) {
        session.ending = "the game was interrupted";
        return TURN_ENDED;
    }
    printf("%s: %s\n", session.name.c_str(), reply.reply);
    Move move{};
    if (!reply.readable || !findsuccessor(position, reply.after, move)) {
        printf("%s handed back a board that is no legal move from this position\n", session.name.c_str());
        game.record.result = session.human == BLACK ? BLACK_WINS : WHITE_WINS;
        session.ending = session.name + " played an illegal move";
        return TURN_ENDED;
    }
    char text[NOTATION_SIZE];
    notatemove(position, move, text);
    printf("%s plays %s\n", session.name.c_str(), text);
    // The engine's own text names a capture by its end squares; its line is shown again with
    // every landing square where two captures share them, so it can be read and typed back.
    const std::string line = variationtext(position, reply.reply, &move);
    if (!line.empty())
        printf("%s's line: %s\n", session.name.c_str(), line.c_str());
    playmove(game, move);
    session.draw = true;
    if (reply.result == QUOR_RESULT_DRAW && refereestate(game.referee) == GAME_ON) {
        game.record.result = DRAWN;
        session.ending = session.name + " claims a draw";
        return TURN_ENDED;
    }
    return TURN_MOVED;
}

int playcommand(int argc, char **argv) {
    PlayOptions options;
    int status = EXIT_OK;
    if (!readplayoptions(argc, argv, options, status))
        return status;
    if (options.pdn.empty())
        options.pdn = defaultgamefile();
    if (options.pdn.empty()) {
        fprintf(stderr, "quor play: no home folder for the game file; name one with --pdn FILE\n");
        return EXIT_FAILED;
    }
    if (const std::string problem = gamefileproblem(options.pdn); !problem.empty()) {
        fprintf(stderr, "quor play: cannot add the game to %s: %s\n", options.pdn.c_str(), problem.c_str());
        return EXIT_FAILED;
    }
    EngineLibrary engine;
    if (!openconfiguredengine("play", options.engine, options.settings, engine))
        return EXIT_FAILED;
    catchstoprequest();

    Session session{options, engine, enginename(engine), options.human, options.numbers, true, true, ""};
    Game game;
    game.record.start = options.start;
    game.record.result = UNFINISHED;
    pdnsettag(game.record, "Event", "Quor game");
    pdnsettag(game.record, "Date", pdntoday());
    pdnsettag(game.record, "Black", options.human == BLACK ? humanname() : session.name);
    pdnsettag(game.record, "White", options.human == WHITE ? humanname() : session.name);
    refereestart(game.referee, options.start);

    printf("%s: %s\n", session.name.c_str(), enginefilestext(engine).c_str());
    printf("You play %s against %s, %.2f s a move. 'help' lists the commands.\n", sidename(options.human),
           session.name.c_str(), options.seconds);
    for (;;) {
        const Position &position = game.referee.position;
        if (session.draw)
            printf("\n%s", drawboard(position, session.numbers).c_str());
        session.draw = false;
        const GameState state = refereestate(game.referee);
        if (state != GAME_ON) {
            game.record.result = stateresult(state, position.side);
            session.ending = statetext(state, position.side);
            break;
        }
        const Turn turn = position.side == session.human ? humanturn(session, game) : engineturn(session, game);
        if (turn == TURN_ENDED)
            break;
    }
    if (!game.record.comments.empty())
        game.record.comments.back() = session.ending;
    printf("\ngame over: %s (%s)\n", session.ending.c_str(), resulttext(game.record.result));
    const int ended = stoprequested() ? EXIT_INTERRUPTED : EXIT_OK;
    if (game.record.moves.empty()) {
        printf("no move was played; nothing saved\n");
        return ended;
    }
    std::string error;
    if (!pdnappend(options.pdn.c_str(), game.record, error)) {
        fprintf(stderr, "quor play: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    printf("game written to %s\n", options.pdn.c_str());
    return ended;
}

} // namespace

QUOR_COMMAND(10, "play", PLAY_USAGE, playcommand);

} // namespace quor::tools
