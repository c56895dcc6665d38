// quor book: build an opening book with the engine's scorer, and show what the engine's own
// lookup finds in a book for a position.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "book/book.h"
#include "book_build.h"
#include "cli.h"
#include "commands.h"
#include "engine_library.h"
#include "fen.h"
#include "hash/hashkeys.h"
#include "hostargs.h"
#include "openings.h"
#include "search/context.h"

namespace quor::tools {

namespace {

constexpr const char *DEFAULT_BOOK = "engines/book.bin";
constexpr int DEFAULT_DEPTH = 11;
constexpr int DEFAULT_PLIES = 10;
constexpr int DEFAULT_MARGIN = 10;
constexpr int DEFAULT_POSITIONS = 2000;
constexpr long MAX_DEPTH = 97;
constexpr long MAX_PLIES = 200;
constexpr long MAX_MARGIN = 4000;
constexpr long MAX_THREADS = 64;
constexpr int PATH_SIZE = 4096;

const char *const BOOK_USAGE =
    "book build [--depth PLIES | --time SECONDS] [--margin VALUE] [--plies PLIES] [--positions N]\n"
    "             [--openings FILE|default] [--root FEN]... [--threads N] [--output FILE] [--resume]\n"
    "             [--engine LIB]\n"
    "  book show FEN [--book FILE]";

int bookusage(const char *problem) {
    fprintf(stderr, "quor book: %s\nusage: quor %s\n", problem, BOOK_USAGE);
    return 2;
}

int buildcommand(int argc, char **argv) {
    BookBuildOptions options;
    options.settings = {DEFAULT_PLIES, DEFAULT_MARGIN, DEFAULT_POSITIONS};
    options.depth = DEFAULT_DEPTH;
    options.seconds = 0;
    options.threads = 1;
    options.output = DEFAULT_BOOK;
    options.engine = nullptr;
    options.resume = false;
    bool depth_given = false;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        if (strcmp(word, "--resume") == 0) {
            options.resume = true;
            continue;
        }
        if (word[0] != '-' || word[1] != '-')
            return bookusage((std::string("unexpected '") + word + "'").c_str());
        if (value == nullptr)
            return bookusage((std::string(word) + " needs a value").c_str());
        i++;
        if (strcmp(word, "--depth") == 0) {
            if (options.seconds > 0 || !readcount(value, 1, MAX_DEPTH, number))
                return bookusage("--depth needs plies from 1 to 97, and not with --time");
            options.depth = static_cast<int>(number);
            depth_given = true;
        } else if (strcmp(word, "--time") == 0) {
            if (depth_given || !readseconds(value, options.seconds))
                return bookusage("--time needs seconds above 0, and not with --depth");
            options.depth = 0;
        } else if (strcmp(word, "--margin") == 0) {
            if (!readcount(value, 0, MAX_MARGIN, number))
                return bookusage("--margin needs a value from 0 to 4000");
            options.settings.margin = static_cast<int32_t>(number);
        } else if (strcmp(word, "--plies") == 0) {
            if (!readcount(value, 0, MAX_PLIES, number))
                return bookusage("--plies needs a number from 0 to 200");
            options.settings.plies = static_cast<int32_t>(number);
        } else if (strcmp(word, "--positions") == 0) {
            if (!readcount(value, 0, INT_MAX, number))
                return bookusage("--positions needs a number (0: no limit)");
            options.settings.max_positions = static_cast<int32_t>(number);
        } else if (strcmp(word, "--threads") == 0) {
            if (!readcount(value, 1, MAX_THREADS, number))
                return bookusage("--threads needs a number from 1 to 64");
            options.threads = static_cast<int>(number);
        } else if (strcmp(word, "--output") == 0) {
            options.output = value;
        } else if (strcmp(word, "--engine") == 0) {
            options.engine = value;
        } else if (strcmp(word, "--root") == 0) {
            Position root;
            if (!readpositionargument("book build", value, root))
                return 2;
            options.roots.push_back(root);
        } else if (strcmp(word, "--openings") == 0) {
            char path[PATH_SIZE];
            if (strcmp(value, "default") == 0) {
                if (!defaultopeningspath(path, sizeof path)) {
                    fprintf(stderr, "quor book build: the shipped opening list is not installed\n");
                    return 1;
                }
            } else {
                snprintf(path, sizeof path, "%s", value);
            }
            std::vector<Opening> openings;
            std::string error;
            if (!loadopenings(path, "", openings, error)) {
                fprintf(stderr, "quor book build: %s\n", error.c_str());
                return 1;
            }
            for (const Opening &opening : openings)
                options.roots.push_back(opening.position);
        } else {
            return bookusage((std::string("unknown option '") + word + "'").c_str());
        }
    }
    if (options.roots.empty() && !options.resume)
        options.roots.push_back(INITIAL_POSITION);
    return runbookbuild(options);
}

int showcommand(int argc, char **argv) {
    const char *fen = nullptr;
    const char *path = DEFAULT_BOOK;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--book") == 0) {
            if (i + 1 >= argc)
                return bookusage("--book needs the path of a book file");
            path = argv[++i];
        } else if (fen == nullptr && (argv[i][0] != '-' || argv[i][1] != '-')) {
            fen = argv[i];
        } else {
            return bookusage((std::string("unexpected '") + argv[i] + "'").c_str());
        }
    }
    if (fen == nullptr)
        return bookusage("book show needs a position");
    Position position;
    if (!readpositionargument("book show", fen, position))
        return 2;
    installhashkeys();

    // The loader and the lookup write their diagnostics to standard output; keep them out of
    // what this command prints.
    char directory[PATH_SIZE];
    if (getcwd(directory, sizeof directory) == nullptr)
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
    const int32_t slot = bookfind(book, key, lock, position.side, nullptr);
    if (slot < 0) {
        printf("not in the book\n");
        freebook(book);
        return 0;
    }
    const BookEntry entry = bookslot(book, slot);
    MoveList list;
    const int count = bookmoves(position, list);
    char move[MOVETEXT_SIZE] = "none";
    if (bookmove(entry.info) < count)
        movetext(list.moves[bookmove(entry.info)], position, move);
    printf("slot %i: move %s (index %i of %i), value %i, depth %i\n", slot, move, bookmove(entry.info), count,
           bookvalue(entry.info), bookdepth(entry.info));

    // What the engine itself would reply, with the stored move as its choice.
    char reply[REPLY_SIZE] = "";
    int value, depth, index;
    Position copy = position;
    muteengine();
    booklookup(copy, &value, &depth, &index, reply, nullptr, book, 3);
    unmuteengine();
    printf("reply: %s\n", reply);

    BookCandidates candidates;
    bookcandidates(book, position, candidates);
    printf("successors in generator order:\n");
    for (int j = 0; j < candidates.count; j++) {
        movetext(candidates.moves[j], position, move);
        if (candidates.value[j] == BOOK_NO_VALUE)
            printf("  %s  not in the book\n", move);
        else
            printf("  %s  v%i d%i\n", move, candidates.value[j], candidates.depth[j]);
    }
    freebook(book);
    return 0;
}

int bookcommand(int argc, char **argv) {
    if (argc < 1)
        return bookusage("give build or show");
    if (strcmp(argv[0], "build") == 0)
        return buildcommand(argc - 1, argv + 1);
    if (strcmp(argv[0], "show") == 0)
        return showcommand(argc - 1, argv + 1);
    return bookusage((std::string("unknown book command '") + argv[0] + "'").c_str());
}

} // namespace

QUOR_COMMAND(70, "book", BOOK_USAGE, bookcommand);

} // namespace quor::tools
