// quor search and quor bench: the engine's own search, run in this process at a fixed depth.
//
// bench searches a fixed list of positions with a fixed table and prints the total node count,
// the engine's signature: a change that should not alter the search must leave it unchanged.
// The searches never read the clock, so the count does not depend on the machine or the build.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/movegen.h"
#include "cli.h"
#include "commands.h"
#include "db/database.h"
#include "engine_library.h"
#include "eval/evaluate.h"
#include "fen.h"
#include "hash/hashkeys.h"
#include "hash/table.h"
#include "hostargs.h"
#include "notation.h"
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
// The database cache of a search in the tool: the block cache is preloaded, so a small one
// starts quickly, and a fixed-depth search reads few blocks.
constexpr int SEARCH_DB_MBYTES = 64;

// The bench positions, in the repository beside the tools folder.
std::string defaultbenchfile() {
    std::string path = __FILE__;
    const size_t slash = path.find_last_of('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + "../data/bench/positions.txt";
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

// The databases in folder, for this run. The reader leaves the working folder there; the
// tool's own is put back.
bool opendatabases(const std::string &folder) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    char status[REPLY_SIZE] = "";
    muteengine();
    const int pieces = dbinit(folder.c_str(), SEARCH_DB_MBYTES, status, nullptr);
    unmuteengine();
    std::filesystem::current_path(here, error);
    if (pieces <= 0) {
        fprintf(stderr, "quor search: no endgame databases in %s\n", folder.c_str());
        dbrelease();
        return false;
    }
    printf("endgame databases up to %d pieces from %s\n", pieces, folder.c_str());
    return true;
}

struct SearchResult {
    int value;
    Move best;
    uint32_t nodes;
    double seconds;
    int depth;        // plies of the last iteration that finished
    bool interrupted; // Ctrl-C stopped the search
};

// The plain iteration, with each whole iteration's line printed when verbose.
class ToolIterations final : public IterationStep {
  public:
    ToolIterations(Position &at, MoveList &moves, bool print) : plain(at, moves), verbose(print) {}
    int search(SearchContext &ctx, int plies, int depth, Move &best) override {
        const int value = plain.search(ctx, plies, depth, best);
        if (verbose && !stoprequested(ctx))
            printf("%s\n", ctx.reply);
        return value;
    }

  private:
    RootIterations plain;
    bool verbose;
};

// Iterations of 1, 3, 5 ... plies up to plies, from an empty table, as the driver runs them
// (without its time rules). With verbose set every iteration's information line is printed.
// Ctrl-C raises the stop flag: the iteration it cuts short is dropped, the last whole one kept.
SearchResult fixeddepth(const Position &start, int plies, bool verbose) {
    static SearchContext ctx;
    static GameHistory history;
    int32_t stop = 0;
    char reply[REPLY_SIZE] = {};
    Position position = start;
    hashclear();
    watchstopflag(&stop);
    startsearch(ctx, history, position, &stop, reply);
    MoveList root = {};
    legalmoves(position, root);
    const double started = clockms();
    ToolIterations step(position, root, verbose);
    Move best = root.moves[0];
    const DeepeningResult deepening = deepen(ctx, fixeddepthlimits(plies), step, best);
    SearchResult result = {deepening.value, best, 0, 0.0, deepening.plies, false};
    if (stoprequested(ctx))
        result = {
            deepening.completed_value, deepening.completed_best, 0, 0.0, deepening.completed_plies, true};
    unwatchstopflag(&stop);
    result.nodes = ctx.nodes;
    result.seconds = (clockms() - started) / 1000.0;
    return result;
}

void addhash(CLI::App &cli, int &hash_mb, const char *what) {
    addcount(cli, "--hash", hash_mb, 1, MAX_HASH_MB,
             std::string("transposition table in megabytes, ") + what);
}

int searchcommand(int argc, char **argv) {
    Position position;
    int depth = 1;
    int hash_mb = SEARCH_HASH_MB;
    CommandLine cli("search", "The engine's own search of a position to a fixed depth, in this process: iterations\n"
                              "of 1, 3, 5 ... plies from an empty table, each one's line printed; no book, and no\n"
                              "databases unless --db names them. Ctrl-C stops it with the last whole iteration's\n"
                              "move (exit status 130).");
    required(addposition(cli, "POSITION", position, "the position"));
    required(addcount(cli, "--depth", depth, 1, MAX_DEPTH, "the deepest iteration in plies"));
    addhash(cli, hash_mb, "a power of two is used whole");
    std::string db;
    cli.add_option("--db", db, "endgame databases from this folder (default: none)")
        ->type_name("FOLDER")
        ->check(CLI::ExistingDirectory);
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    MoveList root = {};
    if (legalmoves(position, root) == 0) {
        printf("no legal move\n");
        return EXIT_OK;
    }
    if (!prepareengine(hash_mb))
        return EXIT_FAILED;
    if (!db.empty() && !opendatabases(db)) {
        hashrelease();
        return EXIT_FAILED;
    }
    catchstoprequest();
    const SearchResult result = fixeddepth(position, depth, true);
    if (!db.empty())
        dbrelease();
    char move[NOTATION_SIZE];
    notatemove(position, result.best, move);
    if (result.interrupted && result.depth == 0)
        printf("interrupted before the first iteration finished: no result\n");
    else if (result.interrupted)
        printf("interrupted after depth %d: best %s value %d\n", result.depth, move, result.value);
    else
        printf("best %s value %d\n", move, result.value);
    hashrelease();
    return result.interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

int benchcommand(int argc, char **argv) {
    int plies = BENCH_DEPTH;
    int hash_mb = BENCH_HASH_MB;
    std::string path = defaultbenchfile();
    CommandLine cli("bench",
                    "Searches a fixed list of positions to a fixed depth with a fixed table and prints the\n"
                    "total node count, the engine's signature, and the speed. The count depends on the\n"
                    "depth and the table size only, not on the machine or the settings.");
    addcount(cli, "--depth", plies, 1, MAX_DEPTH, "the deepest iteration in plies");
    addhash(cli, hash_mb, "fixed so that the count is reproducible");
    cli.add_option("--positions", path, "one position to a line, '#' starts a comment")->type_name("FILE");
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        fprintf(stderr, "quor bench: cannot open %s: %s\n", path.c_str(), strerror(errno));
        return EXIT_FAILED;
    }
    if (!prepareengine(hash_mb)) {
        fclose(file);
        return EXIT_FAILED;
    }
    catchstoprequest();
    uint64_t total_nodes = 0;
    double total_seconds = 0.0;
    int count = 0, line_number = 0;
    status = EXIT_OK;
    char line[LINE_SIZE];
    while (status == EXIT_OK && fgets(line, sizeof line, file) != nullptr) {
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
            fprintf(stderr, "quor bench: %s:%d: %s\n", path.c_str(), line_number,
                    reason.empty() ? "no legal move" : reason.c_str());
            status = EXIT_FAILED;
            break;
        }
        const SearchResult result = fixeddepth(position, plies, false);
        total_nodes += result.nodes;
        total_seconds += result.seconds;
        if (result.interrupted) {
            status = EXIT_INTERRUPTED;
            break;
        }
        char move[NOTATION_SIZE];
        notatemove(position, result.best, move);
        ++count;
        printf("%2d  %-60s %-8s %5d  nodes %10u  %7.2fs\n", count, text, move, result.value, result.nodes,
               result.seconds);
    }
    fclose(file);
    hashrelease();
    if (status == EXIT_FAILED)
        return status;
    if (status == EXIT_INTERRUPTED)
        printf("interrupted in position %d: the totals below are of an unfinished run\n", count + 1);
    printf("positions %d  depth %d  nodes %llu  time %.2fs  nps %.0f\n", count, plies,
           static_cast<unsigned long long>(total_nodes), total_seconds,
           static_cast<double>(total_nodes) / (total_seconds > 0.0 ? total_seconds : 1e-9));
    return status;
}

} // namespace

QUOR_COMMAND(40, "search", "search POSITION --depth N [--hash MB]   search a position to a fixed depth",
             searchcommand);
QUOR_COMMAND(41, "bench", "bench [--depth N] [--hash MB] [--positions FILE]   node count and speed",
             benchcommand);

} // namespace quor::tools
