/*
 * Plays one game from its opening to a result. The opening's moves are replayed into both the
 * referee and the PDN record; then each round checks the referee's state and the databases, asks
 * the side to move for a move, and tests its legality, its time and its reported value in that
 * order. Every way out of the loop sets the ending text, and all but an interrupt set the result.
 * Players, labels, clocks and side reports share one index by colour.
 */
#include "match/game.h"

#include "engine_library.h"
#include "boardview.h"
#include "fen.h"
#include "quor.h"

namespace quor::tools {

namespace {

int colourindex(int side) { return side == BLACK ? 0 : 1; }

GameResult lossfor(int side) { return side == BLACK ? WHITE_WINS : BLACK_WINS; }

std::string who(char label, int side) { return std::string(1, label) + " (" + sidename(side) + ")"; }

} // namespace

GameReport playgame(EngineWorker *players[2], const char labels[2], const MatchOpening &opening,
                    const MatchRules &rules, const std::atomic<bool> &interrupt, PdnGame &pdn) {
    GameReport report;
    pdn.start = opening.start;
    pdn.result = UNFINISHED;
    Referee referee;
    refereestart(referee, opening.start);
    for (size_t i = 0; i < opening.moves.size(); i++) {
        // The label goes on the last opening move only, marking where the engines take over.
        pdnaddmove(pdn, opening.moves[i], i + 1 == opening.moves.size() ? opening.label : "");
        refereeplay(referee, opening.moves[i]);
    }
    SideClock clocks[2];
    startclock(rules.control, clocks[0]);
    startclock(rules.control, clocks[1]);
    ValueReferee values;
    bool moved[2] = {false, false};
    for (;;) {
        // Asked before the databases, so a game already over by the rules keeps that ending.
        const GameState state = refereestate(referee);
        if (state != GAME_ON) {
            report.result = stateresult(state, referee.position.side);
            report.ending = statetext(state, referee.position.side);
            break;
        }
        const Position &position = referee.position;
        if (rules.databases != nullptr) {
            const GameResult known = rules.databases->judge(position);
            if (known != UNFINISHED) {
                report.result = known;
                report.ending = "adjudicated by the endgame databases";
                break;
            }
        }
        const int side = position.side;
        const int c = colourindex(side);
        SideReport &mine = report.side[c];
        SideClock &clock = clocks[c];
        const double budget = movebudget(rules.control, clock);
        // Per move, the stop flag comes where the engine should long have stopped by itself;
        // on a clock, once the move has lost on time anyway.
        const double stop_after = rules.control.clock ? clock.left + rules.time_margin
                                                      : WATCHDOG_FACTOR * budget + WATCHDOG_GRACE;
        // The reset flag goes with each engine's first request of the game, so nothing of an
        // earlier game's history is carried in; moved is set once an answer has come.
        const WorkerMove move = players[c]->getmove(position, budget, moved[c] ? 0 : QUOR_RESET_HISTORY,
                                                     stop_after, interrupt);
        // A move that arrived together with the interrupt is dropped too: it is neither recorded
        // nor counted, and the result stays UNFINISHED.
        if (move.outcome == MOVE_INTERRUPTED || interrupt.load()) {
            report.interrupted = true;
            report.ending = "interrupted";
            break;
        }
        mine.wall_seconds += move.wall_seconds;
        if (move.outcome == MOVE_CRASHED) {
            mine.crashes++;
            report.result = lossfor(side);
            report.ending = who(labels[c], side) + " crashed (" + move.ending + ")";
            break;
        }
        if (move.outcome == MOVE_TIMED_OUT) {
            mine.timeouts++;
            report.result = lossfor(side);
            report.ending = who(labels[c], side) + " stopped answering";
            break;
        }
        mine.moves++;
        mine.engine_seconds += move.engine_seconds;
        // Adds 1 when the answer took at least stop_after, otherwise 0.
        mine.stopped += move.wall_seconds >= stop_after;
        moved[c] = true;
        Move played{};
        // The engine hands back a board, not a move. findsuccessor looks for the legal move that
        // leads to it and gives it in played, which the record and the referee need.
        if (!move.readable || !findsuccessor(position, move.after, played)) {
            mine.illegal++;
            report.result = lossfor(side);
            // This text stays when the board could not be read, since writefen is then skipped.
            char board[FEN_SIZE] = "unreadable board";
            if (move.readable)
                writefen(move.after, board);
            report.ending = "illegal move by " + who(labels[c], side) + ", who handed back " + board;
            break;
        }
        // Legality comes first, so a move both illegal and late counts as illegal. A late move is
        // not added to the record or played on the referee.
        if (!chargemove(rules.control, clock, move.wall_seconds, rules.time_margin)) {
            mine.time_losses++;
            report.result = lossfor(side);
            report.ending = who(labels[c], side) + " lost on time";
            break;
        }
        pdnaddmove(pdn, played, "");
        refereeplay(referee, played);
        int value = 0;
        const bool has_value = reportedvalue(move.reply, value);
        std::string text;
        // Called after refereeplay, so referee.ply already reflects this move, while side is still
        // the one that made it. values lasts for the whole game and serves both sides.
        const GameResult judged = judgevalue(rules.draw, rules.resign, values, side, referee.ply, has_value, value, text);
        if (judged != UNFINISHED) {
            report.result = judged;
            report.ending = text;
            break;
        }
    }
    report.plies = referee.ply;
    pdn.result = report.result;
    // The ending joins the last move's comment: a game interrupted straight after its opening
    // reads "opening 12; interrupted". Without comments there is nowhere to put it.
    if (!pdn.comments.empty())
        pdn.comments.back() += (pdn.comments.back().empty() ? "" : "; ") + report.ending;
    return report;
}

} // namespace quor::tools
