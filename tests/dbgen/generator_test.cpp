// The generator: the files it has always written, a stopped build taken up again, the job
// graph run job by job, the memory check, and the exits it solves a material from held against
// the move generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "board/movegen.h"
#include "db/dbfixture.h"
#include "dbgen/build.h"
#include "dbgen/dbgen.h"
#include "dbgen/fingerprint.h"
#include "dbgen/materials.h"

namespace quor {
namespace {

using quortest::ScratchFolder;
namespace fs = std::filesystem;

constexpr int SET = 4; // the set of the test fixture: 2 to 4 pieces

std::vector<unsigned char> readbytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File by file: a recursive copy into a folder that already exists is refused by some
// standard libraries (mingw's among them).
void copyset(const std::string &from, const std::string &to) {
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

void expectsamefiles(const std::string &a, const std::string &b, int last) {
    for (int n = DBGEN_FIRST_PIECES; n <= last; n++)
        for (const char *ext : {".idx", ".cpr"}) {
            const std::string name = "db" + std::to_string(n) + ext;
            EXPECT_EQ(readbytes(a + "/" + name), readbytes(b + "/" + name)) << name;
        }
}

TEST(Generator, WritesTheFilesItAlwaysHas) {
    quortest::expectknownfiles(quortest::generatedset(), DBGEN_FIRST_PIECES, SET);
}

// A build stopped part of the way into the four-piece set (some materials done, the files not
// yet written, a temporary file left behind) and taken up again writes the same bytes; so
// does solving one piece count again.
TEST(Generator, ResumedAndRebuiltSetsAreByteIdentical) {
    const std::string &full = quortest::generatedset();
    struct Case {
        const char *what;
        int rebuild;
        int removed; // four-piece results files removed, as if never finished
        int built[SET + 1];
    };
    const Case cases[] = {
        {"stopped among the four-piece materials", 0, 5, {0, 0, 2, 2, 1}},
        {"three pieces rebuilt", 3, 0, {0, 0, 2, 1, 2}},
    };
    for (const Case &c : cases) {
        ScratchFolder copy;
        copyset(full, copy.path);
        std::vector<fs::path> four;
        for (const MaterialCount &m : dbgen::materials(4, 3))
            four.push_back(dbgen::resultspath(copy.path + "/" + DBGEN_WORK_FOLDER, m));
        for (int i = 0; i < c.removed; i++)
            fs::remove(four[four.size() - 1 - static_cast<size_t>(i)]);
        if (c.removed > 0) {
            fs::remove(copy.file("db4.idx"));
            fs::remove(copy.file("db4.cpr"));
            copy.write("db4.cpr.part123", "left by a build that was stopped");
        }
        DbGenOptions options{copy.path.c_str(), SET, c.rebuild, 2, nullptr};
        DbGenReport report[DBGEN_LAST_PIECES + 1];
        char error[256];
        ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << c.what << ": " << error;
        for (int n = DBGEN_FIRST_PIECES; n <= SET; n++)
            EXPECT_EQ(report[n].built, c.built[n]) << c.what << ", " << n << " pieces";
        if (c.removed > 0) {
            EXPECT_EQ(report[4].solved, c.removed) << c.what;
        }
        expectsamefiles(full, copy.path, SET);
        EXPECT_EQ(report[4].positions, report[4].wins + report[4].draws + report[4].losses);
    }
}

// The graph's jobs, run one at a time in its order as separate nodes would, build the same
// files as the local driver; every job comes after the jobs it reads from.
// A build killed while writing a set leaves its temporary files. The next build of that set
// removes them, by their exact names only, and keeps one that a build still running holds.
TEST(Generator, RemovesTheTemporaryFilesOfAKilledBuild) {
    ScratchFolder folder;
    const std::vector<std::string> stale = {"db3.idx.part123", "db3.cpr.part123", "db2.cpr.part9"};
    const std::vector<std::string> kept = {"db3.idx.part",   "db3.idx.part12a",   "db3.idx.partial",
                                           "xdb3.idx.part1", "db3.idx.part1.bak", "db4.idx.part5",
                                           "notes.part7"};
    for (const std::vector<std::string> *names : {&stale, &kept})
        for (const std::string &name : *names)
            folder.write(name, "left behind");
    const std::string writing = folder.file("db3.cpr.part456");
    FILE *held = fopen(writing.c_str(), "wb");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(holdfile(held, writing.c_str()));

    DbGenOptions options{folder.path.c_str(), 3, 0, 2, nullptr};
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    char error[256];
    ASSERT_TRUE(dbgenerate(options, report, error, sizeof error)) << error;
    fclose(held);
    for (const std::string &name : stale)
        EXPECT_FALSE(fs::exists(folder.file(name))) << name;
    for (const std::string &name : kept)
        EXPECT_TRUE(fs::exists(folder.file(name))) << name;
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(folder.file("db3.idx")) && fs::exists(folder.file("db3.cpr")));
}

TEST(Generator, JobGraphRunJobByJobBuildsTheSameFiles) {
    ScratchFolder folder;
    DbGenOptions options{folder.path.c_str(), SET, 0, 2, nullptr};
    std::vector<DbJob> jobs;
    std::string failure;
    ASSERT_TRUE(dbplan(options, jobs, failure)) << failure;
    std::set<std::string> written;
    for (size_t i = 0; i < jobs.size(); i++) {
        const DbJob &j = jobs[i];
        for (int a : j.after) {
            EXPECT_LT(a, static_cast<int>(i)) << j.name;
            EXPECT_LT(jobs[a].level, j.level) << j.name;
        }
        for (const std::string &r : j.reads)
            EXPECT_TRUE(written.count(r)) << j.name << " reads " << r << " before it is written";
        written.insert(j.writes.begin(), j.writes.end());
        char error[256];
        ASSERT_TRUE(dbrunjob(options, j.name, error, sizeof error)) << j.name << ": " << error;
    }
    EXPECT_EQ(jobs.back().name, "write:db4");
    expectsamefiles(quortest::generatedset(), folder.path, SET);
    const std::string text = dbplantext(options, jobs);
    EXPECT_NE(text.find("solve:0101\t-\t"), std::string::npos) << text.substr(0, 400);
    char error[256];
    EXPECT_FALSE(dbrunjob(options, "solve:4040", error, sizeof error));
    EXPECT_NE(std::string(error).find("no job"), std::string::npos) << error;
}

TEST(Generator, RefusesBeforeStartingWhenMemoryIsShort) {
    ScratchFolder folder;
    DbGenOptions options{folder.path.c_str(), SET, 0, 1, nullptr};
    options.memory_limit = 1000;
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    DbGenSummary summary{};
    char error[256];
    ASSERT_FALSE(dbgenerate(options, report, error, sizeof error, &summary));
    EXPECT_NE(std::string(error).find("needs about"), std::string::npos) << error;
    EXPECT_GT(summary.peak_bytes, 1000u);
    EXPECT_TRUE(fs::is_empty(folder.path));
}

// However much memory it is allowed, a 32-bit build refuses a set whose arrays exceed its
// address space, before it writes anything, rather than truncating their sizes.
TEST(Generator, RefusesWhatTheAddressSpaceCannotHold) {
    if (sizeof(void *) >= sizeof(uint64_t))
        GTEST_SKIP() << "a 64-bit process can address every set";
    ScratchFolder folder;
    DbGenOptions options{folder.path.c_str(), 8, 0, 1, nullptr};
    options.eight = MaterialCount{0, 4, 0, 4};
    options.memory_limit = UINT64_MAX;
    DbGenReport report[DBGEN_LAST_PIECES + 1];
    DbGenSummary summary{};
    char error[256];
    ASSERT_FALSE(dbgenerate(options, report, error, sizeof error, &summary));
    EXPECT_NE(std::string(error).find("this process can address"), std::string::npos) << error;
    EXPECT_GT(summary.peak_bytes, uint64_t{UINT32_MAX});
    EXPECT_TRUE(fs::is_empty(folder.path));
    ASSERT_FALSE(dbrunjob(options, "solve:0404", error, sizeof error));
    EXPECT_NE(std::string(error).find("this process can address"), std::string::npos) << error;
}

TEST(Generator, EightPiecesNeedAFourAgainstFourMaterial) {
    ScratchFolder folder;
    for (const MaterialCount &m : {MaterialCount{0, 0, 0, 0}, MaterialCount{1, 3, 0, 4}, MaterialCount{0, 4, 0, 3}}) {
        DbGenOptions options{folder.path.c_str(), 8, 0, 1, nullptr};
        options.eight = m;
        std::vector<DbJob> jobs;
        std::string failure;
        EXPECT_FALSE(dbplan(options, jobs, failure)) << dbgen::materialname(m);
        EXPECT_NE(failure.find("four-against-four"), std::string::npos) << failure;
    }
    // The file of four kings against four kings needs only the kings' materials below it.
    DbGenOptions options{folder.path.c_str(), 8, 0, 1, nullptr};
    options.eight = {0, 4, 0, 4};
    std::vector<DbJob> jobs;
    std::string failure;
    ASSERT_TRUE(dbplan(options, jobs, failure)) << failure;
    EXPECT_EQ(jobs.back().name, "write:db8_0404");
    for (const DbJob &j : jobs)
        EXPECT_TRUE((j.name.rfind("solve:0", 0) == 0 && j.name[8] == '0') || j.name == "write:db8_0404") << j.name;
}

// Every move from sampled positions of every material up to eight pieces leads to the
// material itself, to a side without pieces, or to one of the exits the material is solved
// from.
TEST(Generator, ExitsHoldEveryMaterialAMoveReaches) {
    std::mt19937 random(7);
    constexpr int SAMPLES = 300;
    for (int pieces = 2; pieces <= 8; pieces++)
        for (const MaterialCount &c : dbgen::materials(pieces, 4)) {
            std::set<int> allowed{dbgen::materialid(c)};
            for (const MaterialCount &e : dbgen::exits(c))
                allowed.insert(dbgen::materialid(e));
            const dbgen::MaterialLayout t = dbgen::layout(c);
            for (int s = 0; s < SAMPLES; s++) {
                const dbgen::Segment &seg = t.segments[random() % t.segments.size()];
                Position p;
                if (!dbposition(seg.key, static_cast<uint32_t>(random() % seg.size), p))
                    continue;
                MoveList list;
                const int n = legalmoves(p, list);
                for (int m = 0; m < n; m++) {
                    Position r = p;
                    makemove(r, list.moves[m]);
                    const MaterialCount after = countmaterial(r);
                    if (after.bm + after.bk == 0 || after.wm + after.wk == 0)
                        continue;
                    EXPECT_TRUE(allowed.count(dbgen::materialid(dbgen::canonicalmaterial(after))))
                        << dbgen::materialname(c) << " -> " << dbgen::materialname(after);
                }
            }
        }
}

} // namespace
} // namespace quor
