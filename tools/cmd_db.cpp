// quor dbgen and quor dbverify: building the endgame databases and checking a set on disk.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands.h"
#include "db/dbgen.h"
#include "fen.h"

namespace quor::tools {

namespace {

constexpr const char *DBGEN_USAGE =
    "dbgen FOLDER [--pieces N] [--rebuild N] [--threads T]   build the 2..N-piece databases (N up to 7)";
constexpr const char *DBVERIFY_USAGE = "dbverify FOLDER [--pieces N] [--from N] [--threads T]   check every "
                                       "result against its successors (one thread by default)";
constexpr int MAX_THREADS = 256;
constexpr int ERROR_SIZE = 512;

bool number(const char *text, int low, int high, int &value) {
    char *end = nullptr;
    errno = 0;
    const long n = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < low || n > high)
        return false;
    value = static_cast<int>(n);
    return true;
}

struct Arguments {
    const char *folder = nullptr;
    int pieces = 4;
    int rebuild = 0;
    int from = DBGEN_FIRST_PIECES;
    int threads = 0;
};

bool parse(int argc, char **argv, bool generator, Arguments &a) {
    for (int i = 0; i < argc; i++) {
        const char *w = argv[i];
        const bool more = i + 1 < argc;
        bool ok = true;
        if (strcmp(w, "--pieces") == 0 && more)
            ok = number(argv[++i], DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES, a.pieces);
        else if (generator && strcmp(w, "--rebuild") == 0 && more)
            ok = number(argv[++i], DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES, a.rebuild);
        else if (!generator && strcmp(w, "--from") == 0 && more)
            ok = number(argv[++i], DBGEN_FIRST_PIECES, DBGEN_LAST_PIECES, a.from);
        else if (strcmp(w, "--threads") == 0 && more)
            ok = number(argv[++i], 1, MAX_THREADS, a.threads);
        else if (a.folder == nullptr && w[0] != '-')
            a.folder = w;
        else
            ok = false;
        if (!ok) {
            fprintf(stderr, "quor: bad argument '%s'\n", w);
            return false;
        }
    }
    if (a.folder == nullptr) {
        fprintf(stderr, "quor: a folder is needed\n");
        return false;
    }
    return true;
}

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

int dbgencommand(int argc, char **argv) {
    Arguments a;
    if (!parse(argc, argv, true, a))
        return 2;
    std::error_code made;
    std::filesystem::create_directories(a.folder, made);
    DbGenOptions options{a.folder, a.pieces, a.rebuild, a.threads, stdout};
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    char error[ERROR_SIZE];
    const bool ok = dbgenerate(options, report, error, sizeof error);
    printf("\npieces  positions      wins       draws      losses     index B    data B     table B    "
           "seconds  pos/s\n");
    for (int n = DBGEN_FIRST_PIECES; n <= a.pieces; n++) {
        const DbGenReport &r = report[n];
        if (r.built == 0)
            continue;
        const double rate = r.seconds > 0 ? static_cast<double>(r.table_bytes) / r.seconds : 0;
        printf("%-7i %-14llu %-10llu %-10llu %-10llu %-10llu %-10llu %-10llu %-8.1f %.0f%s\n", n,
               static_cast<unsigned long long>(r.positions), static_cast<unsigned long long>(r.wins),
               static_cast<unsigned long long>(r.draws), static_cast<unsigned long long>(r.losses),
               static_cast<unsigned long long>(r.index_bytes), static_cast<unsigned long long>(r.data_bytes),
               static_cast<unsigned long long>(r.table_bytes), r.seconds, rate,
               r.built == 2 ? "  (read back)" : "");
    }
    if (!ok) {
        fprintf(stderr, "quor: %s\n", error);
        return 1;
    }
    return 0;
}

int dbverifycommand(int argc, char **argv) {
    Arguments a;
    if (!parse(argc, argv, false, a))
        return 2;
    DbVerifyReport report;
    char error[ERROR_SIZE];
    if (!dbverify(a.folder, a.from, a.pieces, a.threads, stdout, report, error, sizeof error)) {
        fprintf(stderr, "quor: %s\n", error);
        return 1;
    }
    printf("%llu positions checked, %llu disagreements, %llu not answered\n",
           static_cast<unsigned long long>(report.positions),
           static_cast<unsigned long long>(report.disagreements),
           static_cast<unsigned long long>(report.uncovered));
    for (int i = 0; i < report.kept; i++) {
        char fen[FEN_SIZE];
        writefen(report.first_bad[i], fen);
        printf("%s  stored %s, successors say %s\n", fen, resulttext(report.stored[i]),
               resulttext(report.expected[i]));
    }
    return report.disagreements == 0 && report.uncovered == 0 ? 0 : 1;
}

} // namespace

QUOR_COMMAND(80, "dbgen", DBGEN_USAGE, dbgencommand);
QUOR_COMMAND(81, "dbverify", DBVERIFY_USAGE, dbverifycommand);

} // namespace quor::tools
