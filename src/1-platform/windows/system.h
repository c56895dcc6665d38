// The system headers, included one way by every file of the Windows platform layer: no
// min/max macros to clash with the standard library, and the smaller set of headers.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
