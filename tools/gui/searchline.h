// The engine's search line as the page shows it: "depth 11/23/14.2  time 0.52s  value>12
// nodes 1234567  2345kN/s  db 0% cut 91.3% pv 11-15 23-19 ..." read into its fields, the
// principal variation checked against the rules and numbered. A line of another form (a book
// move, a score line of every move, another engine's text) keeps only its text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "board/position.h"

namespace quor::tools {

nlohmann::json searchlinejson(const Position &position, const std::string &line);

// The score line of every move, "d7  11-15: 3   9-14:(-2)  ...": the moves with their scores
// (a score in brackets is the previous iteration's, the move not yet searched again), or null
// for a line of another form.
nlohmann::json scorelinejson(const Position &position, const std::string &line);

} // namespace quor::tools
