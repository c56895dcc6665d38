#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/positionstring.h"

namespace quor::tools {

bool readpositionargument(const char *command, const char *text, Position &position) {
    if (text != nullptr && (strcmp(text, "start") == 0 || strcmp(text, "startpos") == 0)) {
        position = INITIAL_POSITION;
        return true;
    }
    const int fault = readpositionstring(text, position);
    if (fault == POSITION_STRING_OK)
        return true;
    fprintf(stderr, "quor %s: bad position '%s': %s\n", command, text != nullptr ? text : "",
            positionstringfault(fault));
    return false;
}

bool readinteger(const char *text, int low, int high, int &value) {
    if (text == nullptr || *text == 0)
        return false;
    char *end = nullptr;
    errno = 0;
    const long number = strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace quor::tools
