// The C functions a host loads: thin front ends that check what comes from outside, translate
// it into the engine's records and call the engine. Nothing here keeps state of its own.
#include <cmath>
#include <cstring>

#include "quor.h"

#include "interface/analysis.h"
#include "interface/commands.h"
#include "interface/driver.h"
#include "interface/engine.h"
#include "interface/hostboard.h"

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

// Runs when the library is unloaded or the process exits: a host that never sends "exit"
// still gets its database files closed.
#ifndef _WIN32
__attribute__((destructor)) static void libraryunload() {
    unloadengine();
}
#endif

} // namespace quor

extern "C" {

QUOR_API int QUOR_CALL getmove(int board[8][8], int side_to_move, double time_budget, char *reply,
                               int *stop_flag, int search_flags) {
    return quor::getmoveentry(board, side_to_move, time_budget, reply, stop_flag, search_flags);
}

QUOR_API int QUOR_CALL enginecommand(const char *command, char *reply) {
    return quor::enginecommandtext(command, reply);
}

QUOR_API int QUOR_CALL analyze(Position position, int unused, int mode, int maxdepth, double time_budget,
                               int *static_eval) {
    (void)unused;
    const quor::Position root = quor::hostposition(position, position.side);
    return quor::analyze(root, mode, maxdepth, quor::hostbudget(time_budget), static_eval);
}

QUOR_API int QUOR_CALL bookgen(Position position, int side_to_move, int *move_count, int *values, int mode,
                               int maxdepth, double time_budget) {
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
QUOR_DLLMAIN DllMain(void *instance, unsigned long reason, void *reserved) {
    (void)instance;
    (void)reserved;
    if (reason == 0)
        quor::releaseengine();
    return 1;
}

} // extern "C"
