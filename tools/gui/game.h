// The game the board page shows: a starting position, every move entered (the moves undone
// included, so that they can be redone) and how many of them lead to the shown position. The
// rules come from the referee; nothing here trusts a move it has not found among the legal ones.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pdn.h"
#include "referee.h"

namespace quor::tools {

struct GuiGame {
    Position start;
    std::vector<Move> line;          // every move entered, the undone ones after `shown`
    std::vector<std::string> claims; // the engine's claim after line[i], or empty
    int shown;                       // moves played to reach the shown position
    std::vector<PdnTag> tags;        // kept from a loaded game for saving
};

void gamenew(GuiGame &game, const Position &start);

// The referee after the shown moves.
void gamereferee(const GuiGame &game, Referee &referee);

// Plays a legal move in the shown position; the undone moves after it are dropped.
void gameplay(GuiGame &game, const Move &move, const std::string &claim);

// Shows the position after ply moves of the line; false when there is no such ply.
bool gamegoto(GuiGame &game, int ply);

// The game a PDN file holds, with the line played to its end.
void gameload(GuiGame &game, const PdnGame &pdn);

// The whole line as a game file; names are the players of each colour.
std::string gamepdn(const GuiGame &game, const std::string &black, const std::string &white);

// What the page draws: the shown position and its legal moves with every landing square, the
// move list, and whether and why the game ended.
nlohmann::json gamejson(const GuiGame &game);

} // namespace quor::tools
