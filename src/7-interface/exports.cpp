// The C functions a host loads: thin front ends that check what comes from outside, translate
// it into the engine's records and call the engine. Nothing here keeps state of its own.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quor.h"

#include "interface/analysis.h"
#include "interface/commands.h"
#include "interface/driver.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "interface/hosttexts.h"

namespace quor {

namespace {

static_assert(QUOR_REPLY_SIZE == REPLY_SIZE);
static_assert(sizeof(::Position) == sizeof(quor::Position));

// A time budget that is not a number, negative or infinite would leave the time rules
// without a limit; such a budget means "move now".
double hostbudget(double seconds) {
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// A position from a tool: a square claimed by more than one bitboard keeps the first of
// black man, black king, white man, white king, since the search relies on disjoint boards.
Position hostposition(const ::Position &from, int32_t side) {
    Position position;
    position.bm = from.bm;
    position.bk = from.bk & ~position.bm;
    position.wm = from.wm & ~(position.bm | position.bk);
    position.wk = from.wk & ~(position.bm | position.bk | position.wm);
    position.side = hostside(side);
    return position;
}

int getmoveentry(int board[8][8], int side_to_move, double time_budget, char *reply, int *stop_flag,
                 int search_flags) {
    char scratch[REPLY_SIZE] = {};
    if (reply == nullptr)
        reply = scratch;
    int32_t own_flag = 0;
    if (stop_flag == nullptr)
        stop_flag = &own_flag;

    // The first call brings the engine up, even when "initquor" already has.
    if (!engine.getmove_started) {
        initengine(reply);
        engine.getmove_started = true;
        memset(&engine.history, 0, sizeof engine.history);
    }
    if (board == nullptr)
        return RESULT_NONE;

    // The host's board and side, and the all-scores setting.
    Position position;
    readhostboard(board, position);
    position.side = hostside(side_to_move);
    int flags = search_flags;
    if (settings.allscores == 1)
        flags |= ALL_SCORES;

    // The move, played on the host's board.
    const int result = choosemove(engine.context, position, hostbudget(time_budget), reply, stop_flag, flags);
    writehostboard(position, board);
    return result;
}

} // namespace

// The library is compiled for one processor level. On a processor below it the engine would
// stop at its first newer instruction and take the host down with it, so each entry point
// first asks, in code compiled for the plain baseline (which the compiler does not inline
// the engine into), and refuses with a reply that says what the build needs.
#if defined(QUOR_ARCH_LEVEL) && defined(__GNUC__) && !defined(__clang__)
#define QUOR_BASELINE __attribute__((target("arch=x86-64")))
QUOR_BASELINE static bool processorfits() {
    __builtin_cpu_init();
    return __builtin_cpu_supports(QUOR_ARCH_LEVEL) != 0;
}
QUOR_BASELINE static void refuse(char *reply) {
    if (reply != nullptr)
        snprintf(reply, REPLY_SIZE, REPLY_PROCESSOR, QUOR_ARCH_LEVEL);
}
#else
#define QUOR_BASELINE
static bool processorfits() {
    return true;
}
static void refuse(char *) {}
#endif

// Runs when the library is unloaded or the process exits: a host that never sends "exit"
// still gets its database files closed.
#ifndef _WIN32
QUOR_BASELINE __attribute__((destructor)) static void libraryunload() {
    if (processorfits())
        unloadengine();
}
#endif

} // namespace quor

extern "C" {

QUOR_API QUOR_BASELINE int QUOR_CALL getmove(int board[8][8], int side_to_move, double time_budget, char *reply,
                                             int *stop_flag, int search_flags) {
    if (!quor::processorfits()) {
        quor::refuse(reply);
        return quor::RESULT_NONE;
    }
    return quor::getmoveentry(board, side_to_move, time_budget, reply, stop_flag, search_flags);
}

QUOR_API QUOR_BASELINE int QUOR_CALL enginecommand(const char *command, char *reply) {
    if (!quor::processorfits()) {
        quor::refuse(reply);
        return 0;
    }
    return quor::enginecommandtext(command, reply);
}

QUOR_API QUOR_BASELINE int QUOR_CALL analyze(Position position, int unused, int mode, int maxdepth,
                                             double time_budget, int *static_eval) {
    (void)unused;
    if (!quor::processorfits())
        return 0;
    const quor::Position root = quor::hostposition(position, position.side);
    return quor::analyze(root, mode, maxdepth, quor::hostbudget(time_budget), static_eval);
}

QUOR_API QUOR_BASELINE int QUOR_CALL bookgen(Position position, int side_to_move, int *move_count, int *values,
                                             int mode, int maxdepth, double time_budget) {
    if (!quor::processorfits()) {
        if (move_count != nullptr)
            *move_count = 0;
        return 0;
    }
    const quor::Position root = quor::hostposition(position, side_to_move);
    return quor::bookgen(root, root.side, move_count, values, mode, maxdepth, quor::hostbudget(time_budget));
}

// The platform's load and unload entry; reason 0 is the process letting go of the library
// (DLL_PROCESS_DETACH). On Windows the module definition file exports it under its plain
// name, and it is declared with the plain types the system's BOOL WINAPI (HINSTANCE, DWORD,
// LPVOID) stand for, so that no system header is needed above the platform layer.
#ifdef _WIN32
#define QUOR_DLLMAIN int __stdcall
#else
#define QUOR_DLLMAIN QUOR_API int
#endif
QUOR_BASELINE QUOR_DLLMAIN DllMain(void *instance, unsigned long reason, void *reserved) {
    (void)instance;
    (void)reserved;
    if (reason == 0 && quor::processorfits())
        quor::releaseengine();
    return 1;
}

} // extern "C"
