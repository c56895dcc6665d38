/*
 * Keeps a game as a start position plus a list of moves, and works out everything else by
 * replaying that list. The functions that change a game touch only the moves, the claims beside
 * them, the tags and the shown count, so undo and redo are just a different count. Loading feeds
 * each move through the same path as a move entered by hand. Saving replays the whole line, while
 * the page's JSON takes board, legal moves and ending from the shown part and the move list from
 * the whole line.
 */
#include "game.h"

#include "board/movegen.h"
#include "boardview.h"
#include "fen.h"
#include "notation.h"

namespace quor::tools {

namespace {

constexpr int SQUARES = 32;

} // namespace

void gamenew(GuiGame &game, const Position &start) {
    game.start = start;
    game.line.clear();
    game.claims.clear();
    game.shown = 0;
    game.tags.clear();
}

void gamereferee(const GuiGame &game, Referee &referee) {
    refereestart(referee, game.start);
    for (int i = 0; i < game.shown; i++)
        refereeplay(referee, game.line[static_cast<size_t>(i)]);
}

void gameplay(GuiGame &game, const Move &move, const std::string &claim) {
    // Both lists are cut to the same length before the push, which keeps claims[i] beside line[i].
    // With 10 moves entered and 6 shown, moves 7 to 10 go, the new move becomes line[6] and shown
    // becomes 7.
    game.line.resize(static_cast<size_t>(game.shown));
    game.claims.resize(static_cast<size_t>(game.shown));
    game.line.push_back(move);
    game.claims.push_back(claim);
    game.shown++;
}

bool gamegoto(GuiGame &game, int ply) {
    // A ply equal to the line's length is valid: it is the position after the last move, as 0 is
    // the start.
    if (ply < 0 || ply > static_cast<int>(game.line.size()))
        return false;
    game.shown = ply;
    return true;
}

void gameload(GuiGame &game, const PdnGame &pdn) {
    gamenew(game, pdn.start);
    // There may be fewer comments than moves; a move without one gets an empty claim.
    for (size_t i = 0; i < pdn.moves.size(); i++)
        gameplay(game, pdn.moves[i], i < pdn.comments.size() ? pdn.comments[i] : "");
    // The start is held in game.start and gamepdn works the result out afresh, so these tags are
    // not carried along to contradict a line that has since changed.
    for (const PdnTag &tag : pdn.tags)
        if (tag.name != "Result" && tag.name != "GameType" && tag.name != "SetUp" && tag.name != "FEN")
            game.tags.push_back(tag);
}

std::string gamepdn(const GuiGame &game, const std::string &black, const std::string &white) {
    PdnGame pdn;
    pdn.start = game.start;
    pdn.tags = game.tags;
    if (pdntag(pdn, "Event") == nullptr)
        pdnsettag(pdn, "Event", "Quor game");
    if (pdntag(pdn, "Date") == nullptr)
        pdnsettag(pdn, "Date", pdntoday());
    if (pdntag(pdn, "Black") == nullptr)
        pdnsettag(pdn, "Black", black);
    if (pdntag(pdn, "White") == nullptr)
        pdnsettag(pdn, "White", white);
    for (size_t i = 0; i < game.line.size(); i++)
        pdnaddmove(pdn, game.line[i], game.claims[i]);
    // The referee replays only up to shown, so a copy with shown moved to the end gives the result
    // of the full line while the caller's game keeps its place.
    GuiGame whole = game;
    whole.shown = static_cast<int>(game.line.size());
    Referee referee;
    gamereferee(whole, referee);
    pdn.result = stateresult(refereestate(referee), referee.position.side);
    return pdnwrite(pdn);
}

nlohmann::json gamejson(const GuiGame &game) {
    using nlohmann::json;
    Referee referee;
    gamereferee(game, referee);
    const Position &position = referee.position;
    json state;
    char fen[FEN_SIZE];
    writefen(position, fen);
    state["fen"] = fen;
    state["side"] = position.side == BLACK ? "black" : "white";
    json squares = json::array();
    for (int n = 1; n <= SQUARES; n++) {
        // Square n lands at index n - 1 of the array, and an empty square becomes an empty string.
        const char piece = piecechar(position, squarebit(n));
        squares.push_back(piece == '.' ? std::string() : std::string(1, piece));
    }
    state["squares"] = squares;

    const GameState ending = refereestate(referee);
    json legal = json::array();
    if (ending == GAME_ON) {
        MoveList list;
        const int count = legalmoves(position, list);
        for (int i = 0; i < count; i++) {
            MovePath path;
            if (!movepath(position, list.moves[i], path))
                continue;
            char full[NOTATION_SIZE];
            pathtext(path, true, full);
            json squares_visited = json::array();
            for (int k = 0; k < path.count; k++)
                squares_visited.push_back(path.squares[k]);
            legal.push_back({{"text", full}, {"path", squares_visited}, {"capture", path.capture}});
        }
    }
    state["legal"] = legal;
    // The first move answers for the whole list, since in draughts a capture is compulsory and
    // legal moves are then all captures or none. The empty test comes first because legal[0] needs
    // an element.
    state["capture"] = !legal.empty() && legal[0]["capture"].get<bool>();

    // The move list of the whole line, the undone moves included, in the game file's notation.
    json moves = json::array();
    // A move's text and side depend on the position before it, so both are taken from walk before
    // makemove advances it.
    Position walk = game.start;
    for (size_t i = 0; i < game.line.size(); i++) {
        char text[NOTATION_SIZE];
        notatemove(walk, game.line[i], text);
        moves.push_back({{"text", text}, {"side", walk.side == BLACK ? "black" : "white"}, {"claim", game.claims[i]}});
        makemove(walk, game.line[i]);
    }
    state["moves"] = moves;
    state["shown"] = game.shown;
    state["over"] = ending != GAME_ON;
    state["result"] = resulttext(stateresult(ending, position.side));
    state["reason"] = ending != GAME_ON ? statetext(ending, position.side) : "";
    return state;
}

} // namespace quor::tools
