// Bounded writes into the host's text buffers. Every reply buffer holds REPLY_SIZE
// characters, the terminating zero included; these functions never write past the size they
// are given, and a text that does not fit is cut.
#pragma once

namespace quor {

// Replaces the buffer's text.
void settext(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Appends to the buffer's text (a buffer with no terminating zero within size is emptied first).
void appendtext(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Copies text, cut to size - 1 characters.
void copytext(char *buffer, int size, const char *text);

} // namespace quor
