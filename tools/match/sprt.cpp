#include "match/sprt.h"

#include <cmath>

namespace quor::tools {

namespace {

constexpr int PAIR_SCORES = 5;
constexpr int BISECTION_STEPS = 200;

double scorefromelo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

// The maximum-likelihood distribution with mean s is q_i = p_i / (1 + lambda (x_i - s)),
// lambda the root of sum p_i (x_i - s) / (1 + lambda (x_i - s)) = 0. That sum falls as
// lambda grows, and every q_i stays positive for lambda between -1 / (1 - s) and 1 / s
// (x runs from 0 to 1), so bisection finds the root.
double lambdafor(const double p[PAIR_SCORES], double s) {
    double low = -1.0 / (1.0 - s);
    double high = 1.0 / s;
    for (int step = 0; step < BISECTION_STEPS; step++) {
        const double mid = 0.5 * (low + high);
        double sum = 0.0;
        for (int i = 0; i < PAIR_SCORES; i++) {
            const double d = i / 4.0 - s;
            sum += p[i] * d / (1.0 + mid * d);
        }
        if (sum > 0.0)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

} // namespace

double sprtllr(const PairCounts &counts, double elo0, double elo1) {
    double n[PAIR_SCORES];
    double total = 0.0;
    for (int i = 0; i < PAIR_SCORES; i++) {
        n[i] = counts.pairs[i] > 0 ? counts.pairs[i] : ZERO_COUNT;
        total += n[i];
    }
    int real = 0;
    for (int i = 0; i < PAIR_SCORES; i++)
        real += counts.pairs[i];
    if (real == 0)
        return 0.0;
    double p[PAIR_SCORES];
    for (int i = 0; i < PAIR_SCORES; i++)
        p[i] = n[i] / total;
    const double s0 = scorefromelo(elo0);
    const double s1 = scorefromelo(elo1);
    const double lambda0 = lambdafor(p, s0);
    const double lambda1 = lambdafor(p, s1);
    double llr = 0.0;
    for (int i = 0; i < PAIR_SCORES; i++) {
        const double x = i / 4.0;
        // log q1_i - log q0_i, the p_i cancelling
        llr += n[i] * (std::log1p(lambda0 * (x - s0)) - std::log1p(lambda1 * (x - s1)));
    }
    return llr;
}

SprtState sprtstate(const SprtSetup &setup, const PairCounts &counts) {
    SprtState state{};
    state.llr = sprtllr(counts, setup.elo0, setup.elo1);
    state.lower = std::log(setup.beta / (1.0 - setup.alpha));
    state.upper = std::log((1.0 - setup.beta) / setup.alpha);
    state.decision = state.llr <= state.lower ? SPRT_H0 : state.llr >= state.upper ? SPRT_H1 : SPRT_CONTINUE;
    return state;
}

double likelihoodofsuperiority(const PairCounts &counts) {
    const EloEstimate estimate = estimateelo(counts);
    if (!estimate.has_interval)
        return 0.5;
    // The spread again, since the estimate keeps only its interval, clipped to [0, 1].
    int n = 0;
    double squares = 0.0;
    for (int k = 0; k < PAIR_SCORES; k++)
        n += counts.pairs[k];
    for (int k = 0; k < PAIR_SCORES; k++) {
        const double d = k / 4.0 - estimate.score;
        squares += counts.pairs[k] * d * d;
    }
    const double error = std::sqrt(squares / (n - 1) / n);
    return 0.5 * std::erfc(-(estimate.score - 0.5) / (error * std::sqrt(2.0)));
}

} // namespace quor::tools
