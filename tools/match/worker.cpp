// The engine worker: "quor match-worker LIBRARY", started by the match runner, never by a
// person (it is left out of the help). It loads one engine library in its own process and
// answers the runner's messages (protocol.h) until its requests are closed.
//
// A reader thread takes every message off the pipe as it comes, so that a stop request
// reaches the stop flag while the main thread is inside getmove. When the runner goes away
// (end of file) the worker leaves at once, in the middle of a search if need be: nobody is
// left to want the move.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "commands.h"
#include "engine_library.h"
#include "match/process.h"
#include "match/protocol.h"
#include "system/console.h"
#include "system/files.h"

namespace quor::tools {

namespace {

struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<WorkerMessage> messages;
    int stop_flag = 0; // the flag of the search under way; the engine clears it at its start
};

void readrequests(Inbox *inbox, intptr_t channel) {
    std::string buffer;
    char chunk[1 << 14];
    for (;;) {
        const long n = readchannel(channel, chunk, sizeof chunk);
        if (n <= 0)
            std::_Exit(0);
        buffer.append(chunk, static_cast<size_t>(n));
        WorkerMessage message;
        bool broken = false;
        while (takemessage(buffer, message, broken)) {
            if (message.kind == 'S') {
                std::atomic_ref<int>(inbox->stop_flag).store(1, std::memory_order_relaxed);
                continue;
            }
            std::lock_guard<std::mutex> lock(inbox->mutex);
            inbox->messages.push_back(message);
            inbox->wake.notify_one();
        }
        if (broken)
            std::_Exit(3);
    }
}

bool answer(intptr_t channel, char kind, const std::vector<std::string> &fields, const std::string &text) {
    const std::string message = encodemessage(kind, fields, text);
    return writechannel(channel, message.data(), static_cast<long>(message.size()));
}

void playmove(const EngineLibrary &engine, const WorkerMessage &request, Inbox &inbox, intptr_t channel) {
    int64_t side = 0;
    int64_t flags = 0;
    double budget = 0.0;
    Position position{};
    if (request.fields.size() != 7 || !fieldnumber(request.fields[0], side) ||
        !fieldnumber(request.fields[1], flags) || !fielddouble(request.fields[2], budget) ||
        !readboardfields(request.fields, 3, position))
        std::_Exit(3);
    position.side = static_cast<int32_t>(side);
    int board[8][8];
    writeboard(position, board);
    static char reply[ENGINE_REPLY_SIZE];
    reply[0] = 0;
    // A stop meant for the last search must not end this one; the runner repeats a stop
    // that crosses this line.
    std::atomic_ref<int>(inbox.stop_flag).store(0, std::memory_order_relaxed);
    const auto started = std::chrono::steady_clock::now();
    const int result = engine.getmove(board, static_cast<int>(side), budget, reply, &inbox.stop_flag,
                                      static_cast<int>(flags));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    reply[ENGINE_REPLY_SIZE - 1] = 0;
    Position after{};
    const bool readable = readboard(board, after);
    std::vector<std::string> fields{std::to_string(result), readable ? "1" : "0"};
    boardfields(after, fields);
    char elapsed[32];
    snprintf(elapsed, sizeof elapsed, "%.6f", seconds);
    fields.push_back(elapsed);
    if (!answer(channel, 'G', fields, reply))
        std::_Exit(0);
}

int workercommand(int argc, char **argv) {
    setinterrupthandler(interruptignored);
    ignorebrokenpipes();
    const WorkerChannels channels = workerchannels();
    if (argc != 1) {
        answer(channels.answers, 'R', {"0"}, "the worker takes one engine library");
        return 2;
    }
    static EngineLibrary engine;
    char error[ENGINE_ERROR_SIZE];
    if (!loadengine(argv[0], engine, error, sizeof error, ENGINE_PLAYER)) {
        answer(channels.answers, 'R', {"0"}, error);
        return 1;
    }
    static char reply[ENGINE_REPLY_SIZE];
    reply[0] = 0;
    const bool named = engine.enginecommand("name", reply) != 0;
    reply[ENGINE_REPLY_SIZE - 1] = 0;
    // The name as a person reads it: the reply without its line end, or the library's file.
    std::string name = named ? reply : "";
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
        name.pop_back();
    if (name.empty()) {
        name = lastcomponent(argv[0]);
    }
    if (!answer(channels.answers, 'R', {"1"}, name))
        return 0;
    static Inbox inbox;
    std::thread(readrequests, &inbox, channels.requests).detach();
    for (;;) {
        WorkerMessage request;
        {
            std::unique_lock<std::mutex> lock(inbox.mutex);
            inbox.wake.wait(lock, [] { return !inbox.messages.empty(); });
            request = inbox.messages.front();
            inbox.messages.pop_front();
        }
        if (request.kind == 'G') {
            playmove(engine, request, inbox, channels.answers);
        } else if (request.kind == 'C') {
            reply[0] = 0;
            const int handled = engine.enginecommand(request.text.c_str(), reply);
            reply[ENGINE_REPLY_SIZE - 1] = 0;
            if (!answer(channels.answers, 'C', {handled != 0 ? "1" : "0"}, reply))
                return 0;
        } else {
            return 3;
        }
    }
}

} // namespace

QUOR_COMMAND(1000, "match-worker", nullptr, workercommand);

} // namespace quor::tools
