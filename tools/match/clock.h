// Game clocks of a match. A time control is either a fixed time for every move (--time) or a
// clock (--tc): "MOVES/SECONDS+INC" gives SECONDS for every MOVES moves, "SECONDS+INC" the
// whole game; INC (optional) is added after every move.
//
// The budget rule: a move gets the time left divided by the moves to go (the moves left in
// the period, or MOVES_TO_GO_GUESS in a whole-game control) plus three quarters of the
// increment, and never more than a third of the time left, since an engine may run past its
// budget (this project's engine by up to 2.5 times). The move is charged the wall time the
// runner measured; an engine whose time left falls below minus the margin has lost on time.
#pragma once

#include <string>

namespace quor::tools {

constexpr double MOVES_TO_GO_GUESS = 30.0;
constexpr double INCREMENT_SHARE = 0.75;
constexpr double LARGEST_SHARE_OF_TIME_LEFT = 1.0 / 3.0;
constexpr double DEFAULT_TIME_MARGIN = 0.05;

struct TimeControl {
    bool clock = false;   // false: seconds is the time of every move
    int moves = 0;        // moves a period (0: the whole game)
    double seconds = 0.1; // the period's time, or a move's
    double increment = 0.0;
};

// "40/60+0.5", "60+1", "10". False with a reason for anything else.
bool parsetimecontrol(const std::string &text, TimeControl &control, std::string &error);
std::string timecontroltext(const TimeControl &control);

struct SideClock {
    double left = 0.0;   // seconds
    int period_moves = 0; // moves made in the current period
};

void startclock(const TimeControl &control, SideClock &clock);
double movebudget(const TimeControl &control, const SideClock &clock);
// Charges a move of the given wall time; false when it lost on time.
bool chargemove(const TimeControl &control, SideClock &clock, double seconds, double margin);

} // namespace quor::tools
