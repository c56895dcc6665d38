// quor search and quor bench: the engine's own search, run in this process at a fixed depth.
//
// bench searches a fixed list of positions with a fixed table and prints the total node count,
// the engine's signature: a change that should not alter the search must leave it unchanged.
// The searches never read the clock, so the count does not depend on the machine or the build.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "cli.h"
#include "commands.h"
#include "eval/evaluate.h"
#include "fen.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "platform/platform.h"
#include "search/search.h"

namespace quor::tools {

namespace {

constexpr int BENCH_DEPTH = 15;   // plies; iterations of 1, 3, 5 ... up to this
constexpr int BENCH_HASH_MB = 16; // a fixed table size, so the count is reproducible
constexpr int SEARCH_HASH_MB = 128;
constexpr int MAX_DEPTH = 97; // the deepest iteration the driver ever runs
constexpr int MAX_HASH_MB = 4096;
constexpr int LINE_SIZE = 512;

// The bench positions, in the repository beside the tools folder.
std::string defaultbenchfile() {
    std::string path = __FILE__;
    const size_t slash = path.find_last_of('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + "../data/bench/positions.txt";
}

bool parsenumber(const char *text, int low, int high, int &value) {
    char *end = nullptr;
    errno = 0;
    const long number = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

// Options shared by both commands: --depth N, --hash MB, --positions FILE (bench only).
struct Options {
    const char *fen = nullptr;
    int depth = 0;
    int hash_mb = 0;
    std::string positions;
};

bool parseoptions(int argc, char **argv, bool bench, Options &options) {
    for (int i = 0; i < argc; ++i) {
        const char *word = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcmp(word, "--depth") == 0 && has_value) {
            if (!parsenumber(argv[++i], 1, MAX_DEPTH, options.depth)) {
                fprintf(stderr, "quor: depth must be 1 to %d plies\n", MAX_DEPTH);
                return false;
            }
        } else if (strcmp(word, "--hash") == 0 && has_value) {
            if (!parsenumber(argv[++i], 1, MAX_HASH_MB, options.hash_mb)) {
                fprintf(stderr, "quor: hash must be 1 to %d megabytes\n", MAX_HASH_MB);
                return false;
            }
        } else if (bench && strcmp(word, "--positions") == 0 && has_value) {
            options.positions = argv[++i];
        } else if (!bench && options.fen == nullptr && word[0] != '-') {
            options.fen = word;
        } else {
            fprintf(stderr, "quor: unexpected argument '%s'\n", word);
            return false;
        }
    }
    return true;
}

// The parts of the engine's initialisation a search needs: keys, evaluation tables and a
// table of a power-of-two size. No databases and no book.
bool prepareengine(int hash_mb) {
    installhashkeys();
    initeval();
    const uint32_t entries = static_cast<uint32_t>(hash_mb) * HASH_ENTRIES_PER_MBYTE;
    if (hashallocate(entries) != entries) {
        fprintf(stderr, "quor: cannot allocate a %d MB table\n", hash_mb);
        return false;
    }
    return true;
}

struct SearchResult {
    int value;
    Move best;
    uint32_t nodes;
    double seconds;
};

// Iterations of 1, 3, 5 ... plies up to plies, from an empty table, as the driver runs them
// (without its time rules). With verbose set every iteration's information line is printed.
SearchResult fixeddepth(const Position &start, int plies, bool verbose) {
    static SearchContext ctx;
    static GameHistory history;
    int32_t stop = 0;
    char reply[REPLY_SIZE] = {};
    Position position = start;
    hashclear();
    startsearch(ctx, history, position, &stop, reply);
    MoveList root = {};
    legalmoves(position, root);
    SearchResult result = {0, root.moves[0], 0, 0.0};
    const double started = clockms();
    int guess = 0;
    for (int depth = PLY; depth <= plies * PLY; depth += 2 * PLY) {
        guess = searchiteration(ctx, position, root, guess, depth, &result.best);
        if (verbose)
            printf("%s\n", reply);
    }
    result.value = guess;
    result.nodes = ctx.nodes;
    result.seconds = (clockms() - started) / 1000.0;
    return result;
}

int searchcommand(int argc, char **argv) {
    Options options;
    if (!parseoptions(argc, argv, false, options))
        return 2;
    if (options.fen == nullptr || options.depth == 0) {
        fprintf(stderr, "usage: quor search FEN --depth N [--hash MB]\n");
        return 2;
    }
    Position position;
    if (!readpositionargument("search", options.fen, position))
        return 2;
    if (!prepareengine(options.hash_mb != 0 ? options.hash_mb : SEARCH_HASH_MB))
        return 1;
    MoveList root = {};
    if (legalmoves(position, root) == 0) {
        printf("no legal move\n");
        hashrelease();
        return 0;
    }
    const SearchResult result = fixeddepth(position, options.depth, true);
    char move[MOVETEXT_SIZE];
    movetext(result.best, position, move);
    printf("best %s value %d\n", move, result.value);
    hashrelease();
    return 0;
}

int benchcommand(int argc, char **argv) {
    Options options;
    if (!parseoptions(argc, argv, true, options))
        return 2;
    const int plies = options.depth != 0 ? options.depth : BENCH_DEPTH;
    const std::string path = options.positions.empty() ? defaultbenchfile() : options.positions;
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        fprintf(stderr, "quor: cannot open %s\n", path.c_str());
        return 1;
    }
    if (!prepareengine(options.hash_mb != 0 ? options.hash_mb : BENCH_HASH_MB)) {
        fclose(file);
        return 1;
    }
    uint64_t total_nodes = 0;
    double total_seconds = 0.0;
    int count = 0, line_number = 0, status = 0;
    char line[LINE_SIZE];
    while (fgets(line, sizeof line, file) != nullptr) {
        ++line_number;
        line[strcspn(line, "\r\n")] = '\0';
        // One position to a line; '#' starts a comment.
        line[strcspn(line, "#")] = '\0';
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
            line[--length] = '\0';
        const char *text = line + strspn(line, " \t");
        if (*text == '\0')
            continue;
        Position position;
        std::string reason;
        MoveList root = {};
        if (!parsefen(text, position, reason) || legalmoves(position, root) == 0) {
            fprintf(stderr, "quor: %s:%d: %s\n", path.c_str(), line_number,
                    reason.empty() ? "no legal move" : reason.c_str());
            status = 1;
            break;
        }
        const SearchResult result = fixeddepth(position, plies, false);
        char move[MOVETEXT_SIZE];
        movetext(result.best, position, move);
        ++count;
        printf("%2d  %-60s %s %5d  nodes %10u  %7.2fs\n", count, text, move, result.value, result.nodes,
               result.seconds);
        total_nodes += result.nodes;
        total_seconds += result.seconds;
    }
    fclose(file);
    hashrelease();
    if (status != 0)
        return status;
    printf("positions %d  depth %d  nodes %llu  time %.2fs  nps %.0f\n", count, plies,
           static_cast<unsigned long long>(total_nodes), total_seconds,
           static_cast<double>(total_nodes) / (total_seconds > 0.0 ? total_seconds : 1e-9));
    return 0;
}

} // namespace

QUOR_COMMAND(40, "search", "search FEN --depth N [--hash MB]   search a position to a fixed depth",
             searchcommand);
QUOR_COMMAND(41, "bench", "bench [--depth N] [--hash MB] [--positions FILE]   node count and speed",
             benchcommand);

} // namespace quor::tools
