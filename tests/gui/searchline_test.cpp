// The engine's lines as the page reads them.
#include <gtest/gtest.h>

#include "pdn.h"
#include "searchline.h"

namespace quor::tools {
namespace {

TEST(GuiSearchLine, FieldsAndTheVariationCheckedAgainstTheRules) {
    const Position start = initialposition();
    // The doubled and trailing blanks are part of the input: the parser has to cope with uneven
    // spacing between fields.
    const auto info = searchlinejson(
        start, "depth 11/23/14.2  time 0.52s  value>12  nodes 1234567  2345kN/s  db 0% cut 91.3% pv 11-15 23-19  8-11 ");
    EXPECT_EQ(info["depth"], 11);
    EXPECT_EQ(info["maxply"], 23);
    // The sign between "value" and the number carries the bound: in "value>12" the true score is
    // at least 12, so 12 is a lower bound.
    EXPECT_EQ(info["bound"], "lower");
    EXPECT_EQ(info["value"], 12);
    EXPECT_EQ(info["nodes"], 1234567u);
    EXPECT_EQ(info["knps"], 2345);
    // Three half-moves from the start position fill move 1 and open move 2, with the uneven blanks
    // reduced to single ones.
    EXPECT_EQ(info["pv"], "1. 11-15 23-19 2. 8-11");
    // Another kind of line (a book move, an interrupt) keeps its text alone.
    for (const char *line : {"book move: 11-15 v 3 d 20", "interrupt: best 11-15 value 4", ""}) {
        const auto other = searchlinejson(start, line);
        EXPECT_EQ(other["line"], line);
        EXPECT_FALSE(other.contains("depth")) << line;
    }
    // A search line is not a score line, so the result is null rather than an object without
    // scores.
    EXPECT_TRUE(scorelinejson(start, "depth 3/5/2.0  time 0.01s  value=0  nodes 9  0kN/s").is_null());
}

TEST(GuiSearchLine, ScoreLinesOfEveryMove) {
    const auto info = scorelinejson(initialposition(), "d15  11-15: 2   11-16:(-6)   9-14:(-6)  12-16:(-10)  ");
    ASSERT_FALSE(info.is_null());
    EXPECT_EQ(info["depth"], 15);
    // Parentheses mark a move as not searched, yet its number is still read: "11-16:(-6)" gives -6
    // with searched false. Array comparison is ordered, so the moves must keep the line's order.
    const nlohmann::json expected = {{{"move", "11-15"}, {"searched", true}, {"value", 2}},
                                     {{"move", "11-16"}, {"searched", false}, {"value", -6}},
                                     {{"move", "9-14"}, {"searched", false}, {"value", -6}},
                                     {{"move", "12-16"}, {"searched", false}, {"value", -10}}};
    EXPECT_EQ(info["scores"], expected);
}

} // namespace
} // namespace quor::tools
