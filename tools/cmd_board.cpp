// quor perft and quor moves: the board subsystem seen from the command line.
//
// perft counts the leaves of the legal-move tree as the engine's perft does: captures are
// compulsory, and two capture routes that take the same pieces and end on the same square
// are two moves, so they count twice. The counts are 64-bit.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "cli.h"
#include "commands.h"
#include "notation.h"

namespace quor::tools {

namespace {

// Deeper trees take longer than anyone waits, and every ply is a stack frame.
constexpr int MAX_PERFT_DEPTH = 40;

constexpr const char *PERFT_USAGE = "perft POSITION DEPTH [--divide] [--scored]   leaf counts and leaves/s";
constexpr const char *MOVES_USAGE = "moves POSITION   the legal moves in generator order with their ordering values";

double seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The search's perft, with its 32-bit counter summed per root move into 64 bits.
uint64_t scoredperft(const Position &position, int depth) {
    uint32_t nodes = 0;
    Position root = position;
    if (depth <= 1) {
        perft(nodes, root, 1);
        return nodes;
    }
    MoveList list;
    int32_t values[MAXMOVES] = {};
    const int count = cancapture(root) ? generatecaptures(root, list, values, 0)
                                       : generatemoves(NO_HISTORY, root, list, values, 0, 0);
    uint64_t leaves = 0;
    for (int i = 0; i < count; i++) {
        Position child = root;
        makemove(child, list.moves[i]);
        nodes = 0;
        perft(nodes, child, depth - 1);
        leaves += nodes;
    }
    return leaves;
}

// The count below each root move at depth - 1, so that two trees can be compared move by move.
void divide(const Position &position, int depth) {
    MoveList list;
    const int count = legalmoves(position, list);
    uint64_t total = 0;
    for (int i = 0; i < count; i++) {
        Position child = position;
        makemove(child, list.moves[i]);
        const uint64_t leaves = depth > 1 ? perftcount(child, depth - 1) : 1;
        char text[NOTATION_SIZE];
        notatemove(position, list.moves[i], text);
        printf("%-12s %15" PRIu64 "\n", text, leaves);
        total += leaves;
    }
    printf("moves %d  leaves %" PRIu64 "\n", count, total);
}

int perftcommand(int argc, char **argv) {
    Position position;
    int depth = 1;
    bool scored = false;
    bool divided = false;
    CommandLine cli("perft", "Counts the leaves of the legal-move tree to each depth up to DEPTH. Captures are\n"
                             "compulsory; two capture routes that take the same pieces to the same square count twice.");
    required(addposition(cli, "POSITION", position, "the position"));
    required(addcount(cli, "DEPTH", depth, 1, MAX_PERFT_DEPTH, "the deepest count"));
    cli.add_flag("--divide", divided, "the count below each root move at DEPTH, and their sum");
    cli.add_flag("--scored", scored, "the search's perft, which scores every move list as the search does");
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    if (divided) {
        divide(position, depth);
        return EXIT_OK;
    }
    for (int d = 1; d <= depth; d++) {
        const double start = seconds();
        const uint64_t leaves = scored ? scoredperft(position, d) : perftcount(position, d);
        const double elapsed = seconds() - start;
        const double rate = elapsed > 0 ? static_cast<double>(leaves) / elapsed : 0.0;
        printf("perft %2d  %15" PRIu64 " leaves  %10.3f s  %14.0f leaves/s\n", d, leaves, elapsed, rate);
        fflush(stdout);
    }
    return EXIT_OK;
}

int movescommand(int argc, char **argv) {
    Position position;
    CommandLine cli("moves", "The legal moves of a position in the generator's order, with their ordering values.\n"
                             "A capture that shares its leaving and arrival squares with another is written with\n"
                             "every landing square.");
    required(addposition(cli, "POSITION", position, "the position"));
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    MoveList list;
    int32_t values[MAXMOVES] = {};
    // No recommended move: an index outside the list gets no bonus.
    const bool captures = cancapture(position) != 0;
    const int count = captures ? generatecaptures(position, list, values, NO_BONUS_INDEX)
                               : generatemoves(NO_HISTORY, position, list, values, NO_BONUS_INDEX, 0);
    printf("%s to move, %d %s\n", position.side == WHITE ? "white" : "black", count,
           captures ? (count == 1 ? "capture" : "captures") : (count == 1 ? "move" : "moves"));
    for (int i = 0; i < count; i++) {
        char text[NOTATION_SIZE];
        notatemove(position, list.moves[i], text);
        printf("%3d  %-8s %6d\n", i, text, values[i]);
    }
    return EXIT_OK;
}

} // namespace

QUOR_COMMAND(50, "perft", PERFT_USAGE, perftcommand);
QUOR_COMMAND(51, "moves", MOVES_USAGE, movescommand);

} // namespace quor::tools
