// An engine library as a host sees it: a shared library that exports getmove,
// enginecommand, analyze and bookgen, loaded at run time and driven only through them.
//
// Each load maps its own private copy of the file, so the same library can be loaded twice
// (an engine playing itself) and every copy keeps its own engine-wide state: the loader
// would otherwise hand back the copy it already has.
#pragma once

#include "board/position.h"
#include "quor.h"

namespace quor::tools {

// In the exports' calling convention, which on 32-bit Windows is not the compiler's default.
using GetmoveFunction = int(QUOR_CALL *)(int board[8][8], int side_to_move, double time_budget, char *reply,
                                         int *stop_flag, int search_flags);
using EnginecommandFunction = int(QUOR_CALL *)(const char *command, char *reply);
using AnalyzeFunction = int(QUOR_CALL *)(::Position position, int unused, int mode, int maxdepth,
                                         double time_budget, int *static_eval);
using BookgenFunction = int(QUOR_CALL *)(::Position position, int side_to_move, int *move_count, int *values,
                                         int mode, int maxdepth, double time_budget);

constexpr int ENGINE_PATH_SIZE = 4096;
constexpr int ENGINE_ERROR_SIZE = 512;

struct EngineLibrary {
    void *handle;
    char path[ENGINE_PATH_SIZE]; // the file it was copied from
    GetmoveFunction getmove;
    EnginecommandFunction enginecommand;
    AnalyzeFunction analyze;
    BookgenFunction bookgen;
};

// Loads a private copy of the file at path (system/library.h) and looks up the four
// functions. On
// failure returns false with a reason in error and leaves nothing loaded. A player in a match
// needs only getmove and enginecommand: with ENGINE_PLAYER the other two may be missing (and
// are then null).
enum EngineExports { ENGINE_ALL_EXPORTS, ENGINE_PLAYER };
bool loadengine(const char *path, EngineLibrary &engine, char *error, int error_size,
                EngineExports needed = ENGINE_ALL_EXPORTS);

// The engine library shipped with this tool (libquor.so, quor.dll on Windows): in the build
// tree next to the executable (../src/ from the tool's folder), in the tool's own folder or
// in ../lib.
// Returns false when neither exists.
bool defaultenginepath(char *path, int size);

// The engine's diagnostics go to standard output; the tool's own output must stay readable,
// so every engine call is wrapped in these. While muted, whatever the engine prints goes to
// the null device, or to standard error when engine output was asked for. Mutes nest (the
// last unmute restores) and may be called from several threads.
void engineoutput(bool visible);
void muteengine();
void unmuteengine();

// Every call below hands the engine a reply buffer of ENGINE_REPLY_SIZE characters, larger
// than the QUOR_REPLY_SIZE the interface promises to stay within, and terminates the text
// at the end of the buffer afterwards, so an engine that writes a long line is cut short
// rather than read past.
constexpr int ENGINE_REPLY_SIZE = 4 * QUOR_REPLY_SIZE;

// Engines keep to their own time limits (the engine of this project stops hard at 2.5 times
// the budget). A host still cannot wait for ever on one that does not: a watchdog raises the
// stop flag once a call has run WATCHDOG_FACTOR times its budget plus WATCHDOG_GRACE seconds,
// the grace covering the first call's start-up (tables, databases, book).
constexpr double WATCHDOG_FACTOR = 4.0;
constexpr double WATCHDOG_GRACE = 2.0;

struct EngineMove {
    int result;             // the engine's claim, a QUOR_RESULT_ code
    bool stopped;           // the watchdog had to raise the stop flag
    double seconds;         // spent inside getmove
    bool readable;          // false when the board came back with a code that is no piece
    Position after;         // the board it handed back, side to move flipped
    char reply[ENGINE_REPLY_SIZE];
};

// One getmove call for position's side to move, with the engine's output muted and the
// watchdog above on guard.
void enginegetmove(const EngineLibrary &engine, const Position &position, double time_budget, int flags,
                   EngineMove &move);
// The same with a stop flag the caller owns, so that another thread can stop the search (the
// engine clears the flag at its start; raise it again until the call returns). While the call
// runs the engine rewrites move.reply with its latest search line.
void enginegetmove(const EngineLibrary &engine, const Position &position, double time_budget, int flags,
                   EngineMove &move, int &stop_flag);

// The engine's answer to a text command, muted; false when it did not handle it.
bool enginecommandtext(const EngineLibrary &engine, const char *command, char *reply);

// The host's board: board[x][y], row y = 0 is Black's back row; bit b of a Position is the
// square [2 * (b % 4) + (b / 4) % 2][b / 4].
void writeboard(const Position &position, int board[8][8]);
// Reads the playing squares back; false when one holds a code that is not a piece or empty.
bool readboard(const int board[8][8], Position &position);

} // namespace quor::tools
