/*
 * Plays the scheduled games on several threads, the calling one among them. They share a counter
 * that hands out the games, the caller's stop flag, and one lock for the first error and the calls
 * to finished. For each game a thread sees that both engines have a running worker, plays it and
 * hands over the result. The threads hold references to locals of runmatch, so it joins them all
 * before it returns.
 */
#include "match/runner.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "system/settingsstore.h"

namespace quor::tools {

namespace {

struct ThreadWorkers {
    std::vector<std::unique_ptr<EngineWorker>> workers; // by contestant
};

} // namespace

bool runmatch(const RunnerSetup &setup, std::atomic<bool> &stop,
              const std::function<bool(const FinishedGame &)> &finished, std::string &error) {
    std::atomic<long> next{0};
    std::mutex lock;
    std::string first_error;
    // Never more threads than games and never fewer than one: concurrency 8 with 3 games gives 3.
    // With no games the one thread finds index 0 past the end and returns.
    const int threads = std::max(1, std::min<int>(setup.concurrency, static_cast<int>(setup.games.size())));
    auto play = [&](int slot) {
        ThreadWorkers mine;
        mine.workers.resize(setup.contestants.size());
        for (;;) {
            if (stop.load())
                return;
            // The atomic increment gives each index to one thread only.
            const long index = next++;
            if (index >= static_cast<long>(setup.games.size()))
                return;
            const ScheduledGame &game = setup.games[static_cast<size_t>(index)];
            EngineWorker *players[2] = {nullptr, nullptr};
            const int engines[2] = {game.black, game.white};
            for (int c = 0; c < 2; c++) {
                std::unique_ptr<EngineWorker> &worker = mine.workers[static_cast<size_t>(engines[c])];
                if (!worker)
                    worker = std::make_unique<EngineWorker>();
                if (!worker->running()) {
                    const Contestant &who = setup.contestants[static_cast<size_t>(engines[c])];
                    EngineSetup engine = who.setup;
                    // Label and slot keep threads that run the same engine apart: contestant A on
                    // thread 2 gets the folder A2.
                    engine.config_folder = setup.private_root + "/" + who.label + std::to_string(slot);
                    std::string why;
                    if (!prepareprivatestore(engine.config_folder, why) || !worker->start(engine, why)) {
                        std::lock_guard<std::mutex> guard(lock);
                        // Only the first reason is kept; stop then brings the other threads to an
                        // end.
                        if (first_error.empty())
                            first_error = why;
                        stop = true;
                        return;
                    }
                }
                players[c] = worker.get();
            }
            FinishedGame done;
            done.game = game;
            const char labels[2] = {setup.contestants[static_cast<size_t>(game.black)].label,
                                    setup.contestants[static_cast<size_t>(game.white)].label};
            for (const auto &[name, value] : std::vector<std::pair<const char *, std::string>>{
                     {"Event", "Quor match"},
                     {"Round", std::to_string(index + 1)},
                     {"Black", setup.contestants[static_cast<size_t>(game.black)].name + " (" + labels[0] + ")"},
                     {"White", setup.contestants[static_cast<size_t>(game.white)].name + " (" + labels[1] + ")"}})
                pdnsettag(done.pdn, name, value);
            done.report = playgame(players, labels, setup.openings[game.opening], setup.rules, stop, done.pdn);
            // Held until the end of the pass, so finished needs no lock of its own, but a slow one
            // holds up the other threads.
            std::lock_guard<std::mutex> guard(lock);
            if (!finished(done))
                stop = true;
        }
    };
    std::vector<std::thread> pool;
    // Slot 0 is the calling thread, so one thread fewer is created.
    for (int t = 1; t < threads; t++)
        pool.emplace_back(play, t);
    play(0);
    for (std::thread &t : pool)
        t.join();
    // All threads have been joined, so no lock is needed here. A match ended by stop alone still
    // returns true.
    if (!first_error.empty()) {
        error = first_error;
        return false;
    }
    return true;
}

} // namespace quor::tools
