// The book builder's workers: every worker owns a private copy of the engine library (its own
// engine-wide state, table and all) and takes positions from the shared build under one lock.
// The journal is written as positions come back, the book file at intervals and at the end,
// so an interrupted build leaves a usable book and can be resumed.
#include "book_build.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "book/bookwrite.h"
#include "cli.h"
#include "enginesettings.h"
#include "engine_library.h"
#include "hash/hashkeys.h"
#include "hostargs.h"
#include "platform/platform.h"
#include "system/console.h"
#include "system/files.h"

namespace quor::tools {

namespace {

constexpr int BOOKGEN_FIXED_DEPTH = 1; // bookgen's modes
// In fixed-depth mode the engine's clock only serves its hard limit (a multiple of this).
constexpr double BOOKGEN_UNTIMED_BUDGET = 1000.0;
constexpr int FIRST_TIMED_DEPTH = 3;
constexpr int MAX_BOOKGEN_DEPTH = 97;
// A deeper call costs about this many times the last one; a timed position stops deepening
// when the next call would not fit in what is left.
constexpr double DEEPENING_GROWTH = 3.0;
constexpr double PROGRESS_INTERVAL = 1.0;
constexpr double BOOK_WRITE_INTERVAL = 60.0;
constexpr Position WARMUP_POSITION = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

std::atomic<bool> interrupted{false};

// The first Ctrl-C lets the positions being scored finish and writes the book; a second one
// ends the process at once (the journal still holds everything scored).
void oninterrupt() {
    if (interrupted.exchange(true))
        endbyinterrupt();
}

struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    BookBuild build;
    FILE *journal = nullptr;
    const BookBuildOptions *options = nullptr;
    double start = 0;
    double last_progress = 0;
    double last_write = 0;
    double scoring_seconds = 0; // summed over positions, for the estimate of time left
    bool failed = false;
    int32_t placed = 0; // what the last book file written holds
    size_t slots = 0;
};

bool writebook(Shared &shared) {
    BookTable table = placebook(bookrecords(shared.build));
    shared.placed = table.placed;
    shared.slots = table.slots.size();
    if (!writebookfile(shared.options->output.c_str(), table)) {
        fprintf(stderr, "quor book build: cannot write %s: %s\n", shared.options->output.c_str(),
                strerror(errno));
        return false;
    }
    if (table.dropped > 0)
        fprintf(stderr,
                "quor book build: %i positions did not fit within the probe window and were left out\n",
                table.dropped);
    return true;
}

void progress(Shared &shared, bool last) {
    const double now = nowseconds();
    if (!last && now - shared.last_progress < PROGRESS_INTERVAL)
        return;
    shared.last_progress = now;
    const BookBuild &b = shared.build;
    int32_t waiting = static_cast<int32_t>(b.queue.size());
    if (b.settings.max_positions > 0 && waiting > b.settings.max_positions - b.scored - b.running)
        waiting = b.settings.max_positions - b.scored - b.running;
    if (waiting < 0)
        waiting = 0;
    char left[48] = "?";
    if (b.scored > 0) {
        const double each = shared.scoring_seconds / b.scored;
        snprintf(left, sizeof left, "%.0fs", each * (waiting + b.running) / shared.options->threads);
    }
    // On a terminal the line is redrawn in place; in a file every report is a line of its own.
    const bool terminal = isterminal(stderr);
    fprintf(stderr, "%sscored %i, running %i, queued %zu, elapsed %.0fs, time left at least %s%s",
            terminal ? "\r" : "", b.scored, b.running, b.queue.size(), now - shared.start, left,
            terminal && !last ? "  " : "\n");
    fflush(stderr);
}

// Every position is scored from an empty table. What the engine kept from the positions
// before would make the values depend on the order of scoring: a resumed build (a fresh
// engine) or one with another number of threads would grow another book. The price is the
// help the table gave between neighbouring positions: builds take about one and a half to
// two times as long. analyze empties the table at every call, and on a board without pieces
// it searches nothing.
void emptytable(const EngineLibrary &engine) {
    ::Position nothing = {0, 0, 0, 0, BLACK};
    int evaluation = 0;
    engine.analyze(nothing, 0, BOOKGEN_FIXED_DEPTH, 1, BOOKGEN_UNTIMED_BUDGET, &evaluation);
}

// Scores one position with bookgen; returns the depth of the values in plies. The caller
// checks bookgen's move count against the position's.
int score(const EngineLibrary &engine, const BookBuildOptions &options, const Position &position,
          int32_t &count, int32_t *values) {
    ::Position host = {position.bm, position.bk, position.wm, position.wk, position.side};
    int moves = 0;
    emptytable(engine);
    if (options.depth > 0) {
        engine.bookgen(host, position.side, &moves, values, BOOKGEN_FIXED_DEPTH, options.depth,
                       BOOKGEN_UNTIMED_BUDGET);
        count = moves;
        return bookgendepth(options.depth);
    }
    // Timed: deepen with fixed-depth calls so the depth of the values is known; the table
    // the engine keeps between calls makes the repeated shallow iterations cheap.
    const double start = nowseconds();
    int depth = FIRST_TIMED_DEPTH;
    for (;;) {
        const double before = nowseconds();
        engine.bookgen(host, position.side, &moves, values, BOOKGEN_FIXED_DEPTH, depth,
                       BOOKGEN_UNTIMED_BUDGET);
        const double now = nowseconds();
        if (depth + 2 > MAX_BOOKGEN_DEPTH || moves <= 1 ||
            now - start + (now - before) * DEEPENING_GROWTH > options.seconds)
            break;
        depth += 2;
    }
    count = moves;
    return bookgendepth(depth);
}

void worker(Shared &shared, const EngineLibrary *engine) {
    const BookBuildOptions &options = *shared.options;
    {
        // The first call brings the engine up (table, evaluation tables, databases); keep
        // that out of the first position's thinking time.
        ::Position start = {WARMUP_POSITION.bm, WARMUP_POSITION.bk, WARMUP_POSITION.wm, WARMUP_POSITION.wk,
                            WARMUP_POSITION.side};
        int32_t values[MAXMOVES];
        int moves = 0;
        engine->bookgen(start, start.side, &moves, values, BOOKGEN_FIXED_DEPTH, 1, BOOKGEN_UNTIMED_BUDGET);
    }
    std::unique_lock<std::mutex> hold(shared.lock);
    for (;;) {
        int32_t n = -1;
        while (!shared.failed && !interrupted.load()) {
            n = booknextnode(shared.build);
            if (n >= 0 || shared.build.running == 0)
                break;
            // Nothing to take while others still score: what they find may queue more.
            shared.changed.wait_for(hold, std::chrono::milliseconds(200));
        }
        if (n < 0)
            break;
        const Position position = shared.build.nodes[n].position;
        hold.unlock();
        int32_t values[MAXMOVES] = {};
        int32_t count = 0;
        const double before = nowseconds();
        const int depth = score(*engine, options, position, count, values);
        const double took = nowseconds() - before;
        hold.lock();
        if (!bookscored(shared.build, n, count, values, depth)) {
            fprintf(stderr, "\nquor book build: the engine listed %i moves where the position has others\n",
                    count);
            shared.failed = true;
        } else {
            shared.scoring_seconds += took;
            if (!journalscored(shared.journal, shared.build.nodes[n])) {
                fprintf(stderr, "\nquor book build: cannot write the journal: %s\n", strerror(errno));
                shared.failed = true;
            }
            if (nowseconds() - shared.last_write > BOOK_WRITE_INTERVAL) {
                shared.last_write = nowseconds();
                if (!writebook(shared))
                    shared.failed = true;
            }
            progress(shared, false);
        }
        shared.changed.notify_all();
    }
    shared.changed.notify_all();
}

bool exists(const std::string &path) {
    std::error_code failed;
    return std::filesystem::exists(path, failed);
}

// The folder the book goes into must be there: a mistyped path should not grow folders.
bool folderexists(const std::string &path) {
    std::error_code failed;
    return std::filesystem::is_directory(parentfolder(path), failed);
}

} // namespace

int bookgendepth(int maxdepth) {
    int n = 3;
    while (n < maxdepth)
        n += 2;
    return n;
}

int runbookbuild(const BookBuildOptions &options) {
    installhashkeys();
    Shared shared;
    shared.options = &options;
    bookbuildinit(shared.build, options.settings);
    const std::string journal_path = options.output + ".journal";

    if (options.resume) {
        FILE *old = fopen(journal_path.c_str(), "rb");
        if (old == nullptr) {
            fprintf(stderr, "quor book build: cannot resume: %s: %s\n", journal_path.c_str(),
                    strerror(errno));
            return 1;
        }
        std::string error;
        const bool ok = readjournal(old, shared.build, error);
        fclose(old);
        if (!ok) {
            fprintf(stderr, "quor book build: %s: %s\n", journal_path.c_str(), error.c_str());
            return 1;
        }
    } else if (exists(journal_path)) {
        fprintf(stderr, "quor book build: %s exists: add --resume to go on with that build, or remove it\n",
                journal_path.c_str());
        return 1;
    } else if (exists(options.output)) {
        fprintf(stderr,
                "quor book build: %s exists and has no journal: remove it or choose another --output\n",
                options.output.c_str());
        return 1;
    }
    if (!folderexists(options.output)) {
        fprintf(stderr, "quor book build: the folder of %s does not exist\n", options.output.c_str());
        return 1;
    }
    shared.journal = fopen(journal_path.c_str(), "ab");
    if (shared.journal == nullptr) {
        fprintf(stderr, "quor book build: cannot open %s: %s\n", journal_path.c_str(), strerror(errno));
        return 1;
    }
    // Two builds appending to one journal would interleave their lines; the lock goes with
    // the process, so a killed build never leaves a stale one behind.
    if (!lockopenfile(shared.journal)) {
        fprintf(stderr, "quor book build: another build is using %s\n", journal_path.c_str());
        fclose(shared.journal);
        return 1;
    }
    bool ok = options.resume || journalheader(shared.journal);
    for (const Position &root : options.roots) {
        const size_t known = shared.build.nodes.size();
        if (!bookaddroot(shared.build, root)) {
            fprintf(stderr, "quor book build: a root position is not a sound position\n");
            fclose(shared.journal);
            return 1;
        }
        if (shared.build.nodes.size() > known)
            ok = ok && journalroot(shared.journal, root);
    }
    if (!ok) {
        fprintf(stderr, "quor book build: cannot write %s: %s\n", journal_path.c_str(), strerror(errno));
        fclose(shared.journal);
        return 1;
    }

    std::vector<EngineLibrary> engines(static_cast<size_t>(options.threads));
    for (EngineLibrary &engine : engines)
        if (!openconfiguredengine("book build", options.engine != nullptr ? options.engine : "", SettingsOverride{},
                                  engine)) {
            fclose(shared.journal);
            return 1;
        }

    fprintf(stderr, "quor book build: %i scored, %zu queued; %i engine%s\n", shared.build.scored,
            shared.build.queue.size(), options.threads, options.threads == 1 ? "" : "s");
    interrupted.store(false);
    const InterruptHandler previous = setinterrupthandler(oninterrupt);
    shared.start = shared.last_progress = shared.last_write = nowseconds();
    muteengine();
    {
        std::vector<std::thread> workers;
        for (const EngineLibrary &engine : engines)
            workers.emplace_back(worker, std::ref(shared), &engine);
        for (std::thread &t : workers)
            t.join();
    }
    unmuteengine();
    setinterrupthandler(previous);
    progress(shared, true);
    fclose(shared.journal);

    const bool written = writebook(shared);
    const bool done = bookbuilddone(shared.build);
    const bool capped = !done && !interrupted.load() && options.settings.max_positions > 0 &&
                        shared.build.scored >= options.settings.max_positions;
    printf("%s: %i positions in %zu slots%s\n", options.output.c_str(), shared.placed, shared.slots,
           done ? "" : " (unfinished: resume with --resume)");
    if (capped)
        printf("stopped at the limit of %i scored positions (--positions), %zu still queued; go on with --resume "
               "and a larger --positions, 0 for no limit\n",
               options.settings.max_positions, shared.build.queue.size());
    // A key that came as the last position was scored stopped nothing: the build is finished,
    // and its journal goes below.
    const bool stopped = interrupted.load() && !done;
    if (stopped)
        printf("interrupted; the journal %s keeps what was scored\n", journal_path.c_str());
    if (shared.failed || !written)
        return EXIT_FAILED;
    // A finished build needs no journal, and a new build to the same file must not find one.
    if (done && remove(journal_path.c_str()) != 0) {
        fprintf(stderr, "quor book build: cannot remove %s: %s\n", journal_path.c_str(), strerror(errno));
        return EXIT_FAILED;
    }
    if (stopped)
        return EXIT_INTERRUPTED;
    return done ? EXIT_OK : EXIT_UNFINISHED;
}

} // namespace quor::tools
