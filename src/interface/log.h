// The engine log. Every line is a newline followed by the text, flushed at once, so a text
// that begins with "\n" shows an empty line first. Any subsystem may write to it; the log
// may be absent, and every write is then skipped.
#pragma once

#include <cstdio>

#include "board/position.h"

namespace quor {

struct EngineLog {
    FILE *file;
};

// Opens the log: fresh (mode "w") when fresh is non-zero, else for appending, created when
// appending fails. Returns nullptr when there is no log.
EngineLog *openlog(int fresh);
void closelog(EngineLog *log);

inline int logline(EngineLog *log, const char *text) {
    if (log == nullptr || log->file == nullptr)
        return 0;
    fprintf(log->file, "\n%s", text);
    fflush(log->file);
    return 1;
}

inline void logboard(const Position &position, EngineLog *log) {
    if (log == nullptr || log->file == nullptr)
        return;
    char text[BOARDPICTURE_SIZE];
    boardpicture(position, text);
    fputs(text, log->file);
    fflush(log->file);
}

} // namespace quor
