// Growing a book: which positions get scored, the position limit, and resuming from the
// journal.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "book/bookbuild.h"
#include "book_test_util.h"
#include "hash/hashkeys.h"

namespace quor {
namespace {

constexpr Position START = {0x00000FFFu, 0, 0xFFF00000u, 0, BLACK};

// A stand-in for the engine's scorer: move i is worth 10 * i less than move 0, so a margin
// of 10 follows exactly the first two moves of every position.
int fakescore(const Position &p, int32_t *values) {
    MoveList list;
    int count = bookmoves(p, list);
    for (int i = 0; i < count; i++)
        values[i] = -10 * i + static_cast<int32_t>(p.bm % 7);
    return count;
}

// Another: the best move depends on the position, and the first generated move is often
// far below it.
int rotatedscore(const Position &p, int32_t *values) {
    MoveList list;
    int count = bookmoves(p, list);
    for (int i = 0; i < count; i++)
        values[i] = -10 * static_cast<int32_t>((i + p.bm + p.wm / 4096) % static_cast<uint32_t>(count));
    return count;
}

constexpr int FAKE_DEPTH = 5;

// Scores until the build hands out nothing more; journals as it goes when file is given.
int run(BookBuild &build, FILE *journal = nullptr, int (*scorer)(const Position &, int32_t *) = fakescore) {
    int scored = 0;
    for (int32_t n; (n = booknextnode(build)) >= 0;) {
        int32_t values[MAXMOVES];
        int count = scorer(build.nodes[n].position, values);
        EXPECT_TRUE(bookscored(build, n, count, values, FAKE_DEPTH));
        if (journal != nullptr) {
            EXPECT_TRUE(journalscored(journal, build.nodes[n]));
        }
        scored++;
    }
    return scored;
}

using PositionId = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int32_t>;
std::map<PositionId, std::pair<int32_t, int32_t>> scoredset(const BookBuild &build) {
    std::map<PositionId, std::pair<int32_t, int32_t>> set;
    for (const BookNode &node : build.nodes)
        if (node.scored)
            set[{node.position.bm, node.position.bk, node.position.wm, node.position.wk,
                 node.position.side}] = {node.ply, node.values[0]};
    return set;
}

class BookBuildTest : public ::testing::Test {
  protected:
    void SetUp() override { installhashkeys(); }
};

// Two moves followed from every position for two plies: 1 + 2 + 4 positions, the last ones
// scored but not expanded; every scored position's followed moves are in the build.
TEST_F(BookBuildTest, FollowsMovesWithinTheMarginToThePlyLimit) {
    BookBuild build;
    bookbuildinit(build, {2, 10, 0});
    ASSERT_TRUE(bookaddroot(build, START));
    EXPECT_EQ(run(build), 7);
    EXPECT_TRUE(bookbuilddone(build));
    for (const BookNode &node : build.nodes) {
        ASSERT_TRUE(node.scored);
        EXPECT_LE(node.ply, 2);
        EXPECT_EQ(node.depth, FAKE_DEPTH);
        MoveList list;
        ASSERT_EQ(node.count, bookmoves(node.position, list));
        for (int i = 0; i < node.count && node.ply < 2; i++) {
            Position next = node.position;
            makemove(next, list.moves[i]);
            EXPECT_EQ(build.index.count(next), i < 2 ? 1u : 0u);
        }
    }
    // A wider margin follows more moves; margin 0 only the best.
    BookBuild wide;
    bookbuildinit(wide, {1, 25, 0});
    bookaddroot(wide, START);
    EXPECT_EQ(run(wide), 1 + 3);
    BookBuild narrow;
    bookbuildinit(narrow, {3, 0, 0});
    bookaddroot(narrow, START);
    EXPECT_EQ(run(narrow), 4);
}

// The first generated move's successor is scored even when it is far below the best, so the
// engine can show and choose among book moves, but nothing after it is followed.
TEST_F(BookBuildTest, FirstMoveIsScoredButNotFollowed) {
    auto worstfirst = [](const Position &p, int32_t *values) {
        MoveList list;
        int count = bookmoves(p, list);
        for (int i = 0; i < count; i++)
            values[i] = 10 * i;
        return count;
    };
    BookBuild build;
    bookbuildinit(build, {2, 0, 0});
    bookaddroot(build, START);
    EXPECT_EQ(run(build, nullptr, worstfirst), 1 + 2 + 2);
    MoveList list;
    const int count = bookmoves(START, list);
    Position first = START, best = START;
    makemove(first, list.moves[0]);
    makemove(best, list.moves[count - 1]);
    ASSERT_EQ(build.index.count(first), 1u);
    EXPECT_TRUE(build.nodes[build.index[first]].side_only);
    EXPECT_FALSE(build.nodes[build.index[best]].side_only);
    // Nothing below the side position.
    for (const BookNode &node : build.nodes)
        EXPECT_TRUE(node.ply < 2 || node.position.bm == best.bm) << node.ply;
    // Made a root, it is followed after all.
    bookaddroot(build, first);
    EXPECT_EQ(run(build, nullptr, worstfirst), 2 + 2);
}

TEST_F(BookBuildTest, RecordsNameTheBestMoveForTheSideToMove) {
    BookBuild build;
    bookbuildinit(build, {1, 10, 0});
    bookaddroot(build, START);
    int32_t n = booknextnode(build);
    int32_t values[MAXMOVES];
    int count = fakescore(START, values);
    values[3] = 2500; // beyond the field: kept at its largest value
    ASSERT_TRUE(bookscored(build, n, count, values, 600));
    run(build);
    std::vector<BookRecord> records = bookrecords(build);
    ASSERT_EQ(records.size(), build.nodes.size());
    // In the order of their keys, whatever the order of scoring.
    for (size_t i = 1; i < records.size(); i++)
        EXPECT_LE(records[i - 1].key, records[i].key);
    const auto recordof = [&](const Position &p) {
        uint32_t key, lock;
        hashkey(p, key, lock);
        for (const BookRecord &r : records)
            if (r.key == key && r.lock == lock)
                return r;
        ADD_FAILURE() << "no record";
        return BookRecord{};
    };
    EXPECT_EQ(recordof(START).info, bookinfo(3, BOOK_MAX_VALUE, BLACK, BOOK_MAX_DEPTH));
    const BookRecord reply = recordof(build.nodes[1].position);
    EXPECT_EQ(bookside(reply.info), WHITE);
    EXPECT_EQ(bookmove(reply.info), 0);
    EXPECT_EQ(bookdepth(reply.info), FAKE_DEPTH);
}

TEST_F(BookBuildTest, PositionLimitAndAScorerThatDisagrees) {
    BookBuild build;
    bookbuildinit(build, {4, 10, 3});
    bookaddroot(build, START);
    int32_t n = booknextnode(build);
    int32_t values[MAXMOVES];
    int count = fakescore(START, values);
    EXPECT_FALSE(bookscored(build, n, count + 1, values, 1));
    EXPECT_EQ(booknextnode(build), n); // back in front of the queue
    bookunscored(build, n);
    EXPECT_EQ(run(build), 3);
    EXPECT_EQ(build.scored, 3);
    EXPECT_FALSE(build.queue.empty());
    EXPECT_EQ(booknextnode(build), -1);
}

TEST_F(BookBuildTest, BadRootsAreRefused) {
    BookBuild build;
    bookbuildinit(build, {2, 10, 0});
    EXPECT_FALSE(bookaddroot(build, {1, 1, 0, 0, BLACK}));               // two pieces on a square
    EXPECT_FALSE(bookaddroot(build, {1, 0, 0x100, 0, 0}));               // no side
    EXPECT_FALSE(bookaddroot(build, {0x80000000u, 0, 0x100, 0, WHITE})); // man on its crowning row
    EXPECT_FALSE(bookaddroot(build, {0x1FFF, 0, 0x100000, 0, WHITE}));   // 13 black pieces
    EXPECT_TRUE(build.nodes.empty());
}

// A build stopped by its limit and resumed from its journal ends with the same positions
// and values as one that ran through; resuming with a larger ply limit grows the leaves.
TEST_F(BookBuildTest, ResumeFromTheJournal) {
    BookBuild whole;
    bookbuildinit(whole, {3, 10, 0});
    bookaddroot(whole, START);
    run(whole, nullptr, rotatedscore);

    FILE *journal = tmpfile();
    ASSERT_NE(journal, nullptr);
    BookBuild first;
    bookbuildinit(first, {3, 10, 6});
    ASSERT_TRUE(journalheader(journal));
    bookaddroot(first, START);
    ASSERT_TRUE(journalroot(journal, START));
    EXPECT_EQ(run(first, journal, rotatedscore), 6);

    rewind(journal);
    BookBuild resumed;
    bookbuildinit(resumed, {3, 10, 0});
    std::string error;
    ASSERT_TRUE(readjournal(journal, resumed, error)) << error;
    EXPECT_EQ(resumed.scored, 6);
    EXPECT_EQ(run(resumed, journal, rotatedscore), static_cast<int>(whole.nodes.size()) - 6);
    EXPECT_EQ(scoredset(resumed), scoredset(whole));
    int side_positions = 0;
    for (const BookNode &node : whole.nodes)
        side_positions += node.side_only;
    EXPECT_GT(side_positions, 0); // the journal must also bring back which ones are not followed

    rewind(journal);
    BookBuild deeper;
    bookbuildinit(deeper, {4, 10, 0});
    ASSERT_TRUE(readjournal(journal, deeper, error)) << error;
    EXPECT_GT(run(deeper, nullptr, rotatedscore), 0);
    BookBuild whole4;
    bookbuildinit(whole4, {4, 10, 0});
    bookaddroot(whole4, START);
    run(whole4, nullptr, rotatedscore);
    EXPECT_EQ(scoredset(deeper), scoredset(whole4));
    fclose(journal);
}

TEST_F(BookBuildTest, MalformedJournalsAreRefused) {
    const std::string header = "quor book journal 1\n";
    const std::string root = "root 00000fff 00000000 fff00000 00000000 2\n";
    struct Case {
        const char *name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"no header", root, false},
        {"header only", header, true},
        {"unfinished last line", header + root + "scored 00000fff 0000", true},
        {"unknown record", header + "rooted 00000fff 00000000 fff00000 00000000 2\n", false},
        {"overlapping pieces", header + "root 00000fff 00000001 fff00000 00000000 2\n", false},
        {"bad side", header + "root 00000fff 00000000 fff00000 00000000 3\n", false},
        {"not hexadecimal", header + "root 00000fffz 0 fff00000 0 2\n", false},
        {"wrong move count", header + "scored 00000fff 00000000 fff00000 00000000 2 0 3 6 1 2 3 4 5 6\n",
         false},
        {"too many values", header + "scored 00000fff 00000000 fff00000 00000000 2 0 3 65\n", false},
        {"negative count", header + "scored 00000fff 00000000 fff00000 00000000 2 0 3 -1\n", false},
        {"missing values", header + "scored 00000fff 00000000 fff00000 00000000 2 0 3 7 1 2 3\n", false},
        {"negative depth", header + "scored 00000fff 00000000 fff00000 00000000 2 0 -3 7 1 2 3 4 5 6 7\n",
         false},
        {"line too long", header + "root " + std::string(2000, '0') + "\n", false},
        {"scored", header + root + "scored 00000fff 00000000 fff00000 00000000 2 0 3 7 1 2 3 4 5 6 7\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        fwrite(c.text.data(), 1, c.text.size(), file);
        rewind(file);
        BookBuild build;
        bookbuildinit(build, {2, 10, 0});
        std::string error;
        EXPECT_EQ(readjournal(file, build, error), c.ok) << error;
        EXPECT_EQ(error.empty(), c.ok);
        fclose(file);
    }
}

} // namespace
} // namespace quor
