/*
 * Thin wrappers over stdio's standard output; a failed write is not reported to the caller.
 */
#include "common/diagnostic.h"

#include <cstdio>
#include <cstring>

namespace quor {

void diagnostic(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

void diagnostictext(const char *text) {
    fputs(text, stdout);
}

void diagnostictext(const char *text, size_t length) {
    // strnlen stops at length, so text may lack a terminating zero.
    fwrite(text, 1, strnlen(text, length), stdout);
}

void flushdiagnostics() {
    fflush(stdout);
}

} // namespace quor
