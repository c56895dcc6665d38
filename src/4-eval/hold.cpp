// Cramp and Hold: men of ours on our side of the centre facing enemy men, and formations in
// which a few enemy men tie down more of ours. Written for Black on a side view.
#include "eval/menrules.h"

namespace quor::evalbits {

namespace {

// A man on our side of the centre facing an enemy man, or with the square ahead open.
constexpr uint32_t CRAMP_16_MAN = square(16);
constexpr uint32_t CRAMP_16_AHEAD = square(20);
constexpr uint32_t CRAMP_15_MAN = square(15);
constexpr uint32_t CRAMP_15_AHEAD = square(19);
constexpr uint32_t CRAMP_15_OPEN_SQUARES = squares({19, 23});
constexpr uint32_t CRAMP_8_MAN = square(8);
constexpr uint32_t CRAMP_8_OPP_MAN = square(12);

} // namespace

int cramphalf(const SideView &v, int cramp_15) {
    int value = 0;
    if (all(v.men, CRAMP_16_MAN)) {
        if (all(v.opp_men, CRAMP_16_AHEAD))
            value += w[CRAMP_16_20];
        if (all(v.empty, CRAMP_16_AHEAD))
            value -= w[CRAMP_16_OPEN];
    }
    if (all(v.men, CRAMP_15_MAN)) {
        if (all(v.opp_men, CRAMP_15_AHEAD))
            value += cramp_15;
        if (all(v.empty, CRAMP_15_OPEN_SQUARES))
            value -= w[CRAMP_15_OPEN];
    }
    if (all(v.men, CRAMP_8_MAN) && all(v.opp_men, CRAMP_8_OPP_MAN))
        value += w[CRAMP_8_12];
    return value;
}

namespace {


// A formation of own men, enemy men and empty squares.
struct Formation {
    uint32_t men;
    uint32_t opp_men;
    uint32_t empty;
};

constexpr bool matches(const SideView &v, const Formation &f) {
    return all(v.men, f.men) && all(v.opp_men, f.opp_men) && all(v.empty, f.empty);
}

// The part of a formation beyond one already seen to match.
constexpr Formation beyond(const Formation &f, const Formation &seen) {
    return {f.men & ~seen.men, f.opp_men & ~seen.opp_men, f.empty & ~seen.empty};
}

// Hold: our men tied down by fewer enemy men. All values count against the held side.
constexpr Formation HOLD_PATTERN_1 = {squares({17, 21}), squares({24, 29}), squares({20, 25, 28})};
constexpr uint32_t HOLD_EDGE_FILE_MEN = squares({0, 8, 16});
constexpr uint32_t HOLD_OTHER_EDGE_MEN = squares({3, 7, 15});
constexpr Formation HOLD_PATTERN_2 = {squares({9, 12, 13, 17}), squares({16, 20, 24}), squares({25, 28})};
constexpr Formation HOLD_PATTERN_3 = {squares({6, 10, 11, 14}), squares({15, 19, 23}), squares({22, 27, 31})};
constexpr Formation HOLD_PATTERN_4 = {squares({17, 20}), squares({24, 29}), 0};
constexpr Formation HOLD_PATTERN_5 = {squares({6, 10, 11, 14}), squares({15, 19, 23}), 0};
constexpr uint32_t HOLD_PATTERN_5_BACKERS = squares({22, 27, 31});
constexpr uint32_t HOLD_PATTERN_6_7_HOLDERS = squares({28, 29});
constexpr uint32_t HOLD_PATTERN_6_HELD = squares({8, 12, 16, 17, 20, 24});
constexpr uint32_t HOLD_PATTERN_7_HELD = squares({16, 20, 24});
constexpr Formation HOLD_PATTERN_8 = {squares({14, 15, 19}), squares({23, 26}), 0};
// Patterns 1 and 4, and patterns 3 and 5, share a part, tested first: a position without it
// is turned away once for both.
constexpr Formation HOLD_PATTERNS_1_4 = {HOLD_PATTERN_1.men & HOLD_PATTERN_4.men, HOLD_PATTERN_1.opp_men, 0};
static_assert(HOLD_PATTERN_1.opp_men == HOLD_PATTERN_4.opp_men);
constexpr Formation HOLD_PATTERNS_3_5 = HOLD_PATTERN_5;
static_assert(HOLD_PATTERN_3.men == HOLD_PATTERN_5.men && HOLD_PATTERN_3.opp_men == HOLD_PATTERN_5.opp_men &&
              HOLD_PATTERN_5.empty == 0);

} // namespace

int holdhalf(const SideView &v) {
    int value = 0;
    if (matches(v, HOLD_PATTERNS_1_4)) {
        if (matches(v, beyond(HOLD_PATTERN_1, HOLD_PATTERNS_1_4))) {
            value -= w[HOLD_1];
            if (v.opp_kings != 0)
                value -= w[HOLD_1_KINGS];
        }
        if (matches(v, beyond(HOLD_PATTERN_4, HOLD_PATTERNS_1_4)))
            value -= w[HOLD_4];
    }
    if (all(v.men, HOLD_EDGE_FILE_MEN))
        value -= w[HOLD_EDGE_FILE];
    if (all(v.men, HOLD_OTHER_EDGE_MEN))
        value -= w[HOLD_OTHER_EDGE];
    if (matches(v, HOLD_PATTERN_2))
        value -= w[HOLD_2];
    if (matches(v, HOLD_PATTERNS_3_5)) {
        if (matches(v, beyond(HOLD_PATTERN_3, HOLD_PATTERNS_3_5)))
            value -= w[HOLD_3];
        if (popcount(v.opp_men & HOLD_PATTERN_5_BACKERS) < 2)
            value -= w[HOLD_5];
    }
    if (all(v.opp_men, HOLD_PATTERN_6_7_HOLDERS)) {
        if (popcount(v.men & HOLD_PATTERN_6_HELD) > 2)
            value -= w[HOLD_6];
        if (popcount(v.men & HOLD_PATTERN_7_HELD) == 2)
            value -= w[HOLD_7];
    }
    if (matches(v, HOLD_PATTERN_8))
        value -= w[HOLD_8];
    return value;
}

} // namespace quor::evalbits
