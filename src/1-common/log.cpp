/*
 * Writes through the log's stdio stream: logformat builds its line in a stack buffer and hands it
 * to logline, while logtext writes directly.
 */
#include "common/log.h"

namespace quor {

int logline(EngineLog *log, const char *text) {
    if (log == nullptr || log->file == nullptr)
        return 0;
    fprintf(log->file, "\n%s", text);
    fflush(log->file);
    return 1;
}

void logformat(EngineLog *log, const char *format, ...) {
    if (log == nullptr || log->file == nullptr)
        return;
    char line[LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsettext(line, LOG_LINE_SIZE, format, arguments);
    va_end(arguments);
    logline(log, line);
}

void logtext(EngineLog *log, const char *text) {
    if (log == nullptr || log->file == nullptr)
        return;
    fputs(text, log->file);
    fflush(log->file);
}

void closelog(EngineLog *log) {
    if (log == nullptr || log->file == nullptr)
        return;
    fclose(log->file);
    // With file null, later writes and a second close do nothing instead of using a closed stream.
    log->file = nullptr;
}

} // namespace quor
