// The local time of day, broken into its parts without the C library's shared buffer (which
// another thread may be filling). One implementation file per system beside this header.
#pragma once

#include <ctime>

namespace quor::tools {

bool localparts(time_t when, struct tm &parts);

} // namespace quor::tools
