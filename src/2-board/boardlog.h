// The board picture as a log line: the log's own picture of a position.
#pragma once

#include "board/position.h"
#include "common/log.h"

namespace quor {

inline void logboard(const Position &position, EngineLog *log) {
    if (log == nullptr || log->file == nullptr)
        return;
    char text[BOARDPICTURE_SIZE];
    boardpicture(position, text);
    logtext(log, text);
}

} // namespace quor
