// Loading engine libraries the way the tool does: a private copy per load, the four
// functions looked up, and the watchdog that stops an engine which ignores its time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <filesystem>

#include "engine_library.h"
#include "hostargs.h"
#include "pdn.h"
#include "toolrun.h"

using namespace quor;
using namespace quor::tools;

namespace {
const char *const ENGINE = quor::tools::testing::ENGINE.c_str();
const char *const FROZEN = QUOR_FROZEN_ENGINE;

std::string name(const EngineLibrary &engine) {
    char reply[ENGINE_REPLY_SIZE];
    EXPECT_TRUE(enginecommandtext(engine, "name", reply));
    return reply;
}
} // namespace

// Two loads of one file are two engines: calls to one leave the other's state alone.
TEST(EngineLibrary, EachLoadKeepsItsOwnState) {
    EngineLibrary first;
    EngineLibrary second;
    char error[ENGINE_ERROR_SIZE];
    ASSERT_TRUE(loadengine(FROZEN, first, error, sizeof error)) << error;
    ASSERT_TRUE(loadengine(FROZEN, second, error, sizeof error)) << error;
    EXPECT_NE(first.handle, second.handle);
    EXPECT_NE(first.getmove, second.getmove);
    static EngineMove move;
    enginegetmove(first, initialposition(), 0.01, 0, move);
    enginegetmove(first, initialposition(), 0.01, 0, move);
    EXPECT_STREQ(move.reply, "frozen call 2");
    EXPECT_FALSE(move.stopped);
    EXPECT_EQ(name(first), "Frozen 2");
    EXPECT_EQ(name(second), "Frozen 0");

    // The real engine loads twice as well and names itself.
    EngineLibrary quor_a;
    EngineLibrary quor_b;
    ASSERT_TRUE(loadengine(ENGINE, quor_a, error, sizeof error)) << error;
    ASSERT_TRUE(loadengine(ENGINE, quor_b, error, sizeof error)) << error;
    EXPECT_NE(quor_a.handle, quor_b.handle);
    EXPECT_EQ(enginename(quor_a).rfind("Quor", 0), 0u) << enginename(quor_a);
}

TEST(EngineLibrary, RefusesWhatIsNoEngine) {
    const std::string folder = quor::tools::testing::scratchfolder("quor-loader-test-");
    const std::string text = folder + "/text" + quor::tools::testing::LIBRARY_SUFFIX;
    std::ofstream(text) << "not a library";
    const struct {
        std::string path;
        const char *reason;
    } CASES[] = {
        {folder + "/missing" + quor::tools::testing::LIBRARY_SUFFIX, "cannot open"},
        {folder, "not a regular file"},
        {text, "cannot load"},
    };
    for (const auto &c : CASES) {
        EngineLibrary engine;
        char error[ENGINE_ERROR_SIZE];
        EXPECT_FALSE(loadengine(c.path.c_str(), engine, error, sizeof error)) << c.path;
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
        EXPECT_EQ(engine.handle, nullptr);
    }
    std::filesystem::remove_all(folder);
}

// The frozen engine waits for the stop flag on an empty board; the watchdog raises it after
// its grace time, for each of two calls running at once, and both calls come back. A call
// in between, on a board with pieces, returns at once and is not stopped.
TEST(EngineLibrary, WatchdogStopsEnginesThatIgnoreTheirTime) {
    EngineLibrary engines[2];
    char error[ENGINE_ERROR_SIZE];
    for (EngineLibrary &engine : engines)
        ASSERT_TRUE(loadengine(FROZEN, engine, error, sizeof error)) << error;
    static EngineMove moves[3];
    const quor::Position empty{0, 0, 0, 0, BLACK};
    const double start = nowseconds();
    std::thread other([&] { enginegetmove(engines[1], empty, 0.01, 0, moves[1]); });
    enginegetmove(engines[0], initialposition(), 0.01, 0, moves[2]);
    enginegetmove(engines[0], empty, 0.01, 0, moves[0]);
    other.join();
    const double spent = nowseconds() - start;
    EXPECT_TRUE(moves[0].stopped);
    EXPECT_TRUE(moves[1].stopped);
    EXPECT_FALSE(moves[2].stopped);
    EXPECT_GE(spent, WATCHDOG_GRACE);
    EXPECT_LT(spent, 2 * WATCHDOG_GRACE); // side by side, not one after the other
}
