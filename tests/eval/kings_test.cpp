// The king terms: corner patterns, mobility, centre, the side that alone has free kings, the
// king-man rules and the compensation of endings without kings.
#include <gtest/gtest.h>

#include "eval/evaltables.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

class KingTermsTest : public ::testing::Test {
  protected:
    void SetUp() override { initeval(); }
};

struct KingRun {
    EvalTerms terms;
    FreeKings after;
};

// positional with the free kings given, rather than those selftrap leaves.
KingRun runpositional(const Position &p, FreeKings free) {
    KingRun run = {{}, free};
    int32_t halve = 0;
    positional(run.terms, p, countmaterial(p), run.after, halve);
    return run;
}

FreeKings allfree(const Position &p) {
    return {popcount(p.bk), popcount(p.wk), p.bk, p.wk};
}
FreeKings nonefree() {
    return {0, 0, 0, 0};
}

struct CornerCase {
    const char *name;
    Pieces pieces;
    uint32_t caught_white; // kings the pattern catches
    uint32_t caught_black;
    int white_drop; // how far the white count falls (pattern 2 clears two squares for one king)
    int value;
};

// A corner pattern catches a free king: it leaves the free set and is worth the pattern's
// value. Run once with every king free and once with the caught king already taken out:
// the King terms then differ by exactly the pattern's value (the king's mobility is not
// counted in either run) and the free sets end up the same.
void checkcorner(const CornerCase &c, bool mirror) {
    Position p = makeposition(c.pieces);
    uint32_t caught_white = c.caught_white;
    uint32_t caught_black = c.caught_black;
    int value = c.value;
    if (mirror) {
        p = mirrored(p);
        caught_white = reverse32(c.caught_black);
        caught_black = reverse32(c.caught_white);
        value = -value;
    }
    const char *label = mirror ? " (mirrored)" : "";
    const int white_drop = mirror ? popcount(c.caught_black) : c.white_drop;
    const int black_drop = mirror ? c.white_drop : popcount(c.caught_black);
    const FreeKings all = allfree(p);
    const KingRun fires = runpositional(p, all);
    EXPECT_EQ(fires.after.white_kings, p.wk & ~caught_white) << c.name << label;
    EXPECT_EQ(fires.after.black_kings, p.bk & ~caught_black) << c.name << label;
    EXPECT_EQ(fires.after.white_count, all.white_count - white_drop) << c.name << label;
    EXPECT_EQ(fires.after.black_count, all.black_count - black_drop) << c.name << label;
    const FreeKings already = {all.black_count - black_drop, all.white_count - white_drop,
                               p.bk & ~caught_black, p.wk & ~caught_white};
    const KingRun taken = runpositional(p, already);
    EXPECT_EQ(fires.terms.king - taken.terms.king, value) << c.name << label;
}

TEST_F(KingTermsTest, CornerPatternsCatchKings) {
    const CornerCase cases[] = {
        {"1: white king on 0 behind 1", {{1}, {}, {}, {0}}, bits({0}), 0, 1, 55},
        {"1 with 8 taken", {{1}, {}, {8}, {0}}, 0, 0, 0, 0},
        {"2: white king on 4", {{1, 5}, {}, {8}, {4}}, bits({4}), 0, 1, 14},
        {"2: kings on 0 and 4 count once", {{1, 5}, {}, {8}, {0, 4}}, bits({0, 4}), 0, 1, 14},
        {"2 with 12 taken", {{1, 5}, {}, {8, 12}, {4}}, 0, 0, 0, 0},
        {"3: black king on 29", {{}, {29}, {28, 30}, {}}, 0, bits({29}), 0, 0},
        {"3 with 21 taken", {{}, {29}, {21, 28, 30}, {}}, 0, 0, 0, 0},
        {"4: black king on 30 between 29 and 31", {{}, {30}, {29, 31}, {}}, 0, bits({30}), 0, 0},
        {"4: black king on 30 behind 23 and 27", {{}, {30}, {23, 27}, {}}, 0, bits({30}), 0, 0},
        {"4 with 22 taken", {{}, {30}, {22, 29, 31}, {}}, 0, 0, 0, 0},
        {"5: white king on 2", {{1, 3}, {}, {}, {2}}, bits({2}), 0, 1, 0},
        {"5 with 10 taken", {{1, 3}, {}, {10}, {2}}, 0, 0, 0, 0},
        {"6: white king on 1 between 0 and 2", {{0, 2}, {}, {}, {1}}, bits({1}), 0, 1, 0},
        {"6: white king on 1 behind 4 and 8", {{4, 8}, {}, {}, {1}}, bits({1}), 0, 1, 0},
        {"6 with 9 taken", {{0, 2, 9}, {}, {}, {1}}, 0, 0, 0, 0},
        {"7: black king on 28", {{}, {28}, {24, 29}, {}}, 0, bits({28}), 0, -15},
        {"7 with 30 for 29", {{}, {28}, {24, 30}, {}}, 0, 0, 0, 0},
        {"8: king on 0 caught by the king on 9", {{1}, {9}, {8, 16}, {0}}, bits({0}), 0, 1, 100},
        {"8 without the man on 16", {{1}, {9}, {8}, {0}}, 0, 0, 0, 0},
        {"8: the only white king, watched from 13", {{1}, {13}, {8}, {9}}, bits({9}), 0, 1, 25},
        {"8: not from 14", {{1}, {14}, {8}, {9}}, 0, 0, 0, 0},
        {"8: not with a second white king", {{1}, {13}, {8}, {9, 31}}, 0, 0, 0, 0},
        {"10: the only white king, on 7", {{2}, {14}, {}, {7}}, bits({7}), 0, 1, 76},
        {"10 with a white man on 15", {{2}, {14}, {15}, {7}}, 0, 0, 0, 0},
        // A black man on 7 turns 10 off, and the king on 3 is caught by 7 instead.
        {"10 with a black man on 7", {{2, 7}, {14}, {}, {3}}, bits({3}), 0, 1, 15},
    };
    for (const CornerCase &c : cases) {
        checkcorner(c, false);
        checkcorner(c, true);
    }
}

// The patterns for a side without kings catch nothing. With no king free, the King term is
// placement and corner values alone, so positions with the same kings differ by the value.
TEST_F(KingTermsTest, CornerPatternsWithoutEnemyKings) {
    const struct {
        const char *name;
        Pieces fires;
        Pieces misses;
        int value;
    } cases[] = {
        {"8: white man on 4, black king on 12", {{1}, {12}, {4, 8}, {}}, {{1}, {12}, {5, 8}, {}}, 25},
        {"10: white man on 7, black king on 14", {{2}, {14}, {7}, {}}, {{2}, {14}, {7, 15}, {}}, 76},
    };
    for (const auto &c : cases) {
        const Position fires = makeposition(c.fires);
        const Position misses = makeposition(c.misses);
        EXPECT_EQ(runpositional(fires, nonefree()).terms.king - runpositional(misses, nonefree()).terms.king,
                  c.value)
            << c.name;
        EXPECT_EQ(runpositional(mirrored(fires), nonefree()).terms.king -
                      runpositional(mirrored(misses), nonefree()).terms.king,
                  -c.value)
            << c.name << " (mirrored)";
    }
}

// Full King terms, worked by hand.
TEST_F(KingTermsTest, PlacementMobilityCentreAndLoneFreeKings) {
    const struct {
        const char *name;
        Pieces pieces;
        bool black_free;
        int king;
    } cases[] = {
        // Placement -20 + 20. The king on 0 reaches 0, 1, 4, 5, 8, 9, 12, 13 (8 squares: +4).
        // Only Black has a free king and White no runaway: guard 0 + 14, and 15 for a king
        // off White's corner squares.
        {"open corner", {{}, {0}, {}, {31}}, true, 33},
        // The white man on 9 could jump a king on 4 into 0: 4 is dangerous, the region is the
        // king's square alone (-13). The man on 9 is a runaway, so no bonus for lone kings.
        {"shut corner", {{}, {0}, {9}, {31}}, true, -13},
        // No free kings: placement 34 + 20, and the centre bonus with equal (zero) counts.
        {"centre", {{}, {13}, {}, {31}}, false, 59},
        {"both in the centre", {{}, {13}, {}, {22}}, false, -1},
    };
    for (const auto &c : cases) {
        const Position p = makeposition(c.pieces);
        const FreeKings free = c.black_free ? FreeKings{1, 0, p.bk, 0} : nonefree();
        EXPECT_EQ(runpositional(p, free).terms.king, c.king) << c.name;
        const Position m = mirrored(p);
        const FreeKings mfree = c.black_free ? FreeKings{0, 1, 0, m.wk} : nonefree();
        EXPECT_EQ(runpositional(m, mfree).terms.king, -c.king) << c.name << " (mirrored)";
    }
}

TEST_F(KingTermsTest, KingManRules) {
    const struct {
        const char *name;
        Pieces pieces;
        int king_man;
    } cases[] = {
        // Formation 71; the king on 26 is also a rear king behind 22 and 19 (+30); the loose
        // man on 22 is next to it (+12) and the one on 27 two steps away (+8).
        {"formation of four men", {{15}, {26}, {19, 22, 23, 27}, {}}, 121},
        {"formation without the man on 15", {{}, {26}, {19, 22, 23, 27}, {}}, 50},
        // Rear king 18 behind 13 and 9 (+30); 13 next to it, 9 two steps away.
        {"rear king", {{}, {18}, {9, 13}, {}}, 50},
        {"rear king behind 13 and 10", {{}, {17}, {10, 13}, {}}, 50},
        // The farther man on 8 is on column 0: no rear king, only the loose man on 12.
        {"no rear king against the side", {{}, {17}, {8, 12}, {}}, 12},
        // On the rim: 30 - 7.
        {"rear king on the rim", {{}, {24}, {17, 20}, {}}, 43},
        // Black king on 9 watches 8 (4 and 0 free) and 16 (12 free): w36.
        {"king watching two edge men", {{}, {9}, {8, 16}, {}}, 36},
        {"one watch blocked by an own man", {{12}, {9}, {8, 16}, {}}, 4},
        {"no watch with fewer free kings", {{}, {9}, {8, 16}, {30, 31}}, 0},
        // A white man on column 0 counts as a free square: 17 watches 16 past 12 and 8.
        {"enemy man on the side column as free square", {{}, {17}, {8, 16}, {}}, 4},
        // Black's runaway formation on 21 between 28 and 30, free kings equal: -w70; White
        // with more free kings: -w71.
        {"formation flag, equal kings", {{21}, {3}, {28, 30}, {0}}, -8},
        {"formation flag, more white kings", {{21}, {3}, {28, 30}, {0, 31}}, -27},
        {"no formation", {{20}, {3}, {28, 30}, {0}}, 0},
    };
    for (const auto &c : cases) {
        const Position p = makeposition(c.pieces);
        EXPECT_EQ(evaluateterms(p).terms.king_man, c.king_man) << c.name;
        EXPECT_EQ(evaluateterms(mirrored(p)).terms.king_man, -c.king_man) << c.name << " (mirrored)";
    }
}

TEST_F(KingTermsTest, Compensation) {
    const struct {
        const char *name;
        Pieces pieces;
        int compensation;
    } cases[] = {
        // Five men each, Black's runaway on 24, White none, Black's back rank 0x0E (guard 54).
        {"lone runaway with a guarded back rank", {{1, 2, 3, 12, 24}, {}, {23, 26, 27, 30, 31}, {}}, 150},
        {"no runaway", {{1, 2, 3, 12, 16}, {}, {23, 26, 27, 30, 31}, {}}, 0},
        // Six against seven, 13 men, Runaway positive, back rank guarded: w68.
        {"a man down with the runaway lead",
         {{1, 2, 3, 8, 12, 24}, {}, {22, 23, 26, 27, 29, 30, 31}, {}},
         39},
        {"a man down, back rank not guarded",
         {{1, 2, 4, 8, 12, 24}, {}, {22, 23, 26, 27, 29, 30, 31}, {}},
         0},
        {"kings on the board", {{1, 2, 3, 12, 24}, {}, {23, 26, 27, 30, 31}, {5}}, 0},
    };
    for (const auto &c : cases) {
        const Position p = makeposition(c.pieces);
        EXPECT_EQ(evaluateterms(p).terms.compensation, c.compensation) << c.name;
        EXPECT_EQ(evaluateterms(mirrored(p)).terms.compensation, -c.compensation) << c.name << " (mirrored)";
    }
}

TEST_F(KingTermsTest, FourKingsEach) {
    const Evaluation e = evaluateterms(makeposition({{}, {0, 5, 10, 15}, {}, {16, 21, 26, 31}}));
    EXPECT_EQ(e.halve, 1);
    EXPECT_EQ(e.terms.men, 0);
    EXPECT_EQ(e.terms.runaway, 0);
    EXPECT_EQ(e.terms.compensation, 0);
    EXPECT_EQ(e.terms.hold, 0);
}

} // namespace
} // namespace quor::evaltest
