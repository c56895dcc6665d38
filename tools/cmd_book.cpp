// quor book: build an opening book with the engine's scorer, and show what the engine's own
// lookup finds in a book for a position.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "book/book.h"
#include "book_build.h"
#include "cli.h"
#include "cli.h"
#include "commands.h"
#include "engine_library.h"
#include "enginesettings.h"
#include "fen.h"
#include "hash/hashkeys.h"
#include "hostargs.h"
#include "notation.h"
#include "openings.h"
#include "platform/platform.h"
#include "search/context.h"

namespace quor::tools {

namespace {

// Serves both subcommands: build writes here and show reads here unless told otherwise.
// bookcommand also takes the folder it creates from this path.
constexpr const char *DEFAULT_BOOK = "engines/book.bin";
constexpr int DEFAULT_DEPTH = 11;
constexpr int DEFAULT_PLIES = 10;
constexpr int DEFAULT_MARGIN = 10;
constexpr int DEFAULT_POSITIONS = 2000;
constexpr int MAX_DEPTH = 97;
constexpr int MAX_PLIES = 200;
constexpr int MAX_MARGIN = 4000;
constexpr int MAX_THREADS = 64;
constexpr int PATH_SIZE = 4096;

const char *const BOOK_USAGE = "book build|show ...   build an opening book, or show a position's entry";

// Holds all that the parser writes to for both subcommands. build.engine ends up pointing into the
// engine string here, so this object must outlive the call to runbookbuild.
struct BookArguments {
    BookBuildOptions build;
    std::string openings;
    std::vector<std::string> roots;
    std::string engine;
    Position shown = INITIAL_POSITION;
    std::string book = DEFAULT_BOOK;
};

// Binds each option to a field of a. The defaults shown in --help are read from those fields at
// this point, so the caller must fill them in first.
void addbuildoptions(CLI::App &cli, BookArguments &a) {
    BookBuildOptions &o = a.build;
    CLI::Option *depth = addcount(cli, "--depth", o.depth, 1, MAX_DEPTH, "search depth per position in plies");
    CLI::Option *timed = addseconds(cli, "--time", o.seconds, "thinking time per position in place of a depth");
    // seconds starts at 0, which is outside the option's own range and only means "not timed", so
    // no default is shown.
    timed->default_str("");
    depth->excludes(timed);
    addcount(cli, "--margin", o.settings.margin, 0, MAX_MARGIN, "moves within this value of the best are followed too");
    addcount(cli, "--plies", o.settings.plies, 0, MAX_PLIES, "positions up to this many plies from a root are scored");
    addcount(cli, "--positions", o.settings.max_positions, 0, INT_MAX,
             "stop once this many are scored (0: no limit); a build stopped here is unfinished (exit 3) and "
             "can go on with --resume");
    cli.add_option("--openings", a.openings, "roots from an opening list, or 'default' for the shipped one")
        ->type_name("FILE");
    // Roots are checked here but kept as text, since the option can be repeated; buildroots turns
    // them into positions after the parse.
    cli.add_option("--root", a.roots, "a root position (repeatable; default: the initial position)")
        ->type_name("POSITION")
        ->check(CLI::Validator(
            [](std::string &text) {
                Position scratch;
                std::string reason;
                return parsefen(text.c_str(), scratch, reason) ? std::string() : "bad position '" + text + "': " + reason;
            },
            "", "position"));
    addcount(cli, "--threads", o.threads, 1, MAX_THREADS, "engine instances scoring at once");
    cli.add_option("--output", o.output, "the book file, in an existing folder; its journal is FILE.journal")
        ->type_name("FILE")
        ->capture_default_str();
    cli.add_flag("--resume", o.resume, "go on with the build that FILE.journal records");
    addengineoption(cli, a.engine);
}

// The roots of the build: those given, those of the opening list, or the initial position.
bool buildroots(BookArguments &a) {
    for (const std::string &text : a.roots) {
        Position root;
        std::string reason;
        // The result is not tested because the check on --root has already parsed the same text
        // with success.
        parsefen(text.c_str(), root, reason);
        a.build.roots.push_back(root);
    }
    if (!a.openings.empty()) {
        char path[PATH_SIZE];
        if (a.openings == "default") {
            if (!defaultopeningspath(path, sizeof path)) {
                fprintf(stderr, "quor book build: the shipped opening list is not installed\n");
                return false;
            }
        } else {
            snprintf(path, sizeof path, "%s", a.openings.c_str());
        }
        std::vector<Opening> openings;
        std::string error;
        if (!loadopenings(path, "", openings, error)) {
            fprintf(stderr, "quor book build: %s\n", error.c_str());
            return false;
        }
        // Opening positions are added after the --root ones, so giving both options builds from
        // both sets.
        for (const Opening &opening : openings)
            a.build.roots.push_back(opening.position);
    }
    // A resumed build without roots passes on an empty list instead of the initial position, so
    // the default root is not added to a build that was started from others.
    if (a.build.roots.empty() && !a.build.resume)
        a.build.roots.push_back(INITIAL_POSITION);
    return true;
}

// Prints the stored entry, the engine's reply from it and the state of each successor. A position
// that isn't in the book is a valid answer with status 0; status 1 means the book could not be
// loaded. Each return after the load frees the book.
int showbook(const Position &position, const std::string &book_path) {
    const char *path = book_path.c_str();
    // The keys must be in place before hashkey is called below, or the lookup would use a
    // different key from the one the book was filed under.
    installhashkeys();

    // The loader and the lookup write their diagnostics to standard output; keep them out of
    // what this command prints.
    char directory[PATH_SIZE];
    // With no working folder to report, the buffer becomes an empty string, so the loader is never
    // handed uninitialized text.
    if (getworkingdir(directory, sizeof directory) == 0)
        directory[0] = 0;
    muteengine();
    OpeningBook book = loadbookfile(path, directory, nullptr);
    unmuteengine();
    if (!bookloaded(book)) {
        fprintf(stderr, "quor book show: no usable book in %s\n", path);
        freebook(book);
        return 1;
    }
    uint32_t key, lock;
    hashkey(position, key, lock);
    char text[FEN_SIZE];
    writefen(position, text);
    printf("book %s: %i slots, %i in use\n", path, book.book_entries, book.book_moves);
    printf("position %s: key %08X lock %08X, home slot %i\n", text, key, lock, bookhome(book, key));
    // A negative slot means there is no entry. The side to move is passed along with key and lock.
    const int32_t slot = bookfind(book, key, lock, position.side, nullptr);
    if (slot < 0) {
        printf("not in the book\n");
        freebook(book);
        return 0;
    }
    // One info word packs the move's index, its value and its depth; bookmove, bookvalue and
    // bookdepth each take out one of them.
    const BookEntry entry = bookslot(book, slot);
    // The entry stores an index into the list bookmoves generates, not the move itself, so
    // changing that order would change what existing books say.
    MoveList list;
    const int count = bookmoves(position, list);
    char move[NOTATION_SIZE] = "none";
    // An index past the list keeps the text "none": with 7 moves, indexes 0 to 6 are written out
    // and 7 is not.
    if (bookmove(entry.info) < count)
        notatemove(position, list.moves[bookmove(entry.info)], move);
    printf("slot %i: move %s (index %i of %i), value %i, depth %i\n", slot, move, bookmove(entry.info), count,
           bookvalue(entry.info), bookdepth(entry.info));

    // What the engine itself would reply, with the stored move as its choice.
    char reply[REPLY_SIZE] = "";
    int value, depth, index;
    // The lookup works on a copy, because position is still needed for the successors below.
    Position copy = position;
    muteengine();
    booklookup(copy, &value, &depth, &index, reply, nullptr, book, 3);
    unmuteengine();
    printf("reply: %s\n", reply);

    BookCandidates candidates;
    bookcandidates(book, position, candidates);
    printf("successors in generator order:\n");
    for (int j = 0; j < candidates.count; j++) {
        notatemove(position, candidates.moves[j], move);
        // BOOK_NO_VALUE marks a successor without an entry, which keeps it apart from one stored
        // with value 0.
        if (candidates.value[j] == BOOK_NO_VALUE)
            printf("  %s  not in the book\n", move);
        else
            printf("  %s  v%i d%i\n", move, candidates.value[j], candidates.depth[j]);
    }
    freebook(book);
    return 0;
}

// Sets defaults, parses, then runs one of the two subcommands. For a build, the order is timing
// mode, output folder, roots and engine path, all settled before runbookbuild.
int bookcommand(int argc, char **argv) {
    BookArguments a;
    // These assignments must precede addbuildoptions, which captures the values as the defaults
    // shown in --help. The order inside the braces is plies, margin, positions.
    a.build.settings = {DEFAULT_PLIES, DEFAULT_MARGIN, DEFAULT_POSITIONS};
    a.build.depth = DEFAULT_DEPTH;
    a.build.seconds = 0;
    a.build.threads = 1;
    a.build.output = DEFAULT_BOOK;
    a.build.engine = nullptr;
    a.build.resume = false;
    CommandLine cli("book", "Opening books in the engine's format: build one with the engine's book scorer, or\n"
                            "show what the engine's lookup finds for a position.");
    // Exactly one of build and show must be given; a bare "quor book" is a usage error.
    cli.require_subcommand(1);
    CLI::App *build = cli.add_subcommand("build", "grow a book from root positions with the engine's scorer");
    addbuildoptions(*build, a);
    CLI::App *show = cli.add_subcommand("show", "a position's entry and its successors in a book");
    required(addposition(*show, "POSITION", a.shown, "the position"));
    show->add_option("--book", a.book, "the book file")->type_name("FILE")->capture_default_str();
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    if (show->parsed())
        return showbook(a.shown, a.book);
    // Zero is refused by --time, so a positive value means the option was given. The default depth
    // of 11 is still set then and has to be cleared, because a timed build is recognized by depth
    // 0.
    if (a.build.seconds > 0)
        a.build.depth = 0; // timed in place of a fixed depth
    // The engine looks for its book in engines/ below its working folder; that folder is made
    // for the default output, while a folder the user names must be there already.
    if (build->count("--output") == 0) {
        // The error_code overload doesn't throw, and a folder that already exists is no error. The
        // test is whether --output was given, not its value, so naming the default path explicitly
        // creates nothing.
        std::error_code made;
        std::filesystem::create_directory(std::filesystem::path(DEFAULT_BOOK).parent_path(), made);
    }
    if (!buildroots(a))
        return EXIT_FAILED;
    // Left null without --engine, which selects the shipped library. The pointer stays valid
    // because a.engine isn't changed after this.
    if (!a.engine.empty())
        a.build.engine = a.engine.c_str();
    return runbookbuild(a.build);
}

} // namespace

QUOR_COMMAND(70, "book", BOOK_USAGE, bookcommand);

} // namespace quor::tools
