// One engine as the match runner drives it: a worker process (worker.cpp) with the engine
// library loaded, its own settings store, and the options of the match sent to it. The
// runner never trusts it to answer: every wait has a deadline, and a worker that dies or
// overstays is ended and can be started again.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "board/position.h"
#include "match/process.h"
#include "match/protocol.h"

namespace quor::tools {

struct EngineSetup {
    std::string library;
    std::vector<std::pair<std::string, std::string>> options; // sent as "set NAME VALUE"
    std::string config_folder; // names the worker's private settings store (system/settingsstore.h)
};

// How long a worker may take to load its library and answer its first message, and to
// answer a command: the engine's tables and databases are set up on the first command.
constexpr double WORKER_START_SECONDS = 60.0;
constexpr double WORKER_COMMAND_SECONDS = 60.0;
// After the stop flag is raised, this long for the move to come before the worker is ended.
constexpr double STOP_MARGIN_SECONDS = 1.0;

enum MoveOutcome {
    MOVE_DONE,        // an answer came (its board may still be illegal: the referee judges)
    MOVE_CRASHED,     // the worker died or its answer was garbled
    MOVE_TIMED_OUT,   // no answer by the stop time plus the margin; the worker was ended
    MOVE_INTERRUPTED, // the match was stopped; the worker was ended if it did not stop
};

struct WorkerMove {
    MoveOutcome outcome;
    int result;      // the engine's claim, a QUOR_RESULT_ code
    bool readable;   // false when the board came back with a code that is no piece
    Position after;  // the board handed back (side to move flipped)
    double engine_seconds; // inside getmove, measured in the worker
    double wall_seconds;   // from sending the request to reading the answer
    std::string reply;
    std::string ending; // how a crashed or ended worker left ("signal 6")
};

class EngineWorker {
public:
    EngineWorker() = default;
    EngineWorker(const EngineWorker &) = delete;
    EngineWorker &operator=(const EngineWorker &) = delete;
    ~EngineWorker();

    // Starts the worker and sends the options; false with a reason when it cannot.
    bool start(const EngineSetup &setup, std::string &error);
    bool running() const { return child_.id >= 0; }
    const std::string &name() const { return name_; }

    // One command; false when the worker did not answer in time or died (it is then ended).
    bool command(const std::string &text, std::string &reply, bool &handled);

    // One getmove for position's side to move. The stop flag is raised stop_after seconds
    // after the request; interrupt (when set) raises it at once.
    WorkerMove getmove(const Position &position, double budget, int flags, double stop_after,
                       const std::atomic<bool> &interrupt);

    // Ends the worker and says how it left ("exit 0", "signal 9").
    std::string end();

private:
    // The next message within timeout seconds: 1, 0 when the worker is gone or garbled, -1
    // when the time ran out.
    int receive(WorkerMessage &message, double timeout);
    ChildProcess child_;
    std::string buffer_;
    std::string name_;
};

} // namespace quor::tools
