// quor gui: the board in the browser. Serves the page on 127.0.0.1 and prints its address;
// Ctrl-C (or a termination signal) stops any search at once and ends the server cleanly.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "commands.h"
#include "hostargs.h"
#include "server.h"

namespace quor::tools {

namespace {

constexpr long MAX_PORT = 65535;

const char *const GUI_USAGE = "gui [--port N] [--engine LIB] [--open]";

int guiusage(const char *problem) {
    fprintf(stderr, "quor gui: %s\nusage: quor %s\n", problem, GUI_USAGE);
    return 2;
}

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
    long port = 0;
    const char *library = nullptr;
    bool open = false;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcmp(word, "--help") == 0) {
            printf("usage: quor %s\n"
                   "A board in the browser, served to this machine only, over one engine (libquor.so\n"
                   "beside the tool unless --engine names one).\n"
                   "  --port N      the port on 127.0.0.1 (default: a free one, printed)\n"
                   "  --open        open the page in the browser (xdg-open)\n",
                   GUI_USAGE);
            return 0;
        }
        if (strcmp(word, "--port") == 0) {
            if (!has_value || !readcount(argv[++i], 1, MAX_PORT, port))
                return guiusage("--port needs a port number from 1 to 65535");
        } else if (strcmp(word, "--engine") == 0) {
            if (!has_value)
                return guiusage("--engine needs the path of an engine library");
            library = argv[++i];
        } else if (strcmp(word, "--open") == 0) {
            open = true;
        } else {
            return guiusage((std::string("unknown argument '") + word + "'").c_str());
        }
    }
    EngineLibrary engine;
    if (!openengine("gui", library, engine))
        return 1;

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
    const int bound = server.bind(static_cast<int>(port));
    if (bound < 0) {
        fprintf(stderr, "quor gui: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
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
    return 0;
}

} // namespace

QUOR_COMMAND(25, "gui", GUI_USAGE, guicommand);

} // namespace quor::tools
