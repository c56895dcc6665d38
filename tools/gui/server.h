// The board page's HTTP server: the page itself and a small JSON API over one game and one
// engine, for the local machine only.
//
// Only 127.0.0.1 is listened on, and a request is refused unless its Host names that address
// (or localhost) with the server's port and its Origin, when it has one, is the page's own:
// a web site that rebinds its name to 127.0.0.1 gets nothing. Bodies are bounded, POST bodies
// must be JSON, and no path of the machine is read or written through the API: games are
// loaded and saved by the browser, and only the engine's own settings are changed, through
// its set commands.
#pragma once

#include <memory>

#include "engine_library.h"

namespace quor::tools {

constexpr size_t MAX_BODY_BYTES = 1 << 20; // a game file of a few thousand games
constexpr int MAX_PAGES = 4;              // open event streams, each holding one server thread
// Threads for requests besides the streams, whatever the machine's number of cores: a page's
// browser keeps several connections open, each holding a thread until it has been idle a second.
constexpr int REQUEST_THREADS = 8;

class GuiServer {
public:
    explicit GuiServer(const EngineLibrary &engine);
    ~GuiServer();
    GuiServer(const GuiServer &) = delete;
    GuiServer &operator=(const GuiServer &) = delete;

    // Binds 127.0.0.1 at port, or at a free port for 0. Returns the port, or -1.
    int bind(int port);
    // Serves until shutdown is called.
    void run();
    // Stops the search at once, ends the event streams and the server; from any thread.
    void shutdown();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quor::tools
