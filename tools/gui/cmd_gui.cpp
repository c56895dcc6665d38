// quor gui: the board in the browser. Serves the page on 127.0.0.1 and prints its address;
// Ctrl-C (or a termination signal) stops any search at once and ends the server cleanly.
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli.h"
#include "commands.h"
#include "enginesettings.h"
#include "server.h"

namespace quor::tools {

namespace {

constexpr int MAX_PORT = 65535;

constexpr const char *GUI_USAGE = "gui [--port N] [--engine LIB] [--open]   a board in the browser";

// Starts the user's browser at url without waiting for it; its output is not ours.
void openbrowser(const std::string &url) {
    const pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

int guicommand(int argc, char **argv) {
    int port = 0;
    std::string library;
    bool open = false;
    CommandLine cli("gui", "A board in the browser, served to this machine only (127.0.0.1), over one engine.");
    addcount(cli, "--port", port, 0, MAX_PORT, "the port to listen on, 0 for a free one (printed)");
    addengineoption(cli, library);
    cli.add_flag("--open", open, "open the page in the browser (xdg-open)");
    SettingsOverride settings;
    addsettingoptions(cli, settings);
    int status = EXIT_OK;
    if (!cli.read(argc, argv, status))
        return status;
    EngineLibrary engine;
    if (!openconfiguredengine("gui", library, settings, engine))
        return EXIT_FAILED;

    // Signals go to one thread that waits for them; every other thread, the server's included,
    // is started with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    GuiServer server(engine);
    const int bound = server.bind(port);
    if (bound < 0) {
        fprintf(stderr, "quor gui: cannot listen on 127.0.0.1:%d\n", port);
        return EXIT_FAILED;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/";
    printf("Quor board at %s  (Ctrl-C ends it)\n", url.c_str());
    fflush(stdout);
    if (open)
        openbrowser(url);

    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.shutdown();
    });
    server.run();
    // The server ended by itself (it cannot listen any more): wake the waiting thread.
    kill(getpid(), SIGTERM);
    waiter.join();
    printf("quor gui: stopped\n");
    return EXIT_OK;
}

} // namespace

QUOR_COMMAND(25, "gui", GUI_USAGE, guicommand);

} // namespace quor::tools
