// The openings of a match, from a file in any of three forms, told apart by their content:
// - the opening list of this project (openings.h): "number move move ... kind" lines;
// - PDN games (a file whose first text is a '[' tag): each game's start and its moves;
// - position lines: one position a line in any form the tool reads (fen.h), "W:W21,K30:B1,2"
//   or "start", played from that position with no moves.
// '#' starts a comment line in the two line forms.
#pragma once

#include <string>
#include <vector>

#include "match/game.h"

namespace quor::tools {

// kinds filters the project's opening list as loadopenings does; the other forms have no kinds.
// from_list tells whether the file was such a list.
bool loadmatchopenings(const char *path, const char *kinds, std::vector<MatchOpening> &openings, bool &from_list,
                       std::string &error);

} // namespace quor::tools
