// A Windows command line is one text; the child's C library splits it into words again.
#pragma once

#include <string>
#include <vector>

namespace quor::tools {

// The words quoted so that the C library's rules give them back unchanged.
std::string commandline(const std::vector<std::string> &words);

} // namespace quor::tools
