/*
 * Talks to one worker process by messages: start launches it, waits for its 'R' message and sends
 * the options through command, after which command and getmove each send a request and wait for
 * its answer. All answers come through receive, which gathers the pipe's bytes in buffer_ and cuts
 * messages from them. When an exchange fails the worker is ended, and end empties buffer_ so that
 * nothing left from one worker is read as the next one's answer.
 */
#include "match/engine_worker.h"

#include <chrono>

#include "system/settingsstore.h"

namespace quor::tools {

namespace {

// While waiting after the stop flag was raised, it is raised again this often: the engine
// clears the flag when its search starts, so a request that crossed the start is repeated.
constexpr double STOP_REPEAT_SECONDS = 0.05;
// A wait is cut into slices this long, so an interrupt is seen promptly.
constexpr double WAIT_SLICE_SECONDS = 0.02;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

EngineWorker::~EngineWorker() { end(); }

// Messages already in buffer_ are taken before the deadline is looked at. Half a message stays
// there when time runs out, so a caller can wait in short slices and lose nothing.
int EngineWorker::receive(WorkerMessage &message, double timeout) {
    const double deadline = now() + timeout;
    for (;;) {
        bool broken = false;
        if (takemessage(buffer_, message, broken))
            return 1;
        if (broken)
            return 0;
        const double left = deadline - now();
        if (left <= 0.0)
            return -1;
        const int got = readfromchild(child_, buffer_, left);
        if (got == 0 || got == -2)
            return 0;
    }
}

bool EngineWorker::start(const EngineSetup &setup, std::string &error) {
    // A worker still running is ended first, so start also serves as a restart.
    end();
    Environment environment;
    if (!setup.config_folder.empty())
        environment = privatestoreenvironment(setup.config_folder);
    if (!spawnself({"match-worker", setup.library}, environment, child_, error))
        return false;
    WorkerMessage ready;
    const int got = receive(ready, WORKER_START_SECONDS);
    // A worker that reports failure in its 'R' message gives its own reason in the text; for
    // anything else the reason is how it left. The end() below covers the branch that only copies
    // the text.
    if (got != 1 || ready.kind != 'R' || ready.fields.size() != 1 || ready.fields[0] != "1") {
        error = got == 1 && ready.kind == 'R' ? ready.text
                                              : "the worker for " + setup.library + " did not start (" + end() + ")";
        end();
        return false;
    }
    name_ = ready.text;
    for (const auto &[option, value] : setup.options) {
        std::string reply;
        bool handled = false;
        // No end() is needed on this path, because command has already ended the worker.
        if (!command("set " + option + " " + value, reply, handled)) {
            error = "the worker for " + setup.library + " did not answer set " + option;
            return false;
        }
        // The interface's own flag: every set but allscores says 1 when it stored the value.
        if (!handled && option != "allscores") {
            error = setup.library + " refused set " + option + " " + value + (reply.empty() ? "" : ": " + reply);
            end();
            return false;
        }
    }
    return true;
}

bool EngineWorker::command(const std::string &text, std::string &reply, bool &handled) {
    reply.clear();
    handled = false;
    if (!running() || !sendtochild(child_, encodemessage('C', {}, text))) {
        end();
        return false;
    }
    WorkerMessage answer;
    // A worker that answers too late cannot be kept: its late answer would be read as the answer
    // to the next request.
    if (receive(answer, WORKER_COMMAND_SECONDS) != 1 || answer.kind != 'C' || answer.fields.size() != 1) {
        end();
        return false;
    }
    handled = answer.fields[0] == "1";
    reply = answer.text;
    return true;
}

WorkerMove EngineWorker::getmove(const Position &position, double budget, int flags, double stop_after,
                                 const std::atomic<bool> &interrupt) {
    WorkerMove move{};
    // Stands until a valid answer or a timeout replaces it, so a failed send and a garbled answer
    // both count as a crash.
    move.outcome = MOVE_CRASHED;
    char budget_text[32];
    // Seventeen significant digits bring a double back exactly.
    snprintf(budget_text, sizeof budget_text, "%.17g", budget);
    std::vector<std::string> fields{std::to_string(position.side), std::to_string(flags), budget_text};
    boardfields(position, fields);
    const double started = now();
    if (!running() || !sendtochild(child_, encodemessage('G', fields, ""))) {
        move.ending = end();
        return move;
    }
    double stop_at = started + stop_after;
    double last_stop = 0.0;
    bool interrupted = false;
    for (;;) {
        const double t = now();
        // Taken once only. Moving stop_at on every round would push the final deadline ahead for
        // ever.
        if (interrupt.load() && !interrupted) {
            interrupted = true;
            stop_at = t;
        }
        // With stop_after 2, stop messages go out from about 2 s at least 0.05 s apart, and at 3 s
        // the worker is ended.
        if (t >= stop_at && t - last_stop >= STOP_REPEAT_SECONDS) {
            sendtochild(child_, encodemessage('S', {}, ""));
            last_stop = t;
        }
        if (t >= stop_at + STOP_MARGIN_SECONDS) {
            move.outcome = interrupted ? MOVE_INTERRUPTED : MOVE_TIMED_OUT;
            move.wall_seconds = t - started;
            move.ending = end();
            return move;
        }
        WorkerMessage answer;
        const int got = receive(answer, WAIT_SLICE_SECONDS);
        // Only the slice ran out; go round to look at the interrupt and the stop time again.
        if (got == -1)
            continue;
        move.wall_seconds = now() - started;
        int64_t result = 0;
        // Field 0 is the result, 1 the readable flag, the board starts at 2 and the engine's
        // seconds are in 6.
        if (got == 0 || answer.kind != 'G' || answer.fields.size() != 7 || !fieldnumber(answer.fields[0], result) ||
            !readboardfields(answer.fields, 2, move.after) || !fielddouble(answer.fields[6], move.engine_seconds)) {
            move.ending = end();
            return move;
        }
        move.outcome = interrupted ? MOVE_INTERRUPTED : MOVE_DONE;
        move.result = static_cast<int>(result);
        move.readable = answer.fields[1] == "1";
        // The answer carries no side to move, so it is derived from the position asked about.
        move.after.side = position.side ^ SIDE_FLIP;
        move.reply = answer.text;
        return move;
    }
}

std::string EngineWorker::end() {
    buffer_.clear();
    if (!running())
        return "not running";
    return endchild(child_);
}

} // namespace quor::tools
