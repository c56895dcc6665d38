// The Elo estimate of a match, from game pairs.
//
// Every opening is played twice with the colours exchanged, so the two games of a pair share
// most of their luck: an opening that favours one colour gives each engine one good game.
// Treating the games as independent would overstate the error; treating the pair as the unit
// of measurement does not. So the match is summarised by the pentanomial distribution of pair
// scores (0, 1/2, 1, 3/2 or 2 points for engine A out of a pair) and the error of the mean
// score comes from the spread of those pair scores.
//
// Method: x_i = (points of A in pair i) / 2 is the mean game score of pair i. The score s is
// the mean of the x_i over the N complete pairs, its standard error sqrt(var / N) with var
// the sample variance of the x_i (divisor N - 1). The 95% interval of the score is
// s +- 1.96 standard errors, clipped to [0, 1], and the Elo figures are the logistic
// transform elo(s) = -400 log10(1 / s - 1) of the score and of both interval ends (the
// transform is monotone, so the interval carries over). A score of 0 or 1 has an infinite
// Elo difference. With fewer than two pairs, or when every pair scored the same, the spread
// cannot be estimated and no interval is given. A game left without its partner (an odd
// number of games) counts in the totals but not in the estimate.
#pragma once

namespace quor::tools {

// Pair outcomes for engine A: pairs[k] counts the pairs in which A scored k half points
// (k = 0..4).
struct PairCounts {
    int pairs[5];
};

struct EloEstimate {
    int pair_count;
    double score;       // mean game score of A over the pairs, 0..1
    double elo;         // Elo difference A - B; +-infinity at a score of 1 or 0
    bool has_interval;  // false when the spread cannot be estimated (see above)
    double score_low;   // 95% interval of the score
    double score_high;
    double elo_low;     // the interval in Elo; may be +-infinity
    double elo_high;
};

constexpr double CONFIDENCE_Z = 1.959963984540054; // two-sided 95% of the normal law

// The logistic Elo difference for a score in [0, 1].
double elofromscore(double score);

EloEstimate estimateelo(const PairCounts &counts);

// "+12.3", "-4.0", "+inf", "-inf": the buffer needs 16 characters.
void formatelo(double elo, char *text, int size);

} // namespace quor::tools
