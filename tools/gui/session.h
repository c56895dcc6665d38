// What the board page works on: one game, who plays which side, and the one engine searching
// it. Every request of the page is one call here, under one lock, and every change is sent to
// the open pages as an event carrying the whole new state.
//
// Each state has a number that grows with every change, and each search line one of its own:
// answers and events reach a page by several connections and may arrive out of order, and the
// page keeps only what is newer than what it shows. The engine counts as thinking from the
// request that starts a search until its result is in the game, so that no state shows the
// engine idle without its move, or its move with the engine still thinking.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "engine_library.h"
#include "events.h"
#include "game.h"
#include "search.h"

namespace quor::tools {

class GuiSession {
public:
    GuiSession(const EngineLibrary &engine, EventHub &events);
    ~GuiSession();
    GuiSession(const GuiSession &) = delete;
    GuiSession &operator=(const GuiSession &) = delete;

    // The requests; each throws a Refusal and changes nothing when it cannot be done, and
    // otherwise returns the new state (or, where noted, its own answer).
    nlohmann::json state();
    nlohmann::json newgame(const nlohmann::json &body);
    nlohmann::json move(const nlohmann::json &body);
    nlohmann::json undo();
    nlohmann::json redo();
    nlohmann::json goto_(const nlohmann::json &body);
    nlohmann::json players(const nlohmann::json &body);
    nlohmann::json go();
    nlohmann::json analyze(const nlohmann::json &body);
    nlohmann::json stop();
    nlohmann::json evaluation();                        // the terms and the database value
    nlohmann::json settings();                          // every setting the page may change
    nlohmann::json setsetting(const nlohmann::json &body); // the engine's reply
    std::string pdn();                                  // the game as a game file
    nlohmann::json loadpdn(const nlohmann::json &body); // or the list of games to choose from

    // The last page closed: nobody watches the search any more.
    void pageclosed();
    // Stops any search at once; later searches are refused.
    void shutdown();

private:
    // Callers hold mutex_.
    nlohmann::json statejson() const;
    void changed();
    void requireidle() const;
    std::string enginecommand(const std::string &command, bool &handled);
    void startsearch(SearchTask task);
    void autoplay();
    nlohmann::json stepto(long ply);
    void setinfo(nlohmann::json info);

    // Engine callbacks.
    void progress(unsigned job, SearchTask task, const Position &position, const std::string &line);
    void finished(unsigned job, SearchTask task, const Position &position, const EngineMove &move);

    const EngineLibrary &engine_;
    const std::string name_;
    EventHub &events_;
    const unsigned long session_; // tells this server's states from an earlier one's
    std::atomic<bool> closing_{false};

    mutable std::mutex mutex_; // guards everything below
    unsigned long version_ = 0;
    unsigned long info_serial_ = 0;
    GuiGame game_;
    bool engine_black_ = false;
    bool engine_white_ = false;
    double seconds_;
    // The engine may move by itself once a person has moved or asked it to, not after stepping
    // back through the game.
    bool autoplay_ = false;
    // Whether the engine's record of the game's positions follows this game: its own moves
    // continue it, anything else starts it afresh.
    bool history_follows_ = false;
    SearchTask thinking_ = TASK_NONE;
    unsigned job_ = 0; // the search whose result the game waits for
    nlohmann::json info_;
    std::string error_;

    // Last, so that it is stopped before what its callbacks use goes away.
    std::unique_ptr<EngineSearch> search_;
};

} // namespace quor::tools
