// quor setup: everything the engine plays best with, in the user's data folder: the shipped
// opening book where the engine reads it, the endgame databases, and the engine's database
// folder setting pointing at them.
//
// Each step looks first at what is already there, so a second run does nothing and an
// interrupted one goes on where it stopped: the book is copied in whole or not at all, the
// database generator keeps every set it has finished, and the choice made is recorded only
// once all of it is in place, so that later runs (./run.sh starts every game with one) ask
// nothing.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "dbgen/dbgen.h"
#include "enginefiles.h"
#include "hostargs.h"
#include "platform/platform.h"
#include "system/files.h"
#include "system/program.h"
#include "userdata.h"

namespace quor::tools {

namespace {

constexpr const char *SETUP_USAGE = "setup [--pieces N] [--yes] [--threads T]";
constexpr const char *CHOICE_FILE = "setup.txt"; // in the data folder: "pieces N"
constexpr int DEFAULT_PIECES = DBGEN_DEFAULT_PIECES;
constexpr int LARGEST_PIECES = 6; // larger sets take hours and more memory: quor dbgen builds them
constexpr int SMALLEST_PIECES = 2;
constexpr int MAX_THREADS = 256;
constexpr size_t DBPATH_CAPACITY = 255; // the engine keeps 256 bytes with the terminator

// What building the sets of 2 to n pieces costs, measured by quor setup on a 15-core machine
// busy with other work (wall time, peak resident memory, the files' size).
struct SetCost {
    int pieces;
    double seconds;
    double peak_mb;
    double disk_mb;
};
constexpr SetCost SET_COSTS[] = {
    {2, 0.1, 4, 0.01}, {3, 0.5, 4, 0.02}, {4, 12, 8, 0.4}, {5, 105, 250, 7.7}, {6, 700, 250, 130},
};

const SetCost &setcost(int pieces) {
    for (const SetCost &cost : SET_COSTS)
        if (cost.pieces == pieces)
            return cost;
    return SET_COSTS[std::size(SET_COSTS) - 1];
}

std::string amount(double mb) {
    char text[32];
    if (mb >= 1000)
        snprintf(text, sizeof text, "%.1f GB", mb / 1000);
    else if (mb >= 1)
        snprintf(text, sizeof text, "%.0f MB", mb);
    else
        snprintf(text, sizeof text, "%.0f KB", mb * 1000);
    return text;
}

std::string duration(double seconds) {
    char text[32];
    if (seconds >= 90)
        snprintf(text, sizeof text, "about %.0f minutes", seconds / 60);
    else if (seconds >= 2)
        snprintf(text, sizeof text, "about %.0f seconds", seconds);
    else
        snprintf(text, sizeof text, "a moment");
    return text;
}

std::string plantext(int pieces) {
    const SetCost &cost = setcost(pieces);
    return "endgame databases of 2 to " + std::to_string(pieces) + " pieces: " + amount(cost.disk_mb) +
           " on disk, " + amount(cost.peak_mb) + " of memory while they are built, " + duration(cost.seconds) +
           " on a busy 15-core machine";
}

// Megabytes (of 1000 KB) of memory the system could give without swapping now; -1 when it
// does not say.
double freemegabytes() {
    const uint64_t bytes = availablememory();
    return bytes == 0 ? -1 : static_cast<double>(bytes / 1024) / 1000;
}

void warnmemory(int pieces) {
    const double available = freemegabytes();
    if (available >= 0 && available < setcost(pieces).peak_mb)
        printf("only %s of memory is free now: the build may fail (fewer pieces need less: --pieces %i)\n",
               amount(available).c_str(), pieces > SMALLEST_PIECES ? pieces - 1 : 0);
}

bool samefile(const std::string &a, const std::string &b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The piece count the last complete setup recorded, or -1.
int recordedpieces(const std::string &data) {
    std::ifstream in(data + "/" + CHOICE_FILE);
    std::string word;
    int pieces = -1;
    if (in >> word >> pieces && word == "pieces" && (pieces == 0 || (pieces >= SMALLEST_PIECES && pieces <= LARGEST_PIECES)))
        return pieces;
    return -1;
}

bool recordpieces(const std::string &data, int pieces) {
    std::ofstream out(data + "/" + CHOICE_FILE, std::ios::trunc);
    out << "pieces " << pieces << "\n";
    return static_cast<bool>(out.flush());
}

// Asks on the terminal; the answer is the piece count to build (0: none).
int askpieces(int offered) {
    for (;;) {
        printf("Build them now? [Y]es, [n]o, or the largest piece count (2 to %i): ", LARGEST_PIECES);
        fflush(stdout);
        char line[64];
        if (fgets(line, sizeof line, stdin) == nullptr) {
            printf("\n");
            return offered;
        }
        std::string answer(line);
        while (!answer.empty() && isspace(static_cast<unsigned char>(answer.back())))
            answer.pop_back();
        if (answer.empty() || answer == "y" || answer == "Y" || answer == "yes")
            return offered;
        if (answer == "n" || answer == "N" || answer == "no")
            return 0;
        long pieces = 0;
        if (readcount(answer.c_str(), SMALLEST_PIECES, LARGEST_PIECES, pieces)) {
            printf("%s\n", plantext(static_cast<int>(pieces)).c_str());
            warnmemory(static_cast<int>(pieces));
            return static_cast<int>(pieces);
        }
        printf("'%s' is none of these\n", answer.c_str());
    }
}

// Copies the shipped book into the data folder through a temporary file, so the engine never
// reads half a book.
bool placebook(const std::string &shipped, const std::string &target) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), failure);
    const std::string temporary = target + ".part";
    if (!failure)
        std::filesystem::copy_file(shipped, temporary, std::filesystem::copy_options::overwrite_existing, failure);
    if (!failure)
        std::filesystem::rename(temporary, target, failure);
    if (failure) {
        fprintf(stderr, "quor setup: cannot put the book at %s: %s\n", target.c_str(), failure.message().c_str());
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

// Runs this executable's dbgen command, whose progress goes straight to the terminal. Ctrl-C
// reaches it as well; setup waits for it and reports.
int builddatabases(const std::string &folder, int pieces, int threads) {
    std::vector<std::string> words = {"dbgen", folder, "--pieces", std::to_string(pieces)};
    if (threads > 0) {
        words.push_back("--threads");
        words.push_back(std::to_string(threads));
    }
    fflush(stdout);
    const ChildEnd end = runself(words);
    if (!end.started) {
        fprintf(stderr, "quor setup: cannot start the database generator: %s\n", end.reason.c_str());
        return EXIT_FAILED;
    }
    if (end.interrupted)
        return EXIT_INTERRUPTED;
    if (end.exited)
        return end.status;
    fprintf(stderr, "quor setup: the database generator was %s\n", end.reason.c_str());
    return EXIT_FAILED;
}

// The generator keeps every material's results for resuming and for larger sets, more than
// twice the size of the files themselves; once the chosen sets are complete they are not
// needed (a later build of more pieces solves the smaller ones again).
void removeworkfolder(const std::string &dbfolder) {
    namespace fs = std::filesystem;
    const fs::path work = fs::path(dbfolder) / DBGEN_WORK_FOLDER;
    std::error_code failure;
    uintmax_t bytes = 0;
    for (fs::recursive_directory_iterator it(work, failure), end; !failure && it != end; it.increment(failure))
        if (it->is_regular_file(failure))
            bytes += it->file_size(failure);
    if (fs::remove_all(work, failure) > 0 && !failure)
        printf("removed the generator's work folder %s (%s)\n", work.string().c_str(),
               amount(static_cast<double>(bytes) / 1e6).c_str());
}

int setupcommand(int argc, char **argv) {
    int pieces = DEFAULT_PIECES;
    int threads = 0;
    bool yes = false;
    CommandLine cli("setup", "Puts the shipped opening book where the engine reads it, builds the endgame databases\n"
                             "into the data folder (" + std::string(DATA_FOLDER_TEXT) + ") and sets the engine's\n"
                             "database folder to them (set dbpath), unless the settings already name one. Does only\n"
                             "what is missing; an interrupted setup goes on where it stopped.");
    CLI::Option *pieces_option =
        addcount(cli, "--pieces", pieces, 0, LARGEST_PIECES, "the largest piece count of the databases, 0 for none")
            ->check(CLI::Validator(
                [](std::string &text) { return text == "1" ? "there are no one-piece databases" : std::string(); },
                "", "not 1"));
    cli.add_flag("--yes,-y", yes, "ask nothing (the default when standard input is not a terminal)");
    addcount(cli, "--threads", threads, 1, MAX_THREADS, "generator threads (default: every core)")->default_str("");
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;

    const std::string data = userdatafolder();
    if (data.empty()) {
        fprintf(stderr, "quor setup: no data folder: the system names none (%s)\n", DATA_FOLDER_TEXT);
        return EXIT_FAILED;
    }
    const std::string dbfolder = userdatabasefolder();
    const std::string book = data + "/" + ENGINE_BOOK_FILE;
    const std::string shipped = shippedbookpath();
    EngineLibrary engine;
    if (!openengine("setup", nullptr, engine))
        return EXIT_FAILED;
    char reply[ENGINE_REPLY_SIZE];
    if (!enginecommandtext(engine, "get dbpath", reply)) {
        fprintf(stderr, "quor setup: the engine does not report its database folder\n");
        return EXIT_FAILED;
    }
    const std::string dbpath = reply;
    const bool own_folder = !dbpath.empty() && dbpath != dbfolder;

    // The choice: given, recorded by an earlier setup, or the default, offered on a terminal.
    const bool given = pieces_option->count() > 0;
    const int recorded = recordedpieces(data);
    if (!given && recorded >= 0)
        pieces = recorded;
    else if (!given && own_folder)
        pieces = 0;
    const bool book_in_place = shipped.empty() || isreadable(book);
    const bool databases_in_place = databasepieces(dbfolder) >= pieces;
    const bool setting_in_place = pieces == 0 || !dbpath.empty();
    if (book_in_place && databases_in_place && setting_in_place) {
        printf("everything is in place, nothing to do: %s\n", enginefilestext(engine).c_str());
        if (own_folder)
            printf("database folder: the settings name %s; kept as they are\n", dbpath.c_str());
        return recorded == pieces || recordpieces(data, pieces) ? EXIT_OK : EXIT_FAILED;
    }
    printf("data folder %s\n", data.c_str());
    if (!databases_in_place) {
        printf("%s\n", plantext(pieces).c_str());
        warnmemory(pieces);
        if (!given && !yes && isterminal(stdin))
            pieces = askpieces(pieces);
    }

    // The book.
    if (shipped.empty())
        printf("book: no shipped book found beside this tool; the engine plays without one\n");
    else if (samefile(shipped, book))
        printf("book: in place at %s\n", book.c_str());
    else if (isreadable(book))
        printf("book: keeping the book already at %s (remove it and run setup again for the shipped one)\n",
               book.c_str());
    else if (!placebook(shipped, book))
        return EXIT_FAILED;
    else
        printf("book: copied to %s\n", book.c_str());

    // The setting, before the long build, so that an interrupted setup still leaves
    // the engine using every set finished so far.
    if (own_folder) {
        printf("database folder: the settings name %s; kept as they are\n", dbpath.c_str());
        if (pieces > 0)
            printf("(the databases built now go to %s; quor settings set dbpath %s uses them)\n", dbfolder.c_str(),
                   dbfolder.c_str());
    } else if (pieces > 0 && dbpath == dbfolder) {
        printf("database folder: set to %s already\n", dbfolder.c_str());
    } else if (pieces > 0) {
        if (dbfolder.size() > DBPATH_CAPACITY) {
            fprintf(stderr, "quor setup: the database folder %s is longer than the engine's %zu characters\n",
                    dbfolder.c_str(), DBPATH_CAPACITY);
            return EXIT_FAILED;
        }
        std::error_code failure;
        std::filesystem::create_directories(dbfolder, failure);
        const std::string command = "set dbpath " + dbfolder;
        if (failure || !enginecommandtext(engine, command.c_str(), reply)) {
            fprintf(stderr, "quor setup: cannot set the database folder to %s: %s\n", dbfolder.c_str(),
                    failure ? failure.message().c_str() : reply);
            return EXIT_FAILED;
        }
        printf("database folder: set to %s (set dbpath)\n", dbfolder.c_str());
    }

    // The databases.
    if (pieces == 0) {
        if (!own_folder)
            printf("databases: none (quor setup --pieces %i builds them later)\n", DEFAULT_PIECES);
    } else if (databasepieces(dbfolder) >= pieces) {
        printf("databases: 2 to %i pieces in place in %s\n", databasepieces(dbfolder), dbfolder.c_str());
    } else {
        printf("databases: building %s\n", plantext(pieces).c_str());
        const int built = builddatabases(dbfolder, pieces, threads);
        if (built == EXIT_INTERRUPTED) {
            fprintf(stderr, "\nquor setup: interrupted; run it again to go on where it stopped\n");
            return built;
        }
        if (built != 0 || databasepieces(dbfolder) < pieces) {
            fprintf(stderr, "quor setup: the databases of %i pieces were not built; run setup again to go on, or "
                            "choose fewer with --pieces\n", pieces);
            return EXIT_FAILED;
        }
        removeworkfolder(dbfolder);
    }
    if (!recordpieces(data, pieces)) {
        fprintf(stderr, "quor setup: cannot write %s/%s\n", data.c_str(), CHOICE_FILE);
        return EXIT_FAILED;
    }
    printf("set up: %s\n", enginefilestext(engine).c_str());
    return 0;
}

} // namespace

QUOR_COMMAND(5, "setup", SETUP_USAGE, setupcommand);

} // namespace quor::tools
