// The board page's API without a browser: the server runs in this process over the engine
// library built beside the tests, and is driven through HTTP as the page drives it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>
#include <nlohmann/json.hpp>
#include <thread>

#include "server.h"

namespace quor::tools {
namespace {

using nlohmann::json;

constexpr const char *JSON_TYPE = "application/json";
// Black to move with two captures that both end on 18: over 6 and 14, or over 7 and 15.
constexpr const char *TWO_PATHS = "B:W6,7,14,15,27,28:B2";

class GuiApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine keeps its settings under the user's configuration folder: a scratch one.
        static const std::filesystem::path config =
            std::filesystem::temp_directory_path() / ("quor-gui-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        static EngineLibrary library;
        char error[ENGINE_ERROR_SIZE];
        ASSERT_TRUE(loadengine(QUOR_BINARY_DIR "/src/libquor.so", library, error, sizeof error)) << error;
        engine = &library;
    }

    void SetUp() override {
        server = std::make_unique<GuiServer>(*engine);
        port = server->bind(0);
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // The server answers once it listens.
        for (int i = 0; i < 200 && !client->Get("/api/state"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(post("/api/settings", {{"name", "hashsize"}, {"value", 8}})->status, 200);
    }

    void TearDown() override {
        server->shutdown();
        serving.join();
    }

    httplib::Result post(const std::string &path, const json &body) {
        return client->Post(path.c_str(), body.dump(), JSON_TYPE);
    }

    json state() {
        auto result = client->Get("/api/state");
        EXPECT_TRUE(result);
        return json::parse(result->body);
    }

    // Polls the state until check holds; false after patience.
    template <typename Check>
    bool waitfor(Check check, double patience = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
        while (std::chrono::steady_clock::now() < end) {
            if (check(state()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static EngineLibrary *engine;
    std::unique_ptr<GuiServer> server;
    int port = 0;
    std::thread serving;
    std::unique_ptr<httplib::Client> client;
};

EngineLibrary *GuiApi::engine = nullptr;

TEST_F(GuiApi, BadRequestsGetAClearErrorAndChangeNothing) {
    ASSERT_EQ(post("/api/new", {{"position", TWO_PATHS}})->status, 200);
    ASSERT_EQ(post("/api/move", {{"move", "2x9x18"}})->status, 200);
    ASSERT_EQ(post("/api/undo", json::object())->status, 200);
    struct Case {
        const char *path;
        std::string body;
        const char *type;
        int status;
        const char *error; // part of the message
    };
    const std::string oversized = json({{"position", std::string(MAX_BODY_BYTES, 'x')}}).dump();
    const Case cases[] = {
        {"/api/new", R"({"position":"W:W33:B1"})", JSON_TYPE, 400, "bad position"},
        {"/api/new", R"x({"position":"[FEN \"W:W21:B1)"})x", JSON_TYPE, 400, "bad position"},
        {"/api/new", R"({"position":7})", JSON_TYPE, 400, "must be a text"},
        {"/api/new", R"({"position":)", JSON_TYPE, 400, "not a JSON object"},
        {"/api/new", R"(["start"])", JSON_TYPE, 400, "not a JSON object"},
        {"/api/new", "position=start", "application/x-www-form-urlencoded", 415, "must be JSON"},
        {"/api/new", oversized, JSON_TYPE, 413, "too large"},
        {"/api/move", R"({"move":"2x18"})", JSON_TYPE, 400, "more than one move fits"},
        {"/api/move", R"({"move":"2-6"})", JSON_TYPE, 400, "illegal move"},
        {"/api/move", R"({"move":"99-100"})", JSON_TYPE, 400, "illegal move"},
        {"/api/move", R"({})", JSON_TYPE, 400, "'move' must be a text"},
        {"/api/goto", R"({"ply":2})", JSON_TYPE, 400, "'ply' must be a whole number from 0 to 1"},
        {"/api/goto", R"({"ply":-1})", JSON_TYPE, 400, "'ply'"},
        {"/api/goto", R"({"ply":0.5})", JSON_TYPE, 400, "'ply'"},
        {"/api/players", R"({"seconds":0})", JSON_TYPE, 400, "'seconds'"},
        {"/api/players", R"({"seconds":1e300})", JSON_TYPE, 400, "'seconds'"},
        {"/api/players", R"({"seconds":"1"})", JSON_TYPE, 400, "'seconds'"},
        {"/api/players", R"({"white":"yes"})", JSON_TYPE, 400, "true or false"},
        {"/api/settings", R"({"name":"hashsize","value":0})", JSON_TYPE, 400, "from 1 to 2048"},
        {"/api/settings", R"({"name":"hashsize","value":4096})", JSON_TYPE, 400, "from 1 to 2048"},
        {"/api/settings", R"({"name":"book","value":"3"})", JSON_TYPE, 400, "whole number"},
        {"/api/settings", R"({"name":"allscores","value":1})", JSON_TYPE, 400, "no setting 'allscores': hashsize, dbmbytes, dbpath, book"},
        {"/api/settings", R"({"name":"dbpath","value":"a\nb"})", JSON_TYPE, 400, "control character"},
        {"/api/settings", json({{"name", "dbpath"}, {"value", std::string(256, 'd')}}).dump(), JSON_TYPE, 400,
         "longer than 255"},
        {"/api/pdn", R"({"pdn":"[Event \"x\"]\n1. 11-17 *"})", JSON_TYPE, 400, "bad game file"},
        {"/api/pdn", R"({"pdn":""})", JSON_TYPE, 400, "no game"},
        {"/api/nothing", R"({})", JSON_TYPE, 404, "no such"},
        {"/api/redo", R"({})", JSON_TYPE, 200, nullptr}, // the undone jump is there to redo
        {"/api/redo", R"({})", JSON_TYPE, 400, "no such move"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 80));
        const json before = state();
        auto result = client->Post(c.path, c.body, c.type);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.error == nullptr)
            continue;
        const json answer = json::parse(result->body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << result->body;
        EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos) << answer.dump();
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(client->Get("/nothing")->status, 404);
}

TEST_F(GuiApi, OnlyTheLocalAddressAndTheOwnPageAreServed) {
    const std::string own = "127.0.0.1:" + std::to_string(port);
    const std::string local = "localhost:" + std::to_string(port);
    struct Case {
        std::string host;
        std::string origin; // empty: none
        int status;
    };
    const Case cases[] = {
        {own, "", 200},
        {local, "", 200},
        {own, "http://" + own, 200},
        {local, "http://" + local, 200},
        {"attacker.example", "", 403}, // a name rebound to 127.0.0.1
        {"attacker.example:" + std::to_string(port), "", 403},
        {"127.0.0.1:1", "", 403},
        {own, "http://attacker.example", 403},
        {own, "http://" + local, 403},
        {own, "null", 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host + " from " + c.origin);
        httplib::Headers headers = {{"Host", c.host}};
        if (!c.origin.empty())
            headers.emplace("Origin", c.origin);
        for (const char *path : {"/", "/api/state"}) {
            auto result = client->Get(path, headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.status) << path;
        }
        const json before = state();
        auto moved = client->Post("/api/move", headers, R"({"move":"11-15"})", JSON_TYPE);
        ASSERT_TRUE(moved);
        if (c.status == 403) {
            EXPECT_EQ(moved->status, 403);
            EXPECT_EQ(state(), before);
        }
    }
}

TEST_F(GuiApi, MovesUndoRedoAndTheGameFileRoundTrip) {
    ASSERT_EQ(post("/api/new", {{"position", std::string("[FEN \"") + TWO_PATHS + "\"]"}})->status, 200);
    json now = state();
    ASSERT_EQ(now["legal"].size(), 2u);
    EXPECT_TRUE(now["capture"].get<bool>());
    EXPECT_EQ(now["legal"][0]["path"].size(), 3u);
    ASSERT_EQ(post("/api/move", {{"move", "2x11x18"}})->status, 200);
    ASSERT_EQ(post("/api/move", {{"move", "27-23"}})->status, 200);
    now = state();
    EXPECT_EQ(now["moves"][0]["text"], "2x11x18");
    EXPECT_EQ(now["fen"], "B:W6,14,23,28:B18");
    ASSERT_EQ(post("/api/undo", json::object())->status, 200);
    ASSERT_EQ(post("/api/undo", json::object())->status, 200);
    EXPECT_EQ(state()["fen"], std::string(TWO_PATHS));
    ASSERT_EQ(post("/api/goto", {{"ply", 2}})->status, 200);
    EXPECT_EQ(state()["fen"], "B:W6,14,23,28:B18");
    // A move played after an undo drops the undone ones.
    ASSERT_EQ(post("/api/goto", {{"ply", 1}})->status, 200);
    ASSERT_EQ(post("/api/move", {{"move", "28-24"}})->status, 200);
    now = state();
    ASSERT_EQ(now["moves"].size(), 2u);
    EXPECT_EQ(now["moves"][1]["text"], "28-24");

    const std::string saved = client->Get("/api/pdn")->body;
    EXPECT_NE(saved.find("[FEN \"B:W6,7,14,15,27,28:B2\"]"), std::string::npos) << saved;
    ASSERT_EQ(post("/api/new", {{"position", "start"}})->status, 200);
    ASSERT_EQ(post("/api/pdn", {{"pdn", saved}})->status, 200);
    EXPECT_EQ(state()["moves"], now["moves"]);
    EXPECT_EQ(client->Get("/api/pdn")->body, saved);

    // A file of two games asks which one, then loads the one chosen.
    const std::string two = saved + "\n[Event \"second\"]\n1. 9-13 22-18 *\n";
    auto asked = post("/api/pdn", {{"pdn", two}});
    ASSERT_EQ(asked->status, 200);
    const json choice = json::parse(asked->body);
    ASSERT_EQ(choice["choose"].size(), 2u);
    EXPECT_EQ(choice["choose"][1]["event"], "second");
    EXPECT_EQ(state()["moves"], now["moves"]);
    ASSERT_EQ(post("/api/pdn", {{"pdn", two}, {"game", 1}})->status, 200);
    EXPECT_EQ(state()["moves"].size(), 2u);
    EXPECT_EQ(state()["moves"][1]["text"], "22-18");
    EXPECT_EQ(post("/api/pdn", {{"pdn", two}, {"game", 2}})->status, 400);
}

TEST_F(GuiApi, TheEngineRepliesAndAnalysisStreamsUntilStopped) {
    ASSERT_EQ(post("/api/players", {{"white", true}, {"seconds", 0.1}})->status, 200);
    ASSERT_EQ(post("/api/move", {{"move", "11-15"}})->status, 200);
    ASSERT_TRUE(waitfor([](const json &s) { return s["moves"].size() == 2 && !s["engine"]["busy"].get<bool>(); }));
    EXPECT_EQ(state()["moves"][1]["side"], "white");
    ASSERT_EQ(post("/api/players", {{"white", false}})->status, 200);
    // A position with no forced capture, which the engine would answer at once.
    ASSERT_EQ(post("/api/new", {{"position", "start"}})->status, 200);

    // Events from the stream, read on a thread of their own as a page reads them. The stream
    // stays open until the end: the last page closing would stop the search.
    std::mutex events_mutex;
    std::string events;
    std::atomic<bool> seen{false};
    std::atomic<bool> leave{false};
    std::thread reader([&] {
        httplib::Client stream("127.0.0.1", port);
        stream.Get("/api/events", [&](const char *data, size_t length) {
            std::lock_guard<std::mutex> lock(events_mutex);
            events.append(data, length);
            if (events.find("\"task\":\"analysis\"") != std::string::npos &&
                events.find("\"depth\"") != std::string::npos)
                seen = true;
            return !leave.load();
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(post("/api/analyze", json::object())->status, 200);
    EXPECT_TRUE(state()["engine"]["busy"].get<bool>());
    for (int i = 0; i < 1000 && !seen.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> lock(events_mutex);
        EXPECT_TRUE(seen.load()) << events;
    }

    // While the engine thinks, everything that would change the game or call the engine waits.
    const json before = state();
    for (const auto &[path, body] : std::initializer_list<std::pair<const char *, json>>{
             {"/api/move", {{"move", "22-18"}}},
             {"/api/new", {{"position", "start"}}},
             {"/api/undo", json::object()},
             {"/api/go", json::object()},
             {"/api/analyze", json::object()},
             {"/api/settings", {{"name", "book"}, {"value", 0}}}}) {
        auto result = post(path, body);
        EXPECT_EQ(result->status, 409) << path;
        EXPECT_NE(result->body.find("thinking"), std::string::npos);
    }
    EXPECT_EQ(client->Get("/api/eval")->status, 409);
    EXPECT_EQ(client->Get("/api/settings")->status, 409);
    EXPECT_EQ(state()["moves"], before["moves"]);

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(post("/api/stop", json::object())->status, 200);
    EXPECT_TRUE(waitfor([](const json &s) { return !s["engine"]["busy"].get<bool>(); }, 5));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 5);
    EXPECT_EQ(state()["moves"], before["moves"]);

    // Every move scored, until stopped.
    EXPECT_EQ(post("/api/analyze", {{"scores", true}})->status, 200);
    EXPECT_TRUE(waitfor([](const json &s) { return s["info"].contains("scores") && !s["info"]["scores"].empty(); }));
    EXPECT_EQ(post("/api/stop", json::object())->status, 200);
    EXPECT_TRUE(waitfor([](const json &s) { return !s["engine"]["busy"].get<bool>(); }, 5));
    const json scored = state();
    for (const json &score : scored["info"]["scores"])
        EXPECT_NE(score["move"].get<std::string>().find('-'), std::string::npos) << score;

    leave = true;
    reader.join();

    auto evaluation = client->Get("/api/eval");
    ASSERT_EQ(evaluation->status, 200);
    const json terms = json::parse(evaluation->body);
    EXPECT_EQ(terms["terms"][0]["name"], "Total");
    EXPECT_EQ(terms["database"], 0); // no databases in the scratch settings
    const json settings = json::parse(client->Get("/api/settings")->body);
    EXPECT_EQ(settings["hashsize"], "8");
}

// The states a page is sent, in the order they come on its event stream.
class StateStream {
public:
    explicit StateStream(int port)
        : reader_([this, port] {
              httplib::Client stream("127.0.0.1", port);
              stream.Get("/api/events", [this](const char *data, size_t length) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  received_ = true;
                  text_.append(data, length);
                  for (size_t end; (end = text_.find("\n\n")) != std::string::npos; text_.erase(0, end + 2)) {
                      const std::string event = text_.substr(0, end);
                      const std::string head = "event: state\ndata: ";
                      if (event.compare(0, head.size(), head) == 0)
                          states_.push_back(json::parse(event.substr(head.size())));
                  }
                  return !leave_.load();
              });
          }) {}
    ~StateStream() {
        leave_ = true;
        reader_.join();
    }
    std::vector<json> states() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    // Whether the server has sent anything yet (an idle stream sends a comment now and then).
    bool open() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    bool received_ = false;
    std::string text_;
    std::vector<json> states_;
    std::atomic<bool> leave_{false};
    std::thread reader_;
};

// A page sees the game through the states it is sent: the last one sent must be the state as
// it stands, and a state must never show the engine thinking once its move is in, nor idle
// before. The engine's reply here is one forced capture, which it plays at once, so the end of
// its search comes as close as it can to the requests around it.
TEST_F(GuiApi, EveryPageIsSentEveryChangeInOrder) {
    StateStream stream(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(post("/api/players", {{"white", true}, {"seconds", 0.05}})->status, 200);
    unsigned long answered = 0;
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // After 14-18 White must take 22x15.
        auto started = post("/api/new", {{"position", "B:W22,30:B1,14"}});
        ASSERT_EQ(started->status, 200);
        auto moved = post("/api/move", {{"move", "14-18"}});
        ASSERT_EQ(moved->status, 200);
        const unsigned long version = json::parse(moved->body)["version"];
        EXPECT_GT(version, answered);
        answered = version;
        ASSERT_TRUE(waitfor([](const json &s) { return s["moves"].size() == 2 && !s["engine"]["busy"].get<bool>(); }));
        const json now = state();
        json last;
        for (int i = 0; i < 200; i++) {
            const std::vector<json> states = stream.states();
            if (!states.empty() && states.back()["version"] == now["version"]) {
                last = states.back();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(last.is_null()) << "the last change was not sent: " << now.dump();
        last.erase("info"); // search lines have numbers of their own
        json expected = now;
        expected.erase("info");
        EXPECT_EQ(last, expected);
    }
    const std::vector<json> states = stream.states();
    for (size_t i = 0; i < states.size(); i++) {
        if (i > 0) {
            EXPECT_GT(states[i]["version"], states[i - 1]["version"]);
        }
        // The engine's move is in exactly when it has stopped thinking.
        const json &player = states[i]["engine"];
        if (player["white"].get<bool>() && states[i]["side"] == "white" && !states[i]["over"].get<bool>()) {
            EXPECT_TRUE(player["busy"].get<bool>()) << states[i].dump();
        }
        if (states[i]["moves"].size() == 2) {
            EXPECT_FALSE(player["busy"].get<bool>()) << states[i].dump();
        }
    }
}

// Every open page holds a server thread with its event stream; with every page there may be
// open, the requests of the pages are still answered, each on a connection of its own, and a
// page more is told why it gets no stream.
TEST_F(GuiApi, OpenPagesLeaveThreadsForRequests) {
    std::vector<std::unique_ptr<StateStream>> pages;
    for (int i = 0; i < MAX_PAGES; i++)
        pages.push_back(std::make_unique<StateStream>(port));
    for (auto &page : pages)
        for (int i = 0; i < 300 && !page->open(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto &page : pages)
        ASSERT_TRUE(page->open());

    httplib::Client another("127.0.0.1", port);
    std::string refusal;
    auto refused = another.Get("/api/events", [&](const char *data, size_t length) {
        refusal.append(data, length);
        return refusal.size() < 1000; // a stream after all would end here
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refusal.find("too many pages"), std::string::npos) << refusal;

    // Each request on its own connection, kept open afterwards as a browser keeps it.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    std::vector<std::thread> asking;
    std::atomic<int> answered{0};
    for (int i = 0; i < REQUEST_THREADS; i++) {
        clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
        clients.back()->set_keep_alive(true);
    }
    for (auto &one : clients)
        asking.emplace_back([&answered, &one] {
            auto result = one->Get("/api/state");
            if (result && result->status == 200)
                answered++;
        });
    for (std::thread &one : asking)
        one.join();
    EXPECT_EQ(answered.load(), REQUEST_THREADS);
    EXPECT_EQ(post("/api/move", {{"move", "11-15"}})->status, 200);
}

} // namespace
} // namespace quor::tools
