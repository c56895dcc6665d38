# Writes OUTPUT, a C++ file holding the board page's files (DIR/NAME for each NAME in FILES)
# as byte arrays, with the table that page.h declares. Run at build time: cmake -P embed.cmake.
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," content "${content}")
  string(APPEND arrays "const unsigned char FILE_${index}[] = {${content}};\n")
  if(name STREQUAL "index.html")
    set(path "/")
  else()
    set(path "/${name}")
  endif()
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  else()
    set(type "text/javascript; charset=utf-8")
  endif()
  string(APPEND table "    {\"${path}\", \"${type}\", FILE_${index}, sizeof FILE_${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from tools/gui/page by embed.cmake.
#include \"page.h\"

namespace quor::tools {

namespace {
${arrays}
const PageFile FILES[] = {
${table}};
} // namespace

const PageFile *pagefile(const std::string &path) {
    for (const PageFile &file : FILES)
        if (path == file.path)
            return &file;
    return nullptr;
}

} // namespace quor::tools
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
