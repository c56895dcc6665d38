/*
 * Turns counts of game-pair scores into an Elo difference and its error interval. estimateelo
 * works on the score scale throughout and converts the mean and both interval ends through
 * elofromscore at the end, so formatelo must cope with infinite values.
 */
#include "elo.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quor::tools {

double elofromscore(double score) {
    const double infinity = std::numeric_limits<double>::infinity();
    if (score <= 0.0)
        return -infinity;
    if (score >= 1.0)
        return infinity;
    return -400.0 * std::log10(1.0 / score - 1.0);
}

EloEstimate estimateelo(const PairCounts &counts) {
    EloEstimate estimate{};
    double sum = 0.0;
    int n = 0;
    for (int k = 0; k < 5; k++) {
        n += counts.pairs[k];
        sum += counts.pairs[k] * (k / 4.0);
    }
    estimate.pair_count = n;
    if (n == 0) {
        // With no pairs the score reads as even; elo stays 0 and has_interval false from the zero
        // initialisation.
        estimate.score = 0.5;
        return estimate;
    }
    const double mean = sum / n;
    estimate.score = mean;
    estimate.elo = elofromscore(mean);
    if (n < 2)
        return estimate;
    double squares = 0.0;
    for (int k = 0; k < 5; k++) {
        const double d = k / 4.0 - mean;
        squares += counts.pairs[k] * d * d;
    }
    const double variance = squares / (n - 1);
    if (variance <= 0.0)
        return estimate;
    // One pair at k = 2 and one at k = 4 give mean 0.75, variance 0.125 and margin 0.49, so the
    // upper end clips to 1 and elo_high becomes infinite.
    const double margin = CONFIDENCE_Z * std::sqrt(variance / n);
    estimate.has_interval = true;
    estimate.score_low = std::fmax(0.0, mean - margin);
    estimate.score_high = std::fmin(1.0, mean + margin);
    estimate.elo_low = elofromscore(estimate.score_low);
    estimate.elo_high = elofromscore(estimate.score_high);
    return estimate;
}

void formatelo(double elo, char *text, int size) {
    if (std::isinf(elo))
        snprintf(text, static_cast<size_t>(size), "%s", elo > 0 ? "+inf" : "-inf");
    else
        snprintf(text, static_cast<size_t>(size), "%+.1f", elo);
}

} // namespace quor::tools
