// Bounded writes into text buffers. Every reply buffer a host hands in holds REPLY_SIZE
// characters, the terminating zero included; these functions never write past the size they
// are given, and a text that does not fit is cut.
#pragma once

#include <cstdarg>
#include <cstdio> // defines __MINGW_PRINTF_FORMAT under mingw

namespace quor {

// Reply buffers handed in by the host hold this many characters, the terminating zero
// included; every write into one is bounded by it.
constexpr int REPLY_SIZE = 1024;

// Under mingw the plain "printf" archetype checks the Microsoft runtime's formats whatever
// printf the build links; mingw names the archetype of the one in use (GNU's with
// __USE_MINGW_ANSI_STDIO, which takes %zi).
#ifdef __MINGW_PRINTF_FORMAT
#define QUOR_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define QUOR_PRINTF_FORMAT printf
#endif
#define QUOR_FORMAT(f, a) __attribute__((format(QUOR_PRINTF_FORMAT, f, a)))

// Replaces the buffer's text. A null buffer is left alone.
void settext(char *buffer, int size, const char *format, ...) QUOR_FORMAT(3, 4);
void vsettext(char *buffer, int size, const char *format, va_list arguments) QUOR_FORMAT(3, 0);
// Appends to the buffer's text (a buffer with no terminating zero within size is emptied first).
void appendtext(char *buffer, int size, const char *format, ...) QUOR_FORMAT(3, 4);
// Copies text, cut to size - 1 characters.
void copytext(char *buffer, int size, const char *text);

// The value of character c as a digit of base (2 to 16, letters in either case); -1 when it
// is none.
int digitvalue(int c, int base);

} // namespace quor
