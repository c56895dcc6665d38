// The local driver: the materials solved in the build's order on every thread, each file pair
// written as soon as its materials are done, and a build that was stopped taken up again from
// the materials already in the work folder.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

#include "dbgen/build.h"
#include "dbgen/dbgen.h"
#include "dbgen/results.h"
#include "dbgen/setwriter.h"
#include "dbgen/solve.h"
#include "platform/platform.h"

namespace quor {

namespace dbgen {

namespace {

constexpr int PROGRESS_WIDTH = 30;
constexpr double PROGRESS_SECONDS = 0.5;
constexpr double GB = 1e9;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The memory the build may take: what the system says is available, else the machine's
// memory, 0 when neither is known.
uint64_t buildmemory() {
    const uint64_t available = availablememory();
    return available != 0 ? available : physicalmemory();
}

// Refuses a build whose peak needs more than this process can address, whatever it may use:
// a 32-bit program could not even hold the sizes of the larger sets' arrays.
bool withinaddressspace(uint64_t peak, const std::string &peak_step, std::string &error) {
    const uint64_t addressable = addressablememory();
    if (peak <= addressable)
        return true;
    char text[256];
    snprintf(text, sizeof text, "the build needs about %.1f GB at its peak (%s), more than the %.1f GB this process can address",
             static_cast<double>(peak) / GB, peak_step.c_str(), static_cast<double>(addressable) / GB);
    error = text;
    return false;
}

struct Runner {
    const DbGenOptions &options;
    std::string work;
    int threads;
    ResultStore store;
    std::string error;

    bool done(const MaterialCount &c) const {
        if (options.rebuild_pieces == piecesof(c))
            return false;
        return resultsexist(resultspath(work, c), c, layout(c).size);
    }

    bool hold(const MaterialCount &c) {
        if (store.find(c) != nullptr)
            return true;
        ResultStore::Entry &e = store.add(c);
        if (islone(c)) {
            fillone(e);
            return true;
        }
        if (loadresults(resultspath(work, c), c, e.layout.size, e.results)) {
            e.complete = true;
            return true;
        }
        store.drop(c);
        error = "the results of material " + materialname(c) + " are missing from " + work;
        return false;
    }

    // Solves c unless its results are there already; true when it was solved now.
    bool solve(const MaterialCount &c, bool &solved, const SolveProgress &progress) {
        solved = false;
        if (done(c))
            return true;
        const std::vector<MaterialCount> needs = exits(c);
        store.keeponly(needs);
        for (const MaterialCount &e : needs)
            if (!hold(e))
                return false;
        if (!solvematerial(store, c, threads, progress, error))
            return false;
        solved = true;
        return saveresults(resultspath(work, c), c, store.find(c)->results, error);
    }

    bool write(const FileSpec &f, SetCounts &counts) {
        SetWriter writer;
        if (!writer.open(options.folder, f.file, f.pieces, error))
            return false;
        for (const MaterialCount &c : f.members) {
            if (store.find(c) == nullptr)
                store.keeponly({});
            if (!hold(c) || !writer.add(*store.find(c), f.side_limit, error))
                return false;
        }
        if (!writer.finish(error))
            return false;
        counts = writer.counts();
        return true;
    }
};

int threadsof(const DbGenOptions &options) {
    return options.threads > 0 ? options.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool startwork(const DbGenOptions &options, std::string &error) {
    std::error_code failure;
    std::filesystem::create_directories(workfolder(options), failure);
    if (failure) {
        error = "cannot make " + workfolder(options) + ": " + failure.message();
        return false;
    }
    return true;
}

// The progress line: the file being built, its bar, the material being solved with the slices
// it spans, and the time left at the rate so far. On a terminal it is redrawn in place; into a
// file or a pipe it is one plain line as each material is solved.
struct Progress {
    FILE *out;
    const FileSpec *file = nullptr;
    uint64_t total = 0, done = 0;
    double started = 0, shown = 0;
    bool terminal = isterminal(out);
    uint64_t written = UINT64_MAX; // the count of the last plain line

    void show(const MaterialCount &c, uint64_t inside, bool force) {
        if (out == nullptr || total == 0)
            return;
        if (!terminal && (!force || written == done))
            return;
        const double t = now();
        if (!force && t - shown < PROGRESS_SECONDS)
            return;
        shown = t;
        written = done;
        const double part = std::min(1.0, static_cast<double>(done + inside) / static_cast<double>(total));
        const int filled = static_cast<int>(part * PROGRESS_WIDTH);
        const double elapsed = t - started;
        const double left = part > 0 ? elapsed * (1 - part) / part : 0;
        const int first = slicenumber({c.bm, c.bk, c.wm, c.wk, 0, 0, 0});
        const int last = slicenumber({c.bm, c.bk, c.wm, c.wk, DB_RANKS - 1, DB_RANKS - 1, 1});
        if (terminal)
            fprintf(out, "\r%s [%.*s%*s] %3i%%  material %s, slices %i..%i  %.0f s left   ", file->name.c_str(),
                    filled, "##############################", PROGRESS_WIDTH - filled, "",
                    static_cast<int>(part * 100), materialname(c).c_str(), first, last, left);
        else
            fprintf(out, "%s %3i%%  material %s, slices %i..%i  %.0f s left\n", file->name.c_str(),
                    static_cast<int>(part * 100), materialname(c).c_str(), first, last, left);
        fflush(out);
    }
};

// The caller's error text: emptied at the start, then the reason of the step that failed
// (cut to its size); a failure returns false.
class ErrorText {
  public:
    ErrorText(char *text, size_t size) : text_(text), size_(size) { text_[0] = 0; }
    bool operator()(const std::string &why) const {
        snprintf(text_, size_, "%s", why.c_str());
        return false;
    }

  private:
    char *text_;
    size_t size_;
};

} // namespace

} // namespace dbgen

bool dbgenerate(const DbGenOptions &options, DbGenReport report[DBGEN_LAST_PIECES + 1], char *error,
                size_t error_size, DbGenSummary *summary) {
    using namespace dbgen;
    for (int n = 0; n <= DBGEN_LAST_PIECES; n++)
        report[n] = {};
    const ErrorText fail{error, error_size};
    Build build;
    std::string failure;
    if (!makebuild(options, build, failure))
        return fail(failure);
    Runner run{options, workfolder(options), threadsof(options), {}, {}};

    // Memory: the largest step still to do, checked before anything starts.
    uint64_t peak = 0;
    std::string peak_step = "nothing";
    for (const SolveStep &s : build.solves)
        if (!run.done(s.material) && solvebytes(s.material) > peak) {
            peak = solvebytes(s.material);
            peak_step = "solving material " + materialname(s.material);
        }
    for (const FileSpec &f : build.files)
        for (const MaterialCount &c : f.members)
            if (resultbytes(c) > peak) {
                peak = resultbytes(c);
                peak_step = "writing " + f.name;
            }
    if (summary != nullptr)
        *summary = {peak, peak_step};
    if (!withinaddressspace(peak, peak_step, failure))
        return fail(failure);
    const uint64_t have = options.memory_limit != 0 ? options.memory_limit : buildmemory();
    if (have != 0 && peak > have) {
        char text[256];
        snprintf(text, sizeof text, "the build needs about %.1f GB at its peak (%s), more than the %.1f GB %s",
                 static_cast<double>(peak) / GB, peak_step.c_str(), static_cast<double>(have) / GB,
                 options.memory_limit != 0 ? "allowed" : "available");
        return fail(text);
    }
    if (!startwork(options, failure))
        return fail(failure);

    size_t next = 0;
    for (size_t f = 0; f < build.files.size(); f++) {
        const FileSpec &file = build.files[f];
        DbGenReport &r = report[file.pieces];
        const double started = now();
        Progress progress{options.progress, &file, 0, 0, started, 0};
        size_t end = next;
        while (end < build.solves.size() && build.solves[end].file == static_cast<int>(f))
            end++;
        for (size_t s = next; s < end; s++)
            if (!run.done(build.solves[s].material))
                progress.total += layout(build.solves[s].material).size;
        for (; next < end; next++) {
            const MaterialCount &c = build.solves[next].material;
            bool solved = false;
            progress.show(c, 0, true);
            if (!run.solve(c, solved, [&](uint64_t inside) { progress.show(c, inside, false); }))
                return fail(run.error);
            if (solved) {
                r.solved++;
                r.entries += layout(c).size;
                r.table_bytes += resultbytes(c);
                progress.done += layout(c).size;
                progress.show(c, 0, true);
            }
        }
        SetCounts counts;
        if (!run.write(file, counts))
            return fail(run.error);
        r.positions = counts.positions;
        r.wins = counts.wins;
        r.draws = counts.draws;
        r.losses = counts.losses;
        r.index_bytes = counts.index_bytes;
        r.data_bytes = counts.data_bytes;
        r.built = r.solved > 0 ? 1 : 2;
        r.seconds = now() - started;
        if (options.progress != nullptr) {
            // A bar drawn in place ends its line first.
            if (isterminal(options.progress))
                fputc('\n', options.progress);
            fprintf(options.progress, "%s: %llu positions, %llu wins, %llu draws, %llu losses, %i materials solved, %.1f s\n",
                    file.name.c_str(), static_cast<unsigned long long>(r.positions),
                    static_cast<unsigned long long>(r.wins), static_cast<unsigned long long>(r.draws),
                    static_cast<unsigned long long>(r.losses), r.solved, r.seconds);
        }
    }
    return true;
}

bool dbrunjob(const DbGenOptions &options, const std::string &name, char *error, size_t error_size) {
    using namespace dbgen;
    const ErrorText fail{error, error_size};
    Build build;
    std::string failure;
    if (!makebuild(options, build, failure) || !startwork(options, failure))
        return fail(failure);
    Runner run{options, workfolder(options), threadsof(options), {}, {}};
    for (const SolveStep &s : build.solves)
        if (name == "solve:" + materialname(s.material)) {
            bool solved = false;
            if (!withinaddressspace(solvebytes(s.material), "solving material " + materialname(s.material), failure))
                return fail(failure);
            return run.solve(s.material, solved, nullptr) || fail(run.error);
        }
    for (const FileSpec &f : build.files)
        if (name == "write:" + f.name) {
            for (const MaterialCount &c : f.members)
                if (!withinaddressspace(resultbytes(c), "writing " + f.name, failure))
                    return fail(failure);
            SetCounts counts;
            return run.write(f, counts) || fail(run.error);
        }
    return fail("no job " + name + " in this build");
}

} // namespace quor
