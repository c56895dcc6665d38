// The 6-piece set: the files the generator has always written, and the full check of the 5- and
// 6-piece sets. It takes minutes on every core, so it has its own label and runs only when
// asked for: ctest -L sixpiece.
#include <gtest/gtest.h>

#include <string>

#include "db/dbfixture.h"
#include "db/fullblock.h"
#include "dbgen/dbgen.h"
#include "dbgen/fingerprint.h"
#include "longdb/dbsets.h"

namespace quor {
namespace {

using dbsets::buildsets;
using dbsets::setcomplete;
using dbsets::setfolder;

TEST(SixPiece, SetVerifies) {
    if (!setcomplete(6))
        buildsets(6);
    DbVerifyReport report;
    char error[256];
    quortest::expectknownfiles(setfolder(), 2, 6);
    ASSERT_TRUE(dbverify(setfolder().c_str(), 5, 6, 0, nullptr, report, error, sizeof error)) << error;
    EXPECT_EQ(report.database_pieces, 6);
    EXPECT_GT(report.positions, 800000000u);
    EXPECT_EQ(report.disagreements, 0u);
    EXPECT_EQ(report.uncovered, 0u);
}

// A sample of the six-piece positions (every 97th index of every block-coded slice) looked up
// through the engine's cache against its block decoded whole, from the preloaded blocks and again
// after emptying the cache.
TEST(SixPiece, SampledLookupsAgreeWithWholeBlocksColdAndWarm) {
    if (!setcomplete(6))
        buildsets(6);
    ASSERT_EQ(quortest::startdatabases(setfolder()), 6);
    ASSERT_NE(database_state.restarts, nullptr);
    constexpr uint32_t SAMPLE_STRIDE = 97;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            dbdropcache();
        const quortest::LookupCheck check =
            quortest::checklookups(6, 6, SAMPLE_STRIDE, static_cast<uint32_t>(pass));
        EXPECT_GT(check.compared, 5000000u) << "pass " << pass;
        EXPECT_EQ(check.mismatches, 0u) << "pass " << pass;
    }
}

} // namespace
} // namespace quor
