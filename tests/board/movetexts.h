// The engine's move texts as the board tests compare them: without the blanks movetext pads
// its squares with ("9-14", "22x15").
#pragma once

#include <string>
#include <vector>

#include "board/movegen.h"

namespace quor {

inline std::string plaintext(const Move &move, const Position &position) {
    char text[MOVETEXT_SIZE];
    movetext(move, position, text);
    std::string s = text;
    s.erase(0, s.find_first_not_of(' '));
    const size_t sep = s.find_first_of("-x");
    if (s[sep + 1] == ' ')
        s.erase(sep + 1, 1);
    return s;
}

} // namespace quor
