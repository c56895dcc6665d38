/*
 * Turns the page's requests into changes of one game under one mutex, and feeds search results
 * back into it through callbacks that take the same mutex. A request that changes the game first
 * makes sure no search runs, alters the game, may let autoplay start the engine's reply, then
 * publishes the new state and returns it. startsearch notes its job number, and finished accepts
 * only a result carrying that number. After a move search, finished plays the move and calls
 * autoplay again, which is how an engine holding both sides keeps going.
 */
#include "session.h"

#include <cmath>
#include <random>

#include "board/movegen.h"
#include "fen.h"
#include "hostargs.h"
#include "httpjson.h"
#include "notation.h"
#include "searchline.h"

namespace quor::tools {

namespace {

using nlohmann::json;

constexpr double DEFAULT_MOVE_SECONDS = 1.0;
constexpr double MAX_MOVE_SECONDS = 3600;

// Indexed by the engine's result code itself, with no offset, so the order here has to follow
// those codes.
const char *const CLAIMS[] = {"claims a draw", "claims a win", "claims a loss"};

const Refusal THINKING{HTTP_CONFLICT, "the engine is thinking: stop it first"};

size_t legalcount(const Position &position) {
    MoveList list;
    return static_cast<size_t>(legalmoves(position, list));
}

bool sameposition(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk && a.side == b.side;
}

// A number a page is unlikely to have seen from an earlier server on the same port; exact in
// a script's numbers.
unsigned long sessionnumber() {
    // One draw is an unsigned int; with 32 bits it stays below 2^53, up to which a script's
    // doubles hold whole numbers exactly.
    std::random_device random;
    return random();
}

} // namespace

GuiSession::GuiSession(const EngineLibrary &engine, EventHub &events)
    : engine_(engine), name_(enginename(engine)), events_(events), session_(sessionnumber()),
      seconds_(DEFAULT_MOVE_SECONDS) {
    gamenew(game_, initialposition());
    SearchCallbacks callbacks;
    callbacks.progress = [this](unsigned job, SearchTask task, const Position &position, const std::string &line) {
        progress(job, task, position, line);
    };
    callbacks.finished = [this](unsigned job, SearchTask task, const Position &position, const EngineMove &move) {
        finished(job, task, position, move);
    };
    search_ = std::make_unique<EngineSearch>(engine, callbacks);
}

GuiSession::~GuiSession() { shutdown(); }

void GuiSession::shutdown() {
    // No lock is taken, so this works while a request holds mutex_; closing_ is atomic for that
    // reason, and set first so that no new search follows.
    closing_ = true;
    search_->shutdown();
}

// ---- what the page sees ------------------------------------------------------------------

json GuiSession::statejson() const {
    json state = gamejson(game_);
    state["session"] = session_;
    state["version"] = version_;
    state["engine"] = {{"name", name_},
                       {"black", engine_black_},
                       {"white", engine_white_},
                       {"seconds", seconds_},
                       {"busy", thinking_ != TASK_NONE},
                       {"task", taskname(thinking_)}};
    state["info"] = info_;
    state["error"] = error_;
    return state;
}

// Published under the lock, so that the events go out in the order of their numbers.
void GuiSession::changed() {
    version_++;
    events_.publish("state", statejson().dump());
}

void GuiSession::setinfo(json info) {
    info["session"] = session_;
    info["serial"] = ++info_serial_;
    info_ = info;
    events_.publish("info", info.dump());
}

void GuiSession::requireidle() const {
    // thinking_ is cleared only by finished, so the gap between the end of a search and its move
    // entering the game counts as busy too.
    if (thinking_ != TASK_NONE)
        throw THINKING;
}

std::string GuiSession::enginecommand(const std::string &command, bool &handled) {
    requireidle();
    std::string reply;
    if (!search_->command(command, reply, handled))
        throw THINKING;
    return reply;
}

json GuiSession::state() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statejson();
}

// ---- searches ----------------------------------------------------------------------------

void GuiSession::startsearch(SearchTask task) {
    requireidle();
    Referee referee;
    gamereferee(game_, referee);
    if (refereestate(referee) != GAME_ON)
        throw Refusal{HTTP_CONFLICT, "the game is over: there is nothing to search"};
    int flags = 0;
    double budget = UNTIL_STOPPED_SECONDS;
    bool follows = history_follows_;
    if (task == TASK_MOVE) {
        // The first engine move of a new game resets the engine's record, its next one passes no
        // flag and continues it; an analysis in between makes the next move reset again.
        budget = seconds_;
        flags = follows ? 0 : QUOR_RESET_HISTORY;
        follows = true;
    } else {
        // The engine records the positions it searches as the game's; a later move starts
        // that record afresh.
        follows = false;
        flags = QUOR_RESET_HISTORY | (task == TASK_SCORES ? QUOR_ALL_SCORES : 0);
    }
    const unsigned job = closing_ ? 0 : search_->start(task, referee.position, budget, flags);
    if (job == 0)
        throw THINKING;
    // Nothing above has touched the session, so a refusal leaves it as it was. The caller's lock
    // holds finished back until job_ is stored, so even a search that ends at once meets its own
    // number.
    job_ = job;
    thinking_ = task;
    history_follows_ = follows;
    info_ = json::object();
    error_.clear();
}

void GuiSession::autoplay() {
    // Callers run this before changed, so that one published state shows both the new position and
    // the engine already thinking about it.
    if (closing_ || !autoplay_ || thinking_ != TASK_NONE)
        return;
    Referee referee;
    gamereferee(game_, referee);
    if (refereestate(referee) != GAME_ON || !(referee.position.side == BLACK ? engine_black_ : engine_white_))
        return;
    try {
        startsearch(TASK_MOVE);
    } catch (const Refusal &) {
        // Shutting down: no more searches.
    }
}

void GuiSession::progress(unsigned job, SearchTask task, const Position &position, const std::string &line) {
    // Scoring every move, the engine also writes the lines of its searches after each move,
    // seen from the other side; only its score lines speak of the shown position.
    json info = task == TASK_SCORES ? scorelinejson(position, line) : searchlinejson(position, line);
    // Unreadable lines give null. A score line counts only with one score for each legal move:
    // with 7 legal moves, a line of 6 is dropped.
    if (info.is_null() || (task == TASK_SCORES && info["scores"].size() != legalcount(position)))
        return;
    info["task"] = taskname(task);
    std::lock_guard<std::mutex> lock(mutex_);
    if (job == job_ && thinking_ != TASK_NONE) // a late line of a search already ended is old
        setinfo(info);
}

void GuiSession::finished(unsigned job, SearchTask task, const Position &position, const EngineMove &move) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job != job_)
        return;
    // Cleared before autoplay below, which would otherwise return at once; it also makes progress
    // drop late lines of this search.
    thinking_ = TASK_NONE;
    job_ = 0;
    Move found{};
    // The engine hands back a board, not a move, so the legal move leading to that board is looked
    // up; without one nothing is played.
    const bool legal = move.readable && findsuccessor(position, move.after, found);
    // The last line stays shown: the scores of every move are kept with it.
    json info = task == TASK_SCORES ? info_ : searchlinejson(position, move.reply);
    if (task == TASK_SCORES) {
        const json last = scorelinejson(position, move.reply);
        if (!last.is_null() && last["scores"].size() == legalcount(position))
            info = last;
        info["line"] = move.reply;
    }
    info["task"] = taskname(task);
    if (task != TASK_MOVE && legal) {
        char text[NOTATION_SIZE];
        notatemove(position, found, text);
        info["best"] = text;
    }
    setinfo(info);
    if (task == TASK_MOVE) {
        Referee referee;
        gamereferee(game_, referee);
        if (!legal) {
            error_ = name_ + " handed back a board that is no legal move; it plays no more";
            // Taking both sides from the engine matters: the position is unchanged, so autoplay
            // would otherwise start the same search again, possibly without end.
            engine_black_ = engine_white_ = false;
        } else if (sameposition(referee.position, position)) {
            const std::string claim = move.result >= QUOR_RESULT_DRAW && move.result < QUOR_RESULT_NONE
                                          ? name_ + " " + CLAIMS[move.result]
                                          : "";
            gameplay(game_, found, claim);
        }
    }
    autoplay();
    changed();
}

void GuiSession::pageclosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without this, finished would play the stopped move and let autoplay start another search
    // with no page open.
    autoplay_ = false;
    search_->stop();
}

// ---- the game ----------------------------------------------------------------------------

json GuiSession::newgame(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireidle();
    Position start;
    std::string reason;
    // Parsed into a local first, so a bad position leaves the current game alone. The players and
    // their time carry over to the new game.
    if (!parsefen((body.contains("position") ? stringfield(body, "position") : "start").c_str(), start, reason))
        throw Refusal{HTTP_BAD_REQUEST, "bad position: " + reason};
    gamenew(game_, start);
    history_follows_ = false;
    autoplay_ = true;
    info_ = json::object();
    error_.clear();
    autoplay();
    changed();
    return statejson();
}

json GuiSession::move(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireidle();
    const std::string text = stringfield(body, "move");
    Referee referee;
    gamereferee(game_, referee);
    if (refereestate(referee) != GAME_ON)
        throw Refusal{HTTP_CONFLICT, "the game is over"};
    Move move{};
    const MoveParse parse = parsemove(referee.position, text.c_str(), move);
    if (parse != MOVE_FOUND)
        throw Refusal{HTTP_BAD_REQUEST, "illegal move '" + text + "': " + moveparsetext(parse)};
    gameplay(game_, move, "");
    // Brings the engine back in after a stop, a load or a step through the game, each of which had
    // switched autoplay off.
    autoplay_ = true;
    error_.clear();
    autoplay();
    changed();
    return statejson();
}

json GuiSession::stepto(long ply) {
    requireidle();
    // Bounds are left to gamegoto: with shown at 0, undo asks for -1, and a false return becomes
    // the refusal.
    if (!gamegoto(game_, static_cast<int>(ply)))
        throw Refusal{HTTP_BAD_REQUEST, "no such move in the game"};
    autoplay_ = false;
    history_follows_ = false;
    changed();
    return statejson();
}

json GuiSession::undo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stepto(game_.shown - 1);
}

json GuiSession::redo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stepto(game_.shown + 1);
}

json GuiSession::goto_(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The upper bound is inclusive: with 10 entries in line, plies 0 to 10 can be asked for.
    return stepto(integerfield(body, "ply", 0, static_cast<long>(game_.line.size())));
}

json GuiSession::players(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Allowed during a search: autoplay then does nothing, the search keeps its old time, and the
    // new values count from the next one. Fields are checked before the first is stored, so a
    // refusal changes nothing.
    const bool black = boolfield(body, "black", engine_black_);
    const bool white = boolfield(body, "white", engine_white_);
    double time = seconds_;
    if (body.contains("seconds")) {
        const json &item = body["seconds"];
        if (!item.is_number() || !std::isfinite(item.get<double>()) || item.get<double>() <= 0 ||
            item.get<double>() > MAX_MOVE_SECONDS)
            throw Refusal{HTTP_BAD_REQUEST, "'seconds' must be a number above 0 and at most 3600"};
        time = item.get<double>();
    }
    engine_black_ = black;
    engine_white_ = white;
    seconds_ = time;
    autoplay_ = true;
    autoplay();
    changed();
    return statejson();
}

json GuiSession::go() {
    std::lock_guard<std::mutex> lock(mutex_);
    requireidle();
    autoplay_ = true;
    // Searches for the side to move whoever is set to play it, unlike autoplay.
    startsearch(TASK_MOVE);
    changed();
    return statejson();
}

json GuiSession::analyze(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireidle();
    startsearch(boolfield(body, "scores", false) ? TASK_SCORES : TASK_ANALYSIS);
    changed();
    return statejson();
}

json GuiSession::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A stopped move is still played; the engine does not start the next one by itself.
    autoplay_ = false;
    search_->stop();
    // This answer still shows a running search as busy: finished needs the lock held here, and
    // publishes the next state once it gets it.
    return statejson();
}

// ---- game files --------------------------------------------------------------------------

std::string GuiSession::pdn() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes by who plays now, so a side handed over during the game bears only its present player's
    // name.
    return gamepdn(game_, engine_black_ ? name_ : "Human", engine_white_ ? name_ : "Human");
}

json GuiSession::loadpdn(const json &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireidle();
    std::vector<PdnGame> games;
    std::string error;
    if (!pdnread(stringfield(body, "pdn"), games, error))
        throw Refusal{HTTP_BAD_REQUEST, "bad game file: " + error};
    if (games.empty())
        throw Refusal{HTTP_BAD_REQUEST, "the file holds no game"};
    long chosen = 0;
    if (body.contains("game")) {
        chosen = integerfield(body, "game", 0, static_cast<long>(games.size()) - 1);
    } else if (games.size() > 1) {
        // Several games: the page lets the user choose one and asks again.
        json list = json::array();
        for (const PdnGame &one : games) {
            const char *black = pdntag(one, "Black");
            const char *white = pdntag(one, "White");
            const char *event = pdntag(one, "Event");
            list.push_back({{"black", black != nullptr ? black : "?"},
                            {"white", white != nullptr ? white : "?"},
                            {"event", event != nullptr ? event : ""},
                            {"result", resulttext(one.result)},
                            {"moves", one.moves.size()}});
        }
        // Nothing has been changed or published at this point; loading waits for a request that
        // names the game.
        return json{{"choose", list}};
    }
    gameload(game_, games[static_cast<size_t>(chosen)]);
    // Keeps the engine from moving in the loaded game until move, go or players asks for it.
    autoplay_ = false;
    history_follows_ = false;
    info_ = json::object();
    changed();
    return statejson();
}

} // namespace quor::tools
