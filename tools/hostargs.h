// What the play, analyze and match commands share: reading their option values, finding and
// loading an engine library, and the texts of search values.
#pragma once

#include <string>

#include "engine_library.h"

namespace quor::tools {

// The longest thinking time any command takes: a day.
constexpr double MAX_SECONDS = 86400.0;

// A thinking time in seconds: a number above 0 and at most MAX_SECONDS. False for anything else.
bool readseconds(const char *text, double &seconds);

// A whole number in [low, high]. False for anything else, trailing characters included.
bool readcount(const char *text, long low, long high, long &value);

// Loads the library at path, or the default engine when path is null. On failure prints the
// reason on standard error, prefixed with the command's name, and returns false.
bool openengine(const char *command, const char *path, EngineLibrary &engine);

// The engine's name from its "name" command, or the file name of its library.
std::string enginename(const EngineLibrary &engine);

// A search value as a person reads it: "+35", or "win in 7 plies" / "loss in 1 ply" beyond
// the decisive bound.
std::string valuetext(int value);

// The moves of the principal variation at the end of an engine's search-information line
// ("... pv 11-15 23-19 ..."), checked against the rules from position and written as
// numbered moves ("1. 11-15 23-19 2. 8-11"; "1... 23-19" when White moves first). The
// line stops at the first move that is not legal or not unambiguous. The engine writes a
// capture by its two end squares, which may fit several; first, when given, is the move the
// engine played, which settles its first one. A capture that shares its end squares with
// another is written with every landing square. Empty when the text has no variation.
std::string variationtext(const Position &position, const char *reply, const Move *first = nullptr);

// Seconds on a steady clock, for progress reports.
double nowseconds();

// Ctrl-C stops the engine at once: the first one raises the stop flag of every search
// running (engine calls register theirs with watchstopflag; the engine then returns its best
// move so far) and marks the stop request, so the command saves what it has, says so and
// exits with 130. A second one ends the process. A read from the terminal is interrupted, not
// resumed.
void catchstoprequest();
bool stoprequested();

// A search's stop flag, raised by Ctrl-C while it is watched. Up to STOP_FLAG_SLOTS at once;
// a flag beyond that is not raised (its call still ends by its own limits).
constexpr int STOP_FLAG_SLOTS = 64;
void watchstopflag(int *flag);
void unwatchstopflag(int *flag);

// For a call that has no stop flag (the engine's analyze): while set, Ctrl-C ends the process
// at once with 130 and the message given, since there is nothing partial to keep.
void exitoninterrupt(const char *message);

} // namespace quor::tools
