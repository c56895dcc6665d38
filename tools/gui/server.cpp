#include "server.h"

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

#include "board/movegen.h"
#include "enginesettings.h"
#include "events.h"
#include "fen.h"
#include "game.h"
#include "hostargs.h"
#include "notation.h"
#include "page.h"
#include "search.h"
#include "searchline.h"

namespace quor::tools {

namespace {

using nlohmann::json;

constexpr const char *LOCAL_ADDRESS = "127.0.0.1";
constexpr const char *LOCAL_NAME = "localhost";
constexpr double DEFAULT_MOVE_SECONDS = 1.0;
constexpr double MAX_MOVE_SECONDS = 3600;
// An idle page stream sends a comment this often, which is how a closed page is noticed.
constexpr auto STREAM_PATIENCE = std::chrono::milliseconds(500);
constexpr time_t KEEP_ALIVE_SECONDS = 1; // idle connections must not hold up a shutdown
constexpr int HTTP_BAD_REQUEST = 400;
constexpr int HTTP_FORBIDDEN = 403;
constexpr int HTTP_NOT_FOUND = 404;
constexpr int HTTP_CONFLICT = 409;
constexpr int HTTP_TOO_LARGE = 413;
constexpr int HTTP_UNSUPPORTED_TYPE = 415;
constexpr int HTTP_UNAVAILABLE = 503;

// The settings the page may change are the engine's own, through its set command, with the
// ranges the tool's settings command takes; all scores is the page's own button, since every
// move of a game searched for all its scores would be no game.
constexpr const char *PAGE_LEAVES_OUT = "allscores";
constexpr size_t MAX_FOLDER_LENGTH = 255; // the engine keeps 256 bytes, the terminating zero included

const char *const DATABASE_RESULTS[] = {"not covered", "win for the side to move", "loss for the side to move",
                                        "draw", "not in memory"};

// An error the page shows as it stands; the request changed nothing.
struct Refusal {
    int status;
    std::string message;
};

void sendjson(httplib::Response &response, const json &body, int status = 200) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

void senderror(httplib::Response &response, int status, const std::string &message) {
    sendjson(response, {{"error", message}}, status);
}

json readbody(const httplib::Request &request) {
    if (request.body.empty())
        return json::object();
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw Refusal{HTTP_BAD_REQUEST, "the request body is not a JSON object"};
    return body;
}

std::string stringfield(const json &body, const char *name) {
    const auto item = body.find(name);
    if (item == body.end() || !item->is_string())
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be a text"};
    return item->get<std::string>();
}

long integerfield(const json &body, const char *name, long low, long high) {
    const auto item = body.find(name);
    if (item == body.end() || !item->is_number_integer() || item->get<long>() < low || item->get<long>() > high)
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be a whole number from " +
                                            std::to_string(low) + " to " + std::to_string(high)};
    return item->get<long>();
}

bool boolfield(const json &body, const char *name, bool fallback) {
    const auto item = body.find(name);
    if (item == body.end())
        return fallback;
    if (!item->is_boolean())
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be true or false"};
    return item->get<bool>();
}

size_t legalcount(const Position &position) {
    MoveList list;
    return static_cast<size_t>(legalmoves(position, list));
}

} // namespace

struct GuiServer::State {
    explicit State(const EngineLibrary &library);

    // Request handling.
    void route();
    bool allowed(const httplib::Request &request, httplib::Response &response) const;
    // action returns what to answer, or null for the new state.
    void post(const char *path, std::function<json(const json &)> action);
    void stream(const httplib::Request &request, httplib::Response &response);

    // What the page sees; callers hold `mutex`.
    json statejson() const;
    void changed(); // tells every page to read the state again
    void requireidle() const;
    void startsearch(SearchTask task);
    void autoplay();
    bool engineplays(int side) const { return side == BLACK ? engine_black : engine_white; }

    // Engine callbacks.
    void finished(SearchTask task, const Position &position, const EngineMove &move);

    const EngineLibrary &engine;
    std::string name;
    httplib::Server http;
    EventHub events;
    int port = -1;
    std::string local_hosts[2]; // the Host values that name this server
    std::atomic<bool> closing{false};
    std::atomic<int> pages{0};

    mutable std::mutex mutex; // guards everything below
    GuiGame game;
    bool engine_black = false;
    bool engine_white = false;
    double seconds = DEFAULT_MOVE_SECONDS;
    // The engine may move by itself once a person has moved or asked it to, not after stepping
    // back through the game.
    bool autoplay_on = false;
    // Whether the engine's record of the game's positions follows this game: its own moves
    // continue it, anything else starts it afresh.
    bool history_follows = false;
    json last_info;
    std::string last_error;

    // Last, so that it is stopped before what its callbacks use goes away.
    std::unique_ptr<EngineSearch> search;
};

GuiServer::State::State(const EngineLibrary &library) : engine(library), name(enginename(library)) {
    gamenew(game, initialposition());
    SearchCallbacks callbacks;
    callbacks.progress = [this](SearchTask task, const Position &position, const std::string &line) {
        // Scoring every move, the engine also writes the lines of its searches after each move,
        // seen from the other side; only its score lines speak of the shown position.
        json info = task == TASK_SCORES ? scorelinejson(position, line) : searchlinejson(position, line);
        if (info.is_null() || (task == TASK_SCORES && info["scores"].size() != legalcount(position)))
            return;
        info["task"] = taskname(task);
        {
            std::lock_guard<std::mutex> lock(mutex);
            last_info = info;
        }
        events.publish("info", info.dump());
    };
    callbacks.finished = [this](SearchTask task, const Position &position, const EngineMove &move) {
        finished(task, position, move);
    };
    callbacks.idle = [this] {
        std::lock_guard<std::mutex> lock(mutex);
        autoplay();
    };
    search = std::make_unique<EngineSearch>(engine, callbacks);
    route();
}

bool GuiServer::State::allowed(const httplib::Request &request, httplib::Response &response) const {
    const std::string host = request.get_header_value("Host");
    if (host != local_hosts[0] && host != local_hosts[1]) {
        senderror(response, HTTP_FORBIDDEN, "only this machine's own address may be used");
        return false;
    }
    if (request.has_header("Origin")) {
        const std::string origin = request.get_header_value("Origin");
        if (origin != "http://" + host) {
            senderror(response, HTTP_FORBIDDEN, "requests from other pages are refused");
            return false;
        }
    }
    return true;
}

void GuiServer::State::changed() { events.publish("state", "{}"); }

void GuiServer::State::requireidle() const {
    if (search->busy())
        throw Refusal{HTTP_CONFLICT, "the engine is thinking: stop it first"};
}

json GuiServer::State::statejson() const {
    json state = gamejson(game);
    state["engine"] = {{"name", name},           {"black", engine_black},
                       {"white", engine_white},  {"seconds", seconds},
                       {"busy", search->busy()}, {"task", taskname(search->task())}};
    state["info"] = last_info;
    state["error"] = last_error;
    return state;
}

void GuiServer::State::startsearch(SearchTask task) {
    Referee referee;
    gamereferee(game, referee);
    if (refereestate(referee) != GAME_ON)
        throw Refusal{HTTP_CONFLICT, "the game is over: there is nothing to search"};
    int flags = 0;
    double budget = UNTIL_STOPPED_SECONDS;
    if (task == TASK_MOVE) {
        budget = seconds;
        flags = history_follows ? 0 : QUOR_RESET_HISTORY;
        history_follows = true;
    } else {
        // The engine records the positions it searches as the game's; a later move starts
        // that record afresh.
        history_follows = false;
        flags = QUOR_RESET_HISTORY | (task == TASK_SCORES ? QUOR_ALL_SCORES : 0);
    }
    last_info = json::object();
    last_error.clear();
    if (!search->start(task, referee.position, budget, flags))
        throw Refusal{HTTP_CONFLICT, "the engine is thinking: stop it first"};
    changed();
}

void GuiServer::State::autoplay() {
    if (closing || !autoplay_on || search->busy())
        return;
    Referee referee;
    gamereferee(game, referee);
    if (refereestate(referee) != GAME_ON || !engineplays(referee.position.side))
        return;
    try {
        startsearch(TASK_MOVE);
    } catch (const Refusal &) {
        // Busy after all: the search that runs will call back when it ends.
    }
}

void GuiServer::State::finished(SearchTask task, const Position &position, const EngineMove &move) {
    json done = {{"task", taskname(task)}, {"reply", std::string(move.reply)}};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (task != TASK_SCORES) {
            last_info = searchlinejson(position, move.reply);
            last_info["task"] = taskname(task);
        }
        Move found{};
        const bool legal = move.readable && findsuccessor(position, move.after, found);
        if (legal) {
            char text[NOTATION_SIZE];
            notatemove(position, found, text);
            done["move"] = text;
        }
        if (task == TASK_MOVE) {
            Referee referee;
            gamereferee(game, referee);
            if (!legal) {
                last_error = name + " handed back a board that is no legal move; it plays no more";
                engine_black = engine_white = false;
            } else if (referee.position.bm == position.bm && referee.position.bk == position.bk &&
                       referee.position.wm == position.wm && referee.position.wk == position.wk &&
                       referee.position.side == position.side) {
                static const char *const CLAIMS[] = {"claims a draw", "claims a win", "claims a loss"};
                const std::string claim =
                    move.result >= QUOR_RESULT_DRAW && move.result < QUOR_RESULT_NONE ? name + " " + CLAIMS[move.result]
                                                                                      : "";
                gameplay(game, found, claim);
            }
        }
    }
    events.publish("done", done.dump());
    changed();
}

void GuiServer::State::post(const char *path, std::function<json(const json &)> action) {
    http.Post(path, [this, action](const httplib::Request &request, httplib::Response &response) {
        try {
            // A JSON body cannot be sent from another site without the browser asking first,
            // and that question is refused with the rest.
            const std::string type = request.get_header_value("Content-Type");
            if (!request.body.empty() && type.compare(0, 16, "application/json") != 0)
                throw Refusal{HTTP_UNSUPPORTED_TYPE, "the request body must be JSON"};
            const json body = readbody(request);
            std::lock_guard<std::mutex> lock(mutex);
            const json answer = action(body);
            sendjson(response, answer.is_null() ? statejson() : answer);
        } catch (const Refusal &refusal) {
            senderror(response, refusal.status, refusal.message);
        }
    });
}

void GuiServer::State::stream(const httplib::Request &, httplib::Response &response) {
    if (pages.fetch_add(1) >= MAX_PAGES) {
        pages.fetch_sub(1);
        senderror(response, HTTP_UNAVAILABLE, "too many pages are open");
        return;
    }
    auto cursor = std::make_shared<unsigned long>(events.latest());
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink &sink) {
            std::string text;
            if (!events.next(*cursor, text, STREAM_PATIENCE) || closing)
                return false;
            if (text.empty())
                text = ": waiting\n\n";
            return sink.write(text.data(), text.size());
        },
        [this](bool) {
            // The last page closed: nobody watches the search any more.
            if (pages.fetch_sub(1) == 1) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    autoplay_on = false;
                }
                search->stop();
            }
        });
}

void GuiServer::State::route() {
    http.set_payload_max_length(MAX_BODY_BYTES);
    http.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    http.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        return allowed(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                          : httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (!response.body.empty())
            return;
        const int status = response.status;
        senderror(response, status,
                  status == HTTP_TOO_LARGE   ? "the request is too large"
                  : status == HTTP_NOT_FOUND ? "no such page or request"
                                             : "the request was refused");
    });

    http.Get("/api/state", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard<std::mutex> lock(mutex);
        sendjson(response, statejson());
    });
    http.Get("/api/events", [this](const httplib::Request &request, httplib::Response &response) {
        stream(request, response);
    });

    post("/api/new", [this](const json &body) {
        requireidle();
        Position start;
        std::string reason;
        if (!parsefen((body.contains("position") ? stringfield(body, "position") : "start").c_str(), start, reason))
            throw Refusal{HTTP_BAD_REQUEST, "bad position: " + reason};
        gamenew(game, start);
        history_follows = false;
        autoplay_on = true;
        last_info = json::object();
        last_error.clear();
        changed();
        autoplay();
        return json();
    });
    post("/api/move", [this](const json &body) {
        requireidle();
        const std::string text = stringfield(body, "move");
        Referee referee;
        gamereferee(game, referee);
        if (refereestate(referee) != GAME_ON)
            throw Refusal{HTTP_CONFLICT, "the game is over"};
        Move move{};
        const MoveParse parse = parsemove(referee.position, text.c_str(), move);
        if (parse != MOVE_FOUND)
            throw Refusal{HTTP_BAD_REQUEST, "illegal move '" + text + "': " + moveparsetext(parse)};
        gameplay(game, move, "");
        autoplay_on = true;
        last_error.clear();
        changed();
        autoplay();
        return json();
    });
    const auto stepto = [this](long ply) {
        requireidle();
        if (!gamegoto(game, static_cast<int>(ply)))
            throw Refusal{HTTP_BAD_REQUEST, "no such move in the game"};
        autoplay_on = false;
        history_follows = false;
        changed();
        return json();
    };
    post("/api/undo", [this, stepto](const json &) { return stepto(game.shown - 1); });
    post("/api/redo", [this, stepto](const json &) { return stepto(game.shown + 1); });
    post("/api/goto", [this, stepto](const json &body) {
        return stepto(integerfield(body, "ply", 0, static_cast<long>(game.line.size())));
    });
    post("/api/players", [this](const json &body) {
        const bool black = boolfield(body, "black", engine_black);
        const bool white = boolfield(body, "white", engine_white);
        double time = seconds;
        if (body.contains("seconds")) {
            const json &item = body["seconds"];
            if (!item.is_number() || !std::isfinite(item.get<double>()) || item.get<double>() <= 0 ||
                item.get<double>() > MAX_MOVE_SECONDS)
                throw Refusal{HTTP_BAD_REQUEST, "'seconds' must be a number above 0 and at most 3600"};
            time = item.get<double>();
        }
        engine_black = black;
        engine_white = white;
        seconds = time;
        autoplay_on = true;
        changed();
        autoplay();
        return json();
    });
    post("/api/go", [this](const json &) {
        requireidle();
        autoplay_on = true;
        startsearch(TASK_MOVE);
        return json();
    });
    post("/api/analyze", [this](const json &body) {
        requireidle();
        startsearch(boolfield(body, "scores", false) ? TASK_SCORES : TASK_ANALYSIS);
        return json();
    });
    post("/api/stop", [this](const json &) {
        // A stopped move is still played; the engine does not start the next one by itself.
        autoplay_on = false;
        search->stop();
        return json();
    });

    http.Get("/api/eval", [this](const httplib::Request &, httplib::Response &response) {
        try {
            std::lock_guard<std::mutex> lock(mutex);
            Referee referee;
            gamereferee(game, referee);
            char fen[FEN_SIZE];
            writefen(referee.position, fen);
            std::string reply;
            bool handled = false;
            if (!search->command(std::string("staticevaluation ") + fen, reply, handled))
                throw Refusal{HTTP_CONFLICT, "the engine is thinking: stop it first"};
            if (!handled)
                throw Refusal{HTTP_CONFLICT, name + " has no static evaluation"};
            // "Name:\tvalue" lines after a heading.
            json terms = json::array();
            json result = {{"reply", reply}};
            std::istringstream lines(reply);
            std::string line;
            while (std::getline(lines, line)) {
                const size_t tab = line.find(":\t");
                if (tab == std::string::npos)
                    continue;
                const std::string term = line.substr(0, tab);
                const long value = strtol(line.c_str() + tab + 2, nullptr, 10);
                if (term == "Database") {
                    result["database"] = value;
                    result["databasetext"] =
                        value >= 0 && value < 5 ? DATABASE_RESULTS[value] : "unknown code " + std::to_string(value);
                } else {
                    terms.push_back({{"name", term}, {"value", value}});
                }
            }
            result["terms"] = terms;
            sendjson(response, result);
        } catch (const Refusal &refusal) {
            senderror(response, refusal.status, refusal.message);
        }
    });

    http.Get("/api/settings", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard<std::mutex> lock(mutex);
        json settings = json::object();
        for (int i = 0; i < SETTING_RULE_COUNT; i++) {
            const SettingRule &setting = SETTING_RULES[i];
            if (strcmp(setting.name, PAGE_LEAVES_OUT) == 0)
                continue;
            std::string reply;
            bool handled = false;
            if (!search->command(std::string("get ") + setting.name, reply, handled)) {
                senderror(response, HTTP_CONFLICT, "the engine is thinking: stop it first");
                return;
            }
            settings[setting.name] = handled ? json(reply) : json(nullptr);
        }
        sendjson(response, settings);
    });
    http.Post("/api/settings", [this](const httplib::Request &request, httplib::Response &response) {
        try {
            if (request.get_header_value("Content-Type").compare(0, 16, "application/json") != 0)
                throw Refusal{HTTP_UNSUPPORTED_TYPE, "the request body must be JSON"};
            const json body = readbody(request);
            const std::string setting = stringfield(body, "name");
            const SettingRule *rule = nullptr;
            std::string names;
            for (int i = 0; i < SETTING_RULE_COUNT; i++) {
                if (strcmp(SETTING_RULES[i].name, PAGE_LEAVES_OUT) == 0)
                    continue;
                names += std::string(names.empty() ? "" : ", ") + SETTING_RULES[i].name;
                if (setting == SETTING_RULES[i].name)
                    rule = &SETTING_RULES[i];
            }
            if (rule == nullptr)
                throw Refusal{HTTP_BAD_REQUEST, "no setting '" + setting + "': " + names};
            std::string command = "set " + setting + " ";
            if (rule->low > rule->high) {
                // A folder. Whether it exists is the engine's to find out when it reads it: the
                // server looks at no path of the machine.
                const std::string path = stringfield(body, "value");
                if (path.size() > MAX_FOLDER_LENGTH)
                    throw Refusal{HTTP_BAD_REQUEST, "the folder's path is longer than 255 characters"};
                for (const char c : path)
                    if (static_cast<unsigned char>(c) < ' ')
                        throw Refusal{HTTP_BAD_REQUEST, "the folder's path holds a control character"};
                command += path;
            } else {
                command += std::to_string(integerfield(body, "value", rule->low, rule->high));
            }
            std::lock_guard<std::mutex> lock(mutex);
            std::string reply;
            bool handled = false;
            if (!search->command(command, reply, handled))
                throw Refusal{HTTP_CONFLICT, "the engine is thinking: stop it first"};
            sendjson(response, {{"handled", handled}, {"reply", reply}});
        } catch (const Refusal &refusal) {
            senderror(response, refusal.status, refusal.message);
        }
    });

    http.Get("/api/pdn", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string black = engine_black ? name : "Human";
        const std::string white = engine_white ? name : "Human";
        response.set_header("Cache-Control", "no-store");
        response.set_content(gamepdn(game, black, white), "application/x-pdn; charset=utf-8");
    });
    post("/api/pdn", [this](const json &body) {
        requireidle();
        std::vector<PdnGame> games;
        std::string error;
        if (!pdnread(stringfield(body, "pdn"), games, error))
            throw Refusal{HTTP_BAD_REQUEST, "bad game file: " + error};
        if (games.empty())
            throw Refusal{HTTP_BAD_REQUEST, "the file holds no game"};
        long chosen = 0;
        if (body.contains("game"))
            chosen = integerfield(body, "game", 0, static_cast<long>(games.size()) - 1);
        else if (games.size() > 1) {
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
            return json{{"choose", list}};
        }
        gameload(game, games[static_cast<size_t>(chosen)]);
        autoplay_on = false;
        history_follows = false;
        last_info = json::object();
        changed();
        return json();
    });

    http.Get(".*", [](const httplib::Request &request, httplib::Response &response) {
        const PageFile *file = pagefile(request.path);
        if (file == nullptr) {
            senderror(response, HTTP_NOT_FOUND, "no such page or request");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        // The page runs only its own script and talks only to this server.
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
        response.set_content(reinterpret_cast<const char *>(file->data), file->size, file->type);
    });
}

GuiServer::GuiServer(const EngineLibrary &engine) : state_(std::make_unique<State>(engine)) {}

GuiServer::~GuiServer() { shutdown(); }

int GuiServer::bind(int port) {
    const int bound = port == 0 ? state_->http.bind_to_any_port(LOCAL_ADDRESS)
                                : (state_->http.bind_to_port(LOCAL_ADDRESS, port) ? port : -1);
    state_->port = bound;
    char host[64];
    snprintf(host, sizeof host, "%s:%d", LOCAL_ADDRESS, bound);
    state_->local_hosts[0] = host;
    snprintf(host, sizeof host, "%s:%d", LOCAL_NAME, bound);
    state_->local_hosts[1] = host;
    return bound;
}

void GuiServer::run() { state_->http.listen_after_bind(); }

void GuiServer::shutdown() {
    if (state_->closing.exchange(true))
        return;
    state_->search->shutdown();
    state_->events.close();
    state_->http.stop();
}

} // namespace quor::tools
