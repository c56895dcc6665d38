// The builder and the engine together: quor book build scores positions through the real
// engine library and writes engines/book.bin; a fresh engine loads that file and plays its
// moves without searching.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "book/bookbuild.h"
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
    ToolRun built = runtool(dir, "book build --depth 3 --plies 2 --margin 8 --threads 2" + engine);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("engines/book.bin: "), std::string::npos) << built.out;
    EXPECT_NE(built.err.find("scored "), std::string::npos);

    BookBuild build;
    ASSERT_TRUE(readjournalfile(dir + "/engines/book.bin.journal", build));
    ASSERT_GE(build.scored, 3);
    ASSERT_TRUE(bookbuilddone(build));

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

    // A second build over the same file is refused; resuming with a larger ply limit grows it.
    EXPECT_EQ(runtool(dir, "book build --depth 3" + engine).status, 1);
    ToolRun resumed = runtool(dir, "book build --resume --depth 3 --plies 3 --margin 8 --positions " +
                                       std::to_string(build.scored + 4) + engine);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    BookBuild grown;
    ASSERT_TRUE(readjournalfile(dir + "/engines/book.bin.journal", grown));
    EXPECT_EQ(grown.scored, build.scored + 4);

    // While another build holds the journal, a second one keeps out of it.
    {
        FILE *held = fopen((dir + "/engines/book.bin.journal").c_str(), "a");
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(flock(fileno(held), LOCK_EX | LOCK_NB), 0);
        ToolRun second = runtool(dir, "book build --resume --depth 3" + engine);
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("another build is using"), std::string::npos) << second.err;
        fclose(held);
    }

    // show reports the stored move and the engine's own book line.
    ToolRun shown = runtool(dir, "book show start");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("reply: book"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("depth 3"), std::string::npos) << shown.out;
}

TEST_F(BookRoundTrip, UsageErrors) {
    for (const char *arguments : {"book", "book build --depth 0", "book build --time 1 --depth 3",
                                  "book show", "book build --plies", "book frobnicate"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(runtool(dir, arguments).status, 2);
    }
    EXPECT_EQ(runtool(dir, "book build --resume").status, 1); // nothing to resume
    EXPECT_EQ(runtool(dir, "book show start").status, 1);     // no book
}

} // namespace
} // namespace quor
