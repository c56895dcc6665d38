// The rules of the men's terms that each look at one side's view alone: Cramp and Hold
// (hold.cpp) and Runaway (runaway.cpp), which menterms adds up. Internal to the evaluation.
#pragma once

#include <cstdint>

#include "eval/positional.h"

namespace quor::evalbits {

// Black's half of Cramp; cramp_15 is the weight of the man on 15 facing an enemy man, which
// depends on the piece count.
int cramphalf(const SideView &v, int cramp_15);

// Black's half of Hold.
int holdhalf(const SideView &v);

// One side's runaways: men with a clear road to the crowning row. value collects the
// matches; runaways counts the men on rows 5 and 6 that are as good as crowned; the blocked
// man on 27 goes straight into the running total instead.
struct RunawayHalf {
    int value;
    int runaways;
    int total_adjustment;
    bool formation;
    uint32_t loose_additions;
};

// rv: what a runaway is worth on rows 6, 5 and 4, its weight less the tempo the men count it for.
RunawayHalf runawayhalf(const SideView &v, const MenCountValues &rv);

} // namespace quor::evalbits
