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

namespace quor::tools {

namespace {

// Deeper trees take longer than anyone waits, and every ply is a stack frame.
constexpr int MAX_PERFT_DEPTH = 40;

constexpr const char *PERFT_USAGE =
    "perft FEN DEPTH [--scored]   leaf counts to each depth up to DEPTH, with time and leaves/s\n"
    "                              (FEN as W:W21,K30:B1,2 or start; --scored: the search's perft,\n"
    "                              which scores every move list as the search does)";
constexpr const char *MOVES_USAGE =
    "moves FEN   the legal moves in generator order with their ordering values";

double seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The search's perft, with its 32-bit counter summed per root move into 64 bits.
uint64_t scoredperft(const Position &position, int depth) {
    static SearchContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    Position root = position;
    if (depth <= 1) {
        perft(ctx, root, 1);
        return ctx.nodes;
    }
    MoveList list;
    int32_t values[MAXMOVES] = {};
    const int count = cancapture(root) ? generatecaptures(root, list, values, 0)
                                       : generatemoves(ctx, root, list, values, 0, 0);
    uint64_t leaves = 0;
    for (int i = 0; i < count; i++) {
        Position child = root;
        makemove(child, list.moves[i]);
        ctx.nodes = 0;
        perft(ctx, child, depth - 1);
        leaves += ctx.nodes;
    }
    return leaves;
}

int perftcommand(int argc, char **argv) {
    bool scored = false;
    const char *words[2] = {nullptr, nullptr};
    int n = 0;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--scored") == 0)
            scored = true;
        else if (n < 2)
            words[n++] = argv[i];
        else
            n = 3;
    }
    if (n != 2) {
        fprintf(stderr, "usage: quor %s\n", PERFT_USAGE);
        return 2;
    }
    Position position;
    if (!readpositionargument("perft", words[0], position))
        return 2;
    int depth = 0;
    if (!readinteger(words[1], 1, MAX_PERFT_DEPTH, depth)) {
        fprintf(stderr, "quor perft: DEPTH must be a whole number from 1 to %d, not '%s'\n", MAX_PERFT_DEPTH,
                words[1]);
        return 2;
    }
    for (int d = 1; d <= depth; d++) {
        const double start = seconds();
        const uint64_t leaves = scored ? scoredperft(position, d) : perftcount(position, d);
        const double elapsed = seconds() - start;
        const double rate = elapsed > 0 ? static_cast<double>(leaves) / elapsed : 0.0;
        printf("perft %2d  %15" PRIu64 " leaves  %10.3f s  %14.0f leaves/s\n", d, leaves, elapsed, rate);
        fflush(stdout);
    }
    return 0;
}

int movescommand(int argc, char **argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: quor %s\n", MOVES_USAGE);
        return 2;
    }
    Position position;
    if (!readpositionargument("moves", argv[0], position))
        return 2;
    static SearchContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    MoveList list;
    int32_t values[MAXMOVES] = {};
    // No recommended move: an index outside the list gets no bonus.
    const bool captures = cancapture(position) != 0;
    const int count = captures ? generatecaptures(position, list, values, NO_BONUS_INDEX)
                               : generatemoves(ctx, position, list, values, NO_BONUS_INDEX, 0);
    printf("%s to move, %d %s\n", position.side == WHITE ? "white" : "black", count,
           captures ? (count == 1 ? "capture" : "captures") : (count == 1 ? "move" : "moves"));
    for (int i = 0; i < count; i++) {
        char text[MOVETEXT_SIZE];
        movetext(list.moves[i], position, text);
        printf("%3d  %s  %6d\n", i, text, values[i]);
    }
    return 0;
}

} // namespace

QUOR_COMMAND(50, "perft", PERFT_USAGE, perftcommand);
QUOR_COMMAND(51, "moves", MOVES_USAGE, movescommand);

} // namespace quor::tools
