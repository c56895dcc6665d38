// The board page's files (HTML, style sheet, script), compiled into the tool so that it works
// from any folder.
#pragma once

#include <cstddef>
#include <string>

namespace quor::tools {

struct PageFile {
    const char *path; // as requested: "/", "/app.js", ...
    const char *type; // its content type
    const unsigned char *data;
    size_t size;
};

// The file served at path, or nullptr.
const PageFile *pagefile(const std::string &path);

} // namespace quor::tools
