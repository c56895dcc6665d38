/*
 * Formats and copies text through the C library's bounded calls, leaving each usable buffer
 * terminated; digitvalue stands apart and reads single digits.
 */
#include "common/text.h"

#include <cstdio>
#include <cstring>

namespace quor {

void vsettext(char *buffer, int size, const char *format, va_list arguments) {
    if (buffer == nullptr || size <= 0)
        return;
    // A negative result is a formatting error, so the text is dropped; a cut text returns its full
    // length and is kept.
    if (vsnprintf(buffer, static_cast<size_t>(size), format, arguments) < 0)
        buffer[0] = 0;
}

void settext(char *buffer, int size, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsettext(buffer, size, format, arguments);
    va_end(arguments);
}

void appendtext(char *buffer, int size, const char *format, ...) {
    if (buffer == nullptr || size <= 0)
        return;
    const void *end = memchr(buffer, 0, static_cast<size_t>(size));
    // With size 8 and "abc" in the buffer, used is 3 and 5 characters remain, the new zero
    // included.
    const int used = end == nullptr ? 0 : static_cast<int>(static_cast<const char *>(end) - buffer);
    if (end == nullptr)
        buffer[0] = 0;
    va_list arguments;
    va_start(arguments, format);
    if (vsnprintf(buffer + used, static_cast<size_t>(size - used), format, arguments) < 0)
        buffer[used] = 0;
    va_end(arguments);
}

int digitvalue(int c, int base) {
    int v;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else
        return -1;
    // Letters are valued before the base is checked: 'a' gives 10, which base 10 rejects and base
    // 16 accepts.
    return v < base ? v : -1;
}

void copytext(char *buffer, int size, const char *text) {
    if (buffer == nullptr || size <= 0)
        return;
    // Null text counts as empty; memmove below lets text overlap buffer.
    size_t length = text == nullptr ? 0 : strnlen(text, static_cast<size_t>(size - 1));
    if (length > 0)
        memmove(buffer, text, length);
    buffer[length] = 0;
}

} // namespace quor
