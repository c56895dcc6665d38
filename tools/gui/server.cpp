/*
 * Serves the board page to browsers on this machine and connects its requests to one game session.
 * Each request first passes the Host and Origin checks, then goes to an API route, the event
 * stream or the page's files. API routes call the session and answer in JSON, with a thrown
 * Refusal turned into an error answer, while the hub shared with the session feeds the long-lived
 * streams. The calls go in the order bind, run, shutdown, because bind also sets the Host values
 * that the checks compare with.
 */
#include "server.h"

#include <httplib.h>

#include <atomic>
#include <functional>

#include "events.h"
#include "httpjson.h"
#include "page.h"
#include "session.h"

namespace quor::tools {

namespace {

using nlohmann::json;

// A loopback address, so other machines cannot connect.
constexpr const char *LOCAL_ADDRESS = "127.0.0.1";
constexpr const char *LOCAL_NAME = "localhost";
// An idle page stream sends a comment this often, which is how a closed page is noticed.
constexpr auto STREAM_PATIENCE = std::chrono::milliseconds(500);
constexpr time_t KEEP_ALIVE_SECONDS = 1; // idle connections must not hold up a shutdown

} // namespace

struct GuiServer::State {
    // The session is given the hub by reference, so events must stay declared before session:
    // members are built in that order and destroyed in reverse. Routes are added in the body, when
    // http exists as well.
    explicit State(const EngineLibrary &engine) : session(engine, events) { route(); }

    void route();
    bool allowed(const httplib::Request &request, httplib::Response &response) const;
    void get(const char *path, std::function<json()> action);
    void post(const char *path, std::function<json(const json &)> action);
    void stream(httplib::Response &response);

    EventHub events;
    GuiSession session;
    httplib::Server http;
    std::string local_hosts[2]; // the Host values that name this server
    std::atomic<bool> closing{false};
    std::atomic<int> pages{0};
};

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

void GuiServer::State::get(const char *path, std::function<json()> action) {
    http.Get(path, [action](const httplib::Request &, httplib::Response &response) {
        try {
            sendjson(response, action());
        } catch (const Refusal &refusal) {
            senderror(response, refusal.status, refusal.message);
        }
    });
}

void GuiServer::State::post(const char *path, std::function<json(const json &)> action) {
    // The action is captured by copy because the handler outlives this call. The body is read
    // inside the try, since readbody throws a Refusal itself.
    http.Post(path, [action](const httplib::Request &request, httplib::Response &response) {
        try {
            sendjson(response, action(readbody(request)));
        } catch (const Refusal &refusal) {
            senderror(response, refusal.status, refusal.message);
        }
    });
}

// Each open page holds one stream, and with it one of the server's threads.
void GuiServer::State::stream(httplib::Response &response) {
    // The place is taken first and checked afterwards, so two pages opening at once cannot both
    // get the last one. fetch_add returns the count before the addition, hence >=, and a refused
    // page gives its place back.
    if (pages.fetch_add(1) >= MAX_PAGES) {
        pages.fetch_sub(1);
        senderror(response, HTTP_UNAVAILABLE, "too many pages are open");
        return;
    }
    // The stream begins after the latest event, so a new page is not sent older ones. The position
    // is shared because the provider is kept and called again for each piece.
    auto cursor = std::make_shared<unsigned long>(events.latest());
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink &sink) {
            std::string text;
            if (!events.next(*cursor, text, STREAM_PATIENCE) || closing)
                return false;
            // A line that starts with a colon is a comment in an event stream and browsers ignore
            // it, but writing it fails once the connection is gone, which ends the stream.
            if (text.empty())
                text = ": waiting\n\n";
            return sink.write(text.data(), text.size());
        },
        [this](bool) {
            // Runs when a stream ends, however it ends. fetch_sub returns the count before the
            // subtraction, so 1 means that the last page has just gone.
            if (pages.fetch_sub(1) == 1)
                session.pageclosed();
        });
}

void GuiServer::State::route() {
    // A thread for each page's stream and the request threads besides, on any machine.
    http.new_task_queue = [] { return new httplib::ThreadPool(MAX_PAGES + REQUEST_THREADS); };
    http.set_payload_max_length(MAX_BODY_BYTES);
    http.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    // Runs ahead of the routing, so page files and streams are checked as well as the API. Handled
    // ends the request with the error that allowed has already written.
    http.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        return allowed(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                          : httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // This handler is also called for errors sent by senderror; their body is kept, and only
        // bare statuses from the library get a text here.
        if (!response.body.empty())
            return;
        const int status = response.status;
        senderror(response, status,
                  status == HTTP_TOO_LARGE   ? "the request is too large"
                  : status == HTTP_NOT_FOUND ? "no such page or request"
                                             : "the request was refused");
    });

    http.Get("/api/events", [this](const httplib::Request &, httplib::Response &response) { stream(response); });
    get("/api/state", [this] { return session.state(); });
    get("/api/eval", [this] { return session.evaluation(); });
    get("/api/settings", [this] { return session.settings(); });
    // Bypasses the get helper because the answer is a game file and not JSON.
    http.Get("/api/pdn", [this](const httplib::Request &, httplib::Response &response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(session.pdn(), "application/x-pdn; charset=utf-8");
    });

    post("/api/new", [this](const json &body) { return session.newgame(body); });
    post("/api/move", [this](const json &body) { return session.move(body); });
    post("/api/undo", [this](const json &) { return session.undo(); });
    post("/api/redo", [this](const json &) { return session.redo(); });
    post("/api/goto", [this](const json &body) { return session.goto_(body); });
    post("/api/players", [this](const json &body) { return session.players(body); });
    post("/api/go", [this](const json &) { return session.go(); });
    post("/api/analyze", [this](const json &body) { return session.analyze(body); });
    post("/api/stop", [this](const json &) { return session.stop(); });
    post("/api/settings", [this](const json &body) { return session.setsetting(body); });
    post("/api/pdn", [this](const json &body) { return session.loadpdn(body); });

    // Must stay the last GET route: handlers are tried in the order they were added, and this
    // pattern would take "/api/state" from its own handler.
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
    // Port 0 lets the system choose a free port, and the returned number tells the caller which. A
    // failure gives -1 in both cases.
    const int bound = port == 0 ? state_->http.bind_to_any_port(LOCAL_ADDRESS)
                                : (state_->http.bind_to_port(LOCAL_ADDRESS, port) ? port : -1);
    char host[64];
    snprintf(host, sizeof host, "%s:%d", LOCAL_ADDRESS, bound);
    state_->local_hosts[0] = host;
    snprintf(host, sizeof host, "%s:%d", LOCAL_NAME, bound);
    state_->local_hosts[1] = host;
    return bound;
}

// Blocks the calling thread until the server is stopped, so shutdown has to come from another
// thread.
void GuiServer::run() { state_->http.listen_after_bind(); }

void GuiServer::shutdown() {
    // The exchange lets only the first call through, so the destructor may follow an explicit
    // shutdown. Setting the flag first makes each stream end at its next wake-up, and the session
    // is shut down while the hub it refers to is still open.
    if (state_->closing.exchange(true))
        return;
    state_->session.shutdown();
    state_->events.close();
    state_->http.stop();
}

} // namespace quor::tools
