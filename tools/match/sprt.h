// The sequential probability ratio test of a match, on game pairs.
//
// H0: the Elo difference A - B is elo0; H1: it is elo1 (logistic Elo, as elo.h). The data are
// the pentanomial counts of pair scores (elo.h's PairCounts), so the two games of an opening
// are one observation, as in the Elo estimate. The log-likelihood ratio is the generalised
// one: for each hypothesis the pair-score distribution closest to the observed one with the
// hypothesis's mean score (its maximum-likelihood estimate under that constraint), and
// LLR = log L(H1) - log L(H0). Counts of zero are replaced by ZERO_COUNT so that the
// estimate exists from the first pair on.
//
// The test stops when LLR <= log(beta / (1 - alpha)) (H0 accepted) or
// LLR >= log((1 - beta) / alpha) (H1 accepted).
#pragma once

#include "elo.h"

namespace quor::tools {

constexpr double ZERO_COUNT = 1e-3;

struct SprtSetup {
    double elo0 = 0.0;
    double elo1 = 5.0;
    double alpha = 0.05;
    double beta = 0.05;
};

enum SprtDecision { SPRT_CONTINUE, SPRT_H0, SPRT_H1 };

struct SprtState {
    double llr;
    double lower;
    double upper;
    SprtDecision decision;
};

double sprtllr(const PairCounts &counts, double elo0, double elo1);
SprtState sprtstate(const SprtSetup &setup, const PairCounts &counts);

// The likelihood of superiority: the probability that A is the stronger, from the mean pair
// score and its standard error (normal approximation). 0.5 without two distinct pair scores.
double likelihoodofsuperiority(const PairCounts &counts);

} // namespace quor::tools
