/*
 * Converts a time to local parts in the caller's struct through localtime_r.
 */
#include "system/localtime.h"

namespace quor::tools {

bool localparts(time_t when, struct tm &parts) { return localtime_r(&when, &parts) != nullptr; }

} // namespace quor::tools
