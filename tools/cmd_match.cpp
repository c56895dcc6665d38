// quor match: two engine libraries play each other over a list of openings, every opening
// twice with the colours exchanged, under a referee that trusts neither of them.
//
// The referee alone ends a game (see referee.h): the engines' own claims of a win, a loss or
// a draw are opinions of their search and are not acted on, so both engines are judged by
// the same rules whatever they claim. Each engine gets the time budget for every move and
// keeps to it itself; the runner measures what they take and reports its own overhead.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "boardview.h"
#include "commands.h"
#include "elo.h"
#include "fen.h"
#include "hostargs.h"
#include "notation.h"
#include "openings.h"
#include "pdn.h"
#include "referee.h"

namespace quor::tools {

namespace {

constexpr double DEFAULT_MATCH_SECONDS = 0.1;
constexpr const char *DEFAULT_MATCH_FILE = "quor-match.pdn";
constexpr const char *DEFAULT_KINDS = "XM"; // the 156-opening deck
constexpr long MAX_GAMES = 1000000;

const char *const MATCH_USAGE = "match LIB_A LIB_B [--games N] [--time SECONDS] [--openings FILE] [--kinds XMB] "
                                "[--pdn FILE]";

int matchusage(const char *problem) {
    fprintf(stderr, "quor match: %s\nusage: quor %s\n", problem, MATCH_USAGE);
    return 2;
}

struct MatchOptions {
    const char *library[2] = {nullptr, nullptr};
    long games = 0; // 0: every opening twice
    double seconds = DEFAULT_MATCH_SECONDS;
    const char *openings = nullptr;
    const char *kinds = DEFAULT_KINDS;
    const char *pdn = DEFAULT_MATCH_FILE;
};

int readmatchoptions(int argc, char **argv, MatchOptions &options) {
    int libraries = 0;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcmp(word, "--help") == 0) {
            printf("usage: quor %s\n"
                   "An engine match between two libraries that export getmove, enginecommand, analyze\n"
                   "and bookgen; each engine runs from its own copy of its file, so a library can play\n"
                   "itself. Every opening is played twice, the colours exchanged.\n"
                   "  --games N          games to play (default: every opening twice)\n"
                   "  --time SECONDS     time a move (default %.2f)\n"
                   "  --openings FILE    opening list (default data/openings/three-move.txt)\n"
                   "  --kinds LETTERS    opening kinds to play (default %s; empty for all)\n"
                   "  --pdn FILE         game file, written afresh (default %s)\n",
                   MATCH_USAGE, DEFAULT_MATCH_SECONDS, DEFAULT_KINDS, DEFAULT_MATCH_FILE);
            return -1;
        }
        if (strcmp(word, "--games") == 0) {
            if (!has_value || !readcount(argv[++i], 1, MAX_GAMES, options.games))
                return matchusage("--games needs a number of games from 1 on");
        } else if (strcmp(word, "--time") == 0) {
            if (!has_value || !readseconds(argv[++i], options.seconds))
                return matchusage("--time needs a number of seconds above 0");
        } else if (strcmp(word, "--openings") == 0) {
            if (!has_value || argv[i + 1][0] == 0)
                return matchusage("--openings needs a file name");
            options.openings = argv[++i];
        } else if (strcmp(word, "--kinds") == 0) {
            if (!has_value)
                return matchusage("--kinds needs the opening kinds to play, as in XM");
            options.kinds = argv[++i];
            for (const char *p = options.kinds; *p != 0; p++)
                if (*p < 'A' || *p > 'Z')
                    return matchusage("--kinds takes capital letters, as in XM (empty for every opening)");
        } else if (strcmp(word, "--pdn") == 0) {
            if (!has_value || argv[i + 1][0] == 0)
                return matchusage("--pdn needs a file name");
            options.pdn = argv[++i];
        } else if (word[0] == '-' && word[1] == '-') {
            return matchusage((std::string("unknown option '") + word + "'").c_str());
        } else if (libraries == 2) {
            return matchusage("a match is between two engine libraries");
        } else {
            options.library[libraries++] = word;
        }
    }
    if (libraries != 2)
        return matchusage("name the two engine libraries");
    return 0;
}

struct Player {
    EngineLibrary engine;
    std::string name;
    char label;          // 'A' or 'B'
    double thinking;     // seconds spent inside getmove
    long moves;
    int illegal_moves;
    int overruns;        // moves the watchdog had to stop
};

struct GameRecord {
    GameResult result;
    std::string ending;
    int plies;
};

// One game from the opening; black and white are the players of those colours.
GameRecord playgame(Player &black, Player &white, const Opening &opening, double seconds, PdnGame &game) {
    GameRecord record{UNFINISHED, "", 0};
    game.start = initialposition();
    game.result = UNFINISHED;
    Referee referee;
    refereestart(referee, game.start);
    for (int i = 0; i < opening.move_count; i++) {
        pdnaddmove(game, opening.moves[i], i + 1 == opening.move_count ? "opening " + std::to_string(opening.number) : "");
        refereeplay(referee, opening.moves[i]);
    }
    bool moved[2] = {false, false}; // by colour: has the engine moved in this game yet
    static EngineMove reply;
    for (;;) {
        const GameState state = refereestate(referee);
        if (state != GAME_ON) {
            record.result = stateresult(state, referee.position.side);
            record.ending = statetext(state, referee.position.side);
            break;
        }
        const Position &position = referee.position;
        const bool black_to_move = position.side == BLACK;
        Player &player = black_to_move ? black : white;
        bool &has_moved = moved[black_to_move ? 0 : 1];
        enginegetmove(player.engine, position, seconds, has_moved ? 0 : QUOR_RESET_HISTORY, reply);
        player.thinking += reply.seconds;
        if (stoprequested()) {
            record.ending = "interrupted";
            break;
        }
        player.moves++;
        player.overruns += reply.stopped;
        has_moved = true;
        Move move{};
        if (!reply.readable || !findsuccessor(position, reply.after, move)) {
            player.illegal_moves++;
            record.result = black_to_move ? WHITE_WINS : BLACK_WINS;
            char board[FEN_SIZE] = "unreadable board";
            if (reply.readable)
                writefen(reply.after, board);
            record.ending = std::string("illegal move by ") + player.label + " (" + sidename(position.side) +
                            "), who handed back " + board;
            break;
        }
        pdnaddmove(game, move, "");
        refereeplay(referee, move);
    }
    record.plies = referee.ply;
    game.result = record.result;
    if (!game.comments.empty())
        game.comments.back() += (game.comments.back().empty() ? "" : "; ") + record.ending;
    return record;
}

// Points of player A (in half points) from a game in which A had the given colour.
int halfpoints(GameResult result, int a_side) {
    if (result == DRAWN || result == UNFINISHED)
        return 1;
    const bool black_won = result == BLACK_WINS;
    return (black_won == (a_side == BLACK)) ? 2 : 0;
}

void printscore(const char *label, int half) { printf("%s%d%s", label, half / 2, half % 2 ? ".5" : ""); }

int matchcommand(int argc, char **argv) {
    MatchOptions options;
    if (const int status = readmatchoptions(argc, argv, options); status != 0)
        return status < 0 ? 0 : status;
    char default_list[4096];
    if (options.openings == nullptr) {
        if (!defaultopeningspath(default_list, sizeof default_list)) {
            fprintf(stderr, "quor match: the opening list data/openings/three-move.txt is missing; "
                            "name one with --openings\n");
            return 1;
        }
        options.openings = default_list;
    }
    std::vector<Opening> openings;
    std::string error;
    if (!loadopenings(options.openings, options.kinds, openings, error)) {
        fprintf(stderr, "quor match: %s\n", error.c_str());
        return 1;
    }
    const long games = options.games != 0 ? options.games : 2 * static_cast<long>(openings.size());

    static Player players[2];
    for (int p = 0; p < 2; p++) {
        players[p] = Player{};
        players[p].label = static_cast<char>('A' + p);
        if (!openengine("match", options.library[p], players[p].engine))
            return 1;
        players[p].name = enginename(players[p].engine);
    }
    // A fresh file for every match, written game by game so an interrupted match keeps the
    // games it finished.
    FILE *file = fopen(options.pdn, "w");
    if (file == nullptr || fclose(file) != 0) {
        fprintf(stderr, "quor match: cannot write %s\n", options.pdn);
        return 1;
    }
    for (const Player &player : players)
        printf("%c  %s  (%s)\n", player.label, player.name.c_str(), player.engine.path);
    printf("%ld games, %.3f s a move, openings from %s (%zu of kinds %s)\n", games, options.seconds,
           options.openings, openings.size(), options.kinds[0] != 0 ? options.kinds : "any");
    static_assert(MOVE_LIMIT == 200 && QUIET_MOVE_LIMIT == 40, "the text below names the limits");
    printf("drawn on the third repetition, after 40 moves each without a capture or a man's move,\n"
           "or at 200 moves each; an illegal move loses\n\n");

    catchstoprequest();
    const double match_start = nowseconds();
    int wins = 0;
    int draws = 0;
    int losses = 0;
    int total_half = 0;
    PairCounts pairs{};
    int pair_half = 0;
    long played = 0;
    for (long g = 0; g < games && !stoprequested(); g++) {
        const Opening &opening = openings[static_cast<size_t>((g / 2) % static_cast<long>(openings.size()))];
        const int a_side = g % 2 == 0 ? BLACK : WHITE;
        Player &black = a_side == BLACK ? players[0] : players[1];
        Player &white = a_side == BLACK ? players[1] : players[0];
        PdnGame game;
        pdnsettag(game, "Event", "Quor match");
        pdnsettag(game, "Round", std::to_string(g + 1));
        pdnsettag(game, "Black", black.name + " (" + black.label + ")");
        pdnsettag(game, "White", white.name + " (" + white.label + ")");
        const GameRecord record = playgame(black, white, opening, options.seconds, game);
        if (stoprequested() && record.result == UNFINISHED) {
            printf("game %ld/%ld interrupted and left out\n", g + 1, games);
            break;
        }
        played++;
        if (!pdnappend(options.pdn, game, error)) {
            fprintf(stderr, "quor match: %s\n", error.c_str());
            return 1;
        }
        const int half = halfpoints(record.result, a_side);
        total_half += half;
        wins += half == 2;
        draws += half == 1;
        losses += half == 0;
        if (g % 2 == 0) {
            pair_half = half;
        } else {
            pairs.pairs[pair_half + half]++;
        }
        printf("game %ld/%ld  opening %d  A %s  %-7s %s, %d plies  [", g + 1, games, opening.number,
               sidename(a_side), resulttext(record.result), record.ending.c_str(), record.plies);
        printscore("A ", total_half);
        printscore(" - B ", 2 * static_cast<int>(g + 1) - total_half);
        printf("]\n");
        fflush(stdout);
    }
    const double elapsed = nowseconds() - match_start;

    if (played < games)
        printf("\nthe match was interrupted after %ld of %ld games\n", played, games);
    printf("\ngames %ld: A wins %d, draws %d, losses %d; A scores ", played, wins, draws, losses);
    printscore("", total_half);
    printf("/%ld (%.1f%%)\n", played, played > 0 ? 100.0 * total_half / (2.0 * static_cast<double>(played)) : 0.0);
    const EloEstimate estimate = estimateelo(pairs);
    char elo[16];
    char low[16];
    char high[16];
    formatelo(estimate.elo, elo, sizeof elo);
    printf("pairs %d by A's points: 0: %d, 1/2: %d, 1: %d, 3/2: %d, 2: %d\n", estimate.pair_count, pairs.pairs[0],
           pairs.pairs[1], pairs.pairs[2], pairs.pairs[3], pairs.pairs[4]);
    if (estimate.pair_count == 0) {
        printf("Elo A - B: no complete game pair\n");
    } else if (!estimate.has_interval) {
        printf("Elo A - B: %s (no 95%% interval: %s)\n", elo,
               estimate.pair_count < 2 ? "a single pair" : "every pair scored the same");
    } else {
        formatelo(estimate.elo_low, low, sizeof low);
        formatelo(estimate.elo_high, high, sizeof high);
        printf("Elo A - B: %s, 95%% interval %s to %s\n", elo, low, high);
    }
    double thinking = 0.0;
    for (const Player &player : players) {
        thinking += player.thinking;
        printf("%c: %ld moves, %.3f s a move on average, %d illegal, %d stopped by the watchdog\n", player.label,
               player.moves, player.moves > 0 ? player.thinking / static_cast<double>(player.moves) : 0.0,
               player.illegal_moves, player.overruns);
    }
    printf("match took %.1f s, %.2f%% of it outside the engines' getmove calls\n", elapsed,
           elapsed > 0.0 ? 100.0 * (elapsed - thinking) / elapsed : 0.0);
    printf("games written to %s\n", options.pdn);
    return played < games ? 1 : 0;
}

} // namespace

QUOR_COMMAND(30, "match", MATCH_USAGE, matchcommand);

} // namespace quor::tools
