// The engine library's console diagnostics: progress and trouble written to standard output,
// which a host never reads but a developer running the engine from a terminal sees. This is
// the library's only writer to standard output. Lines are written as given, with no newline
// added (most diagnostics begin with one), and stay in the stream's buffer until
// flushdiagnostics(): a caller flushes where a developer should see the text at once.
#pragma once

#include <cstddef>

#include "common/text.h"

namespace quor {

void diagnostic(const char *format, ...) QUOR_FORMAT(1, 2);
// Text as it is, never read as a format; at most length characters of it.
void diagnostictext(const char *text);
void diagnostictext(const char *text, size_t length);
void flushdiagnostics();

} // namespace quor
