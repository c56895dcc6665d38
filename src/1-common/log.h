// The engine log's sink. Every line is a newline followed by the text, flushed at once, so a
// text that begins with "\n" shows an empty line first. Any subsystem may write to it; the log
// may be absent, and every write is then skipped. Opening it is the host interface's job: it
// knows where the log lives.
#pragma once

#include <cstdio>

#include "common/text.h"

namespace quor {

struct EngineLog {
    FILE *file;
};

// Writes "\n" and text; returns 1 when a line was written.
int logline(EngineLog *log, const char *text);
// The same for a formatted line, cut to LOG_LINE_SIZE - 1 characters.
constexpr int LOG_LINE_SIZE = 1024;
void logformat(EngineLog *log, const char *format, ...) QUOR_FORMAT(2, 3);
// Text as it is, with no newline in front (a board picture brings its own).
void logtext(EngineLog *log, const char *text);
void closelog(EngineLog *log);

} // namespace quor
