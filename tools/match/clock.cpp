/*
 * Reads the text of a time control and keeps one side's clock by it. The functions hold no state
 * of their own: what a side has left lives in its SideClock, set by startclock. For each move
 * movebudget is asked first, and chargemove then takes off the measured time and moves the clock
 * on.
 */
#include "match/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quor::tools {

namespace {
constexpr double LONGEST_PERIOD = 86400.0;
constexpr int MOST_MOVES = 1000;

// The number must fill the whole text: "60s" leaves a rest at end and is refused, as are
// infinities and NaN. value may be overwritten even when the answer is false.
bool readpart(const std::string &text, double low, double &value) {
    if (text.empty())
        return false;
    char *end = nullptr;
    value = strtod(text.c_str(), &end);
    return *end == 0 && std::isfinite(value) && value >= low && value <= LONGEST_PERIOD;
}
} // namespace

bool parsetimecontrol(const std::string &text, TimeControl &control, std::string &error) {
    control = TimeControl{};
    control.clock = true;
    std::string rest = text;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        double moves = 0.0;
        if (!readpart(rest.substr(0, slash), 1.0, moves) || moves != std::floor(moves) || moves > MOST_MOVES) {
            error = "the moves of a period are a whole number from 1 to 1000";
            return false;
        }
        control.moves = static_cast<int>(moves);
        rest = rest.substr(slash + 1);
    }
    const size_t plus = rest.find('+');
    if (plus != std::string::npos) {
        if (!readpart(rest.substr(plus + 1), 0.0, control.increment)) {
            error = "the increment is a number of seconds from 0";
            return false;
        }
        rest = rest.substr(0, plus);
    }
    // An empty part is refused, so "40/" and "+1" both end here.
    if (!readpart(rest, 0.0, control.seconds) || control.seconds <= 0.0) {
        error = "the time of a period is a number of seconds above 0, at most a day";
        return false;
    }
    return true;
}

std::string timecontroltext(const TimeControl &control) {
    char text[96];
    if (!control.clock)
        snprintf(text, sizeof text, "%.3f s a move", control.seconds);
    else if (control.moves > 0)
        snprintf(text, sizeof text, "%d moves in %g s, %g s added a move", control.moves, control.seconds,
                 control.increment);
    else
        snprintf(text, sizeof text, "%g s a game, %g s added a move", control.seconds, control.increment);
    return text;
}

void startclock(const TimeControl &control, SideClock &clock) {
    clock.left = control.seconds;
    clock.period_moves = 0;
}

double movebudget(const TimeControl &control, const SideClock &clock) {
    if (!control.clock)
        return control.seconds;
    // Never zero, since chargemove sets period_moves back to 0 when it reaches moves.
    const double to_go = control.moves > 0 ? control.moves - clock.period_moves : MOVES_TO_GO_GUESS;
    const double left = std::max(clock.left, 0.0);
    // With "60+1" at the start this is 60/30 + 0.75 = 2.75 s; with 1 s left it is 0.783 s, which
    // the cap below cuts to 0.333 s.
    const double budget = left / to_go + INCREMENT_SHARE * control.increment;
    // A floor keeps the budget a positive number the interface accepts.
    return std::max(std::min(budget, LARGEST_SHARE_OF_TIME_LEFT * left), 1e-3);
}

bool chargemove(const TimeControl &control, SideClock &clock, double seconds, double margin) {
    if (!control.clock)
        return true;
    clock.left -= seconds;
    // Tested before the increment is added, so the increment cannot rescue a late move. An overrun
    // within the margin stays as a negative balance.
    if (clock.left < -margin)
        return false;
    clock.left += control.increment;
    if (control.moves > 0 && ++clock.period_moves == control.moves) {
        clock.period_moves = 0;
        // Time left over is carried into the next period.
        clock.left += control.seconds;
    }
    return true;
}

} // namespace quor::tools
