#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

// The performance counter is monotonic and far finer than the millisecond the search needs;
// its frequency is fixed at boot, so it is read once.
static double countsperms() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
}

double clockms() {
    static const double counts_per_ms = countsperms();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / counts_per_ms;
}

} // namespace quor
