/*
 * Converts a time to local parts through localtime_s, which returns zero on success.
 */
#include "system/localtime.h"

namespace quor::tools {

bool localparts(time_t when, struct tm &parts) { return localtime_s(&parts, &when) == 0; }

} // namespace quor::tools
