// quor dbgen and quor dbverify: building the endgame databases (here or as a job graph for a
// cluster) and checking a set on disk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "dbgen/dbgen.h"
#include "fen.h"
#include "system/program.h"

namespace quor::tools {

namespace {

constexpr const char *DBGEN_USAGE =
    "dbgen FOLDER [--pieces N] [--material BKWK] [--plan] [--job NAME]   build the endgame databases, or print "
    "the build as a job graph";
constexpr const char *DBVERIFY_USAGE =
    "dbverify FOLDER [--pieces N] [--from N]   check every result the folder holds against its successors";
constexpr int MAX_THREADS = 256;
constexpr int ERROR_SIZE = 512;
// Decimal gigabytes, not 2^30 bytes; used both to read --memory and to print the peaks.
constexpr double GB = 1e9;

// Four digits: black men, black kings, white men, white kings.
bool materialtext(const std::string &text, MaterialCount &c) {
    if (text.size() != 4)
        return false;
    int n[4];
    for (int i = 0; i < 4; i++) {
        // Each side has four pieces in this material, so no single count can exceed 4.
        if (text[i] < '0' || text[i] > '4')
            return false;
        n[i] = text[i] - '0';
    }
    // "0404" gives {0, 4, 0, 4}: four black kings against four white kings. c is written only once
    // all four digits have passed, so a refused text leaves it unchanged.
    c = {n[0], n[1], n[2], n[3]};
    return true;
}

// Names the result codes that dbverify's report holds. Codes other than 1 to 4, 0 included, read
// as "not covered".
const char *resulttext(int v) {
    switch (v) {
    case 1:
        return "win";
    case 2:
        return "loss";
    case 3:
        return "draw";
    case 4:
        return "not in memory";
    default:
        return "not covered";
    }
}

// Has three modes after the parse: --plan prints the job graph, --job runs one job of it, and
// otherwise the whole build runs here. --plan is tested first, so it wins when both are given.
int dbgencommand(int argc, char **argv) {
    CommandLine app("dbgen", "Builds the endgame databases db2 .. db7, and eight-piece files one material at a\n"
                             "time, into FOLDER. The results of each material are kept in FOLDER/" +
                                 std::string(DBGEN_WORK_FOLDER) +
                                 ",\nso a stopped build goes on from the last finished material.");
    std::string folder, material, job;
    int pieces = DBGEN_DEFAULT_PIECES, rebuild = 0, threads = 0;
    double memory = 0;
    bool plan = false;
    required(app.add_option("FOLDER", folder, "where the files are written"));
    addcount(app, "--pieces", pieces, DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES,
             "build every set from 2 pieces up to N; 8 builds the one file of --material");
    // Taken as plain text by the parser; its form and its tie to --pieces are checked after
    // read(), with the same usage status.
    app.add_option("--material", material,
                   "with --pieces 8: the four-against-four material as black men, black kings, white men, white "
                   "kings (0404 .. 4040, black with at least as many kings)");
    addcount(app, "--rebuild", rebuild, 0, DBGEN_LAST_PIECES,
             "solve the materials of this piece count again even if done (0: none)");
    addcount(app, "--threads", threads, 0, MAX_THREADS, "worker threads (0: every core)");
    app.add_option("--memory", memory, "GB the build may use (0: what the machine has available)")
        ->check(CLI::Range(0.0, 1e6))
        ->type_name("GB in [0, 1e6]")
        ->capture_default_str();
    app.add_flag("--plan", plan, "print the build as a job graph and build nothing");
    app.add_option("--job", job, "run one job of the graph (solve:BKWK or write:dbN), as a cluster node does");
    int status = EXIT_OK;
    if (!app.read(argc, argv, status))
        return status;
    // options keeps a pointer into folder, so folder must stay unchanged and alive until the build
    // returns. The last value is the progress stream.
    DbGenOptions options{folder.c_str(), pieces, rebuild, threads, stdout};
    // 1.5 becomes 1500000000 bytes. The option's upper limit of 1e6 GB is 1e15 bytes, well within
    // 64 bits, and 0 stays 0 to mean what the machine has available.
    options.memory_limit = static_cast<uint64_t>(memory * GB);
    if (!material.empty() && !materialtext(material, options.eight)) {
        fprintf(stderr, "quor: --material takes four digits 0..4, such as 0404\n");
        return EXIT_USAGE;
    }
    // --material describes the single eight-piece file; with a smaller --pieces the build covers
    // whole sets, so the combination is refused instead of ignored.
    if (!material.empty() && pieces != DBGEN_LAST_PIECES) {
        fprintf(stderr, "quor: --material goes with --pieces 8\n");
        return EXIT_USAGE;
    }
    char error[ERROR_SIZE];
    // This comes before the folder is created, so asking for a plan doesn't make FOLDER. A failed
    // plan counts as a usage error because nothing has been built.
    if (plan) {
        std::vector<DbJob> jobs;
        std::string failure;
        if (!dbplan(options, jobs, failure)) {
            fprintf(stderr, "quor: %s\n", failure.c_str());
            return EXIT_USAGE;
        }
        fputs(dbplantext(options, jobs).c_str(), stdout);
        return 0;
    }
    std::error_code made;
    // Creates missing parent folders too and accepts an existing one. The error_code overload
    // reports through made instead of throwing.
    std::filesystem::create_directories(folder, made);
    if (!job.empty()) {
        // A single job runs without a progress stream, unlike the full build, which reports on
        // standard output.
        options.progress = nullptr;
        if (!dbrunjob(options, job, error, sizeof error)) {
            fprintf(stderr, "quor: %s\n", error);
            return EXIT_FAILED;
        }
        return 0;
    }
    // Indexed by piece count itself, hence one element more than the largest count; the elements
    // below DBGEN_FIRST_PIECES are not printed.
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    DbGenSummary summary{};
    // The result is kept rather than acted on at once, so that a build which fails partway still
    // prints the sets it has finished before the error.
    const bool ok = dbgenerate(options, report, error, sizeof error, &summary);
    printf("\npieces  positions      wins        draws       losses      index B    data B       results B   "
           "solved  seconds  entries/s\n");
    for (int n = DBGEN_FIRST_PIECES; n <= DBGEN_LAST_PIECES; n++) {
        const DbGenReport &r = report[n];
        // built is 0 for a set this run did not deliver, which gets no row, and 2 for one taken
        // from the work folder, which is marked at the end of its row.
        if (r.built == 0)
            continue;
        // A set that took no measurable time would divide by zero, so its rate is shown as 0.
        const double rate = r.seconds > 0 ? static_cast<double>(r.entries) / r.seconds : 0;
        printf("%-7i %-14llu %-11llu %-11llu %-11llu %-10llu %-12llu %-11llu %-7i %-8.1f %.0f%s\n", n,
               static_cast<unsigned long long>(r.positions), static_cast<unsigned long long>(r.wins),
               static_cast<unsigned long long>(r.draws), static_cast<unsigned long long>(r.losses),
               static_cast<unsigned long long>(r.index_bytes), static_cast<unsigned long long>(r.data_bytes),
               static_cast<unsigned long long>(r.table_bytes), r.solved, r.seconds, rate,
               r.built == 2 ? "  (from the work folder)" : "");
    }
    // Puts the build's own estimate, with the step that needs it, beside what the process really
    // used, so a wrong estimate shows.
    printf("planned peak %.2f GB (%s), measured peak %.2f GB\n", static_cast<double>(summary.peak_bytes) / GB,
           summary.peak_step.c_str(), static_cast<double>(peakmemory()) / GB);
    if (!ok) {
        fprintf(stderr, "quor: %s\n", error);
        return EXIT_FAILED;
    }
    return 0;
}

// Separates a check that could not run from one that found something. The first prints the error
// and returns EXIT_FAILED; the second prints the counts and sample positions, then returns 1.
int dbverifycommand(int argc, char **argv) {
    CommandLine app("dbverify", "Checks every position of a database set in FOLDER: the result read back from the\n"
                                "files must follow from the results of its successors.");
    std::string folder;
    int pieces = 0, from = DBGEN_FIRST_PIECES, threads = 0;
    required(app.add_option("FOLDER", folder, "the database folder"));
    addcount(app, "--pieces", pieces, 0, DBGEN_LAST_PIECES,
             "check piece counts up to N (0: every piece count the folder holds)");
    addcount(app, "--from", from, DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES, "the smallest piece count checked");
    addcount(app, "--threads", threads, 0, MAX_THREADS, "worker threads (0: every core)");
    int status = EXIT_OK;
    if (!app.read(argc, argv, status))
        return status;
    DbVerifyReport report;
    char error[ERROR_SIZE];
    const int last = pieces == 0 ? DBGEN_LAST_PIECES + 1 : pieces;
    // 0 asks for what the folder holds; the verifier then checks up to its largest set.
    if (!dbverify(folder.c_str(), from, pieces == 0 ? -1 : last, threads, stdout, report, error, sizeof error)) {
        fprintf(stderr, "quor: %s\n", error);
        return EXIT_FAILED;
    }
    printf("%llu positions checked, %llu disagreements, %llu not answered; %llu looked up through the engine's "
           "cache, %llu differing\n",
           static_cast<unsigned long long>(report.positions), static_cast<unsigned long long>(report.disagreements),
           static_cast<unsigned long long>(report.uncovered), static_cast<unsigned long long>(report.reader_checks),
           static_cast<unsigned long long>(report.reader_mismatches));
    // kept is the number of bad positions recorded as samples. first_bad, stored and expected are
    // parallel arrays, so index i describes one position in all three.
    for (int i = 0; i < report.kept; i++) {
        char fen[FEN_SIZE];
        writefen(report.first_bad[i], fen);
        printf("%s  stored %s, successors say %s\n", fen, resulttext(report.stored[i]),
               resulttext(report.expected[i]));
    }
    // Unanswered positions and cache mismatches fail the check as well: 0 disagreements with 3 not
    // answered still returns 1.
    return report.disagreements == 0 && report.uncovered == 0 && report.reader_mismatches == 0 ? 0 : 1;
}

} // namespace

QUOR_COMMAND(80, "dbgen", DBGEN_USAGE, dbgencommand);
QUOR_COMMAND(81, "dbverify", DBVERIFY_USAGE, dbverifycommand);

} // namespace quor::tools
