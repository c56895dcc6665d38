// The builder and the engine together: quor book build scores positions through the real
// engine library and writes engines/book.bin; a fresh engine loads that file and plays its
// moves without searching.
#include <gtest/gtest.h>

// The engine is driven here the way the tool's POSIX host side does it: private copies of the
// library opened with dlopen, in a home made of XDG folders, and the journal held with flock.
// On Windows the Windows stage builds a book with quor.exe and compares it byte for byte with
// the Linux tool's, and its host program (tests/windows/host) plays from quor.dll.
#ifndef _WIN32

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "book/bookbuild.h"
#include "book/bookwrite.h"
#include "hash/hashkeys.h"
#include "interface/host.h"
#include "interface/sandbox.h"

namespace quor {
namespace {

const std::string TOOL = QUOR_BINARY_DIR "/tools/quor";

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool in folder with the sandbox's environment; arguments hold no quotes.
ToolRun runtool(const std::string &folder, const std::string &arguments) {
    const std::string command = "cd '" + folder + "' && '" + TOOL + "' " + arguments + " >stdout 2>stderr";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(folder + "/stdout"), slurp(folder + "/stderr")};
}

void hostboard(const Position &p, int board[8][8]) {
    memset(board, 0, sizeof(int) * 64);
    for (int b = 0; b < 32; b++) {
        const uint32_t bit = 1u << b;
        int &code = board[columnof(b)][rowof(b)];
        code = p.bm & bit   ? QUOR_BLACK_MAN
               : p.bk & bit ? QUOR_BLACK_KING
               : p.wm & bit ? QUOR_WHITE_MAN
               : p.wk & bit ? QUOR_WHITE_KING
                            : QUOR_EMPTY;
    }
}

bool readjournalfile(const std::string &path, BookBuild &build) {
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    std::string error;
    bookbuildinit(build, {0, 0, 0});
    const bool ok = readjournal(file, build, error);
    fclose(file);
    EXPECT_TRUE(ok) << error;
    return ok;
}

class BookRoundTrip : public ::testing::Test {
  protected:
    quortest::Sandbox sandbox;
    std::string dir = sandbox.root + "/home";
    void SetUp() override { installhashkeys(); }
};

TEST_F(BookRoundTrip, BuiltBookIsPlayedByTheEngine) {
    const std::string engine = " --engine '" + quortest::librarypath() + "'";
    const std::string settings = " --depth 3 --plies 2 --margin 8 --threads 2";
    const std::string journal = dir + "/engines/book.bin.journal";
    // The book's folder must exist: a mistyped one is not made.
    ToolRun nowhere = runtool(dir, "book build --output no/such/book.bin" + settings + engine);
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("does not exist"), std::string::npos) << nowhere.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/no"));

    // Stopped at its position limit the build is unfinished: it says so, in its exit status
    // too, and its journal keeps what was scored.
    ToolRun capped = runtool(dir, "book build --positions 2" + settings + engine);
    ASSERT_EQ(capped.status, 3) << capped.err;
    EXPECT_NE(capped.out.find("stopped at the limit of 2 scored positions"), std::string::npos) << capped.out;
    EXPECT_NE(capped.err.find("scored "), std::string::npos);
    BookBuild build;
    ASSERT_TRUE(readjournalfile(journal, build));
    ASSERT_EQ(build.scored, 2);

    // While another build holds the journal, a second one keeps out of it.
    {
        FILE *held = fopen(journal.c_str(), "a");
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(flock(fileno(held), LOCK_EX | LOCK_NB), 0);
        ToolRun second = runtool(dir, "book build --resume --depth 3" + engine);
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("another build is using"), std::string::npos) << second.err;
        fclose(held);
    }

    // Resumed without a limit it completes, and a complete build leaves no journal behind.
    ToolRun built = runtool(dir, "book build --resume --positions 0" + settings + engine);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("engines/book.bin: "), std::string::npos) << built.out;
    EXPECT_EQ(built.out.find("unfinished"), std::string::npos) << built.out;
    EXPECT_FALSE(std::filesystem::exists(journal));

    // A fresh engine whose working folder holds the book.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    quortest::HostEngine host(sandbox.root);
    ASSERT_TRUE(host.loaded());
    host.smalltable();
    EXPECT_EQ(host.command("get book"), "3");
    int played = 0;
    for (const BookNode &node : build.nodes) {
        if (!node.scored || node.ply > 1)
            continue;
        SCOPED_TRACE(node.ply);
        int board[8][8];
        hostboard(node.position, board);
        char reply[QUOR_REPLY_SIZE] = "";
        int stop = 0;
        // A long budget: a search instead of the book would show in the reply, not in time.
        host.getmove(board, node.position.side, 1.0, reply, &stop, QUOR_RESET_HISTORY);
        EXPECT_EQ(std::string(reply).rfind("book", 0), 0u) << reply;
        // The builder scored the first move's successor of every followed position, so the
        // engine shows the book line rather than the single stored move.
        if (!node.side_only) {
            EXPECT_EQ(std::string(reply).rfind("book  ", 0), 0u) << reply;
        }
        MoveList list;
        bookmoves(node.position, list);
        Position expected = node.position;
        makemove(expected, list.moves[bookbestmove(node)]);
        int after[8][8];
        hostboard(expected, after);
        EXPECT_EQ(memcmp(board, after, sizeof board), 0) << reply;
        played++;
    }
    EXPECT_GE(played, 2);
    ASSERT_EQ(chdir(previous), 0);

    // A second build over the finished book is refused rather than writing over it, and
    // there is nothing left to resume.
    EXPECT_EQ(runtool(dir, "book build --depth 3" + engine).status, 1);
    EXPECT_EQ(runtool(dir, "book build --resume --depth 3" + engine).status, 1);

    // show reports the stored move and the engine's own book line.
    ToolRun shown = runtool(dir, "book show start");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("reply: book"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("depth 3"), std::string::npos) << shown.out;
}

// Crafted books through getmove: the driver logs the lookup's outcome, plays the stored move
// only when its index is inside the position's move list, and searches otherwise.
TEST_F(BookRoundTrip, DriverPlaysOnlyAStoredMoveInsideTheMoveList) {
    const Position start = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};
    MoveList list;
    const int count = bookmoves(start, list);
    ASSERT_EQ(count, 7);
    struct Case {
        const char *name;
        int move;     // stored move index of the root
        int32_t side; // side bit of the root's entry
        const char *outcome;
        bool played; // the stored move is played without a search
    };
    const Case cases[] = {
        {"stored move", 2, BLACK, "\n...success\nbook  ", true},
        {"index beyond the list", count, BLACK, "\n...success\n", false},
        {"largest index", BOOK_MAX_MOVE_INDEX, BLACK, "\n...success\n", false},
        {"other side to move", 2, WHITE, "\n...not found\n", false},
    };
    uint32_t key, lock;
    hashkey(start, key, lock);
    char missing[64];
    snprintf(missing, sizeof missing, "%X %X not found in book\n", key, lock);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quortest::Sandbox box;
        const std::string folder = box.root + "/home";
        ASSERT_EQ(mkdir((folder + "/engines").c_str(), 0700), 0);
        // The root and its first move's successor, so the lookup shows its book line.
        std::vector<BookRecord> records(2);
        records[0] = {key, lock, bookinfo(c.move, 6, c.side, 9)};
        Position child = start;
        makemove(child, list.moves[0]);
        hashkey(child, records[1].key, records[1].lock);
        records[1].info = bookinfo(0, 1, child.side, 8);
        ASSERT_TRUE(writebookfile((folder + "/engines/book.bin").c_str(), placebook(records)));
        const std::string logs = box.makelogfolder();

        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::string reply_text;
        int board[8][8];
        {
            quortest::HostEngine host(box.root);
            ASSERT_TRUE(host.loaded());
            host.smalltable();
            hostboard(start, board);
            char reply[QUOR_REPLY_SIZE] = "";
            int stop = 0;
            host.getmove(board, BLACK, 0.05, reply, &stop, QUOR_RESET_HISTORY);
            reply_text = reply;
        }
        ASSERT_EQ(chdir(previous), 0);

        std::string log;
        for (const auto &file : std::filesystem::directory_iterator(logs))
            log += slurp(file.path().string());
        const size_t lookup = log.find("\nbook lookup");
        ASSERT_NE(lookup, std::string::npos) << log;
        const size_t outcome = log.find(c.outcome, lookup);
        ASSERT_NE(outcome, std::string::npos) << log;
        if (c.played) {
            EXPECT_EQ(reply_text.rfind("book  ", 0), 0u) << reply_text;
            Position expected = start;
            makemove(expected, list.moves[c.move]);
            int after[8][8];
            hostboard(expected, after);
            EXPECT_EQ(memcmp(board, after, sizeof board), 0) << reply_text;
        } else {
            // No book move: the driver says so in the log, then searches.
            EXPECT_EQ(log.find(missing, outcome), outcome + strlen(c.outcome)) << log;
            EXPECT_EQ(reply_text.rfind("depth ", 0), 0u) << reply_text;
        }
    }
}

} // namespace
} // namespace quor

#else

namespace quor {
namespace {

TEST(BookRoundTrip, BuiltBookIsPlayedByTheEngine) {
    GTEST_SKIP() << "drives the engine with dlopen and holds the journal with flock";
}

TEST(BookRoundTrip, DriverPlaysOnlyAStoredMoveInsideTheMoveList) {
    GTEST_SKIP() << "loads private copies of the engine library with dlopen, in an XDG home";
}

} // namespace
} // namespace quor

#endif
