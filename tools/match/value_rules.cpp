/*
 * Takes the last reported value out of an engine's reply and turns the values of successive moves
 * into a game result. The runs are kept in the caller's ValueReferee, which carries them from one
 * call to the next, so a game needs its own. The draw rule is tried before the resign rule.
 */
#include "match/value_rules.h"

#include <cerrno>
#include <cstdlib>

#include "board/position.h"

namespace quor::tools {

bool reportedvalue(const std::string &reply, int &value) {
    // The last report wins: a reply may hold several search lines.
    const size_t at = reply.rfind("value");
    if (at == std::string::npos)
        return false;
    size_t p = at + 5;
    if (p < reply.size() && (reply[p] == '=' || reply[p] == '<' || reply[p] == '>' || reply[p] == ' '))
        p++;
    const char *start = reply.c_str() + p;
    char *end = nullptr;
    errno = 0;
    const long number = strtol(start, &end, 10);
    // No digits, a number too large for long (errno) or one beyond +-100000 counts as no report,
    // and value is left untouched.
    if (end == start || errno != 0 || number < -100000 || number > 100000)
        return false;
    value = static_cast<int>(number);
    return true;
}

GameResult judgevalue(const DrawRule &draw, const ResignRule &resign, ValueReferee &state, int mover, int ply,
                      bool has_value, int value, std::string &text) {
    const int me = mover == BLACK ? 0 : 1;
    const int other = 1 - me;
    if (draw.on) {
        state.quiet_plies = has_value && std::abs(value) <= draw.score ? state.quiet_plies + 1 : 0;
        // Both sides feed the one counter: a movecount of 3 needs 6 quiet plies in a row, and a
        // movenumber of 40 waits for ply 80.
        if (state.quiet_plies >= 2 * draw.movecount && ply >= 2 * draw.movenumber) {
            text = "adjudicated a draw by the reported values";
            return DRAWN;
        }
    }
    if (resign.on) {
        state.losing[me] = has_value && value <= -resign.score ? state.losing[me] + 1 : 0;
        state.winning[me] = has_value && value >= resign.score ? state.winning[me] + 1 : 0;
        // The mover's report can complete its own losing run or the winning run that confirms the
        // opponent's loss.
        for (const int loser : {me, other}) {
            if (state.losing[loser] >= resign.movecount && state.winning[1 - loser] >= resign.movecount) {
                text = std::string(loser == 0 ? "Black" : "White") + " resigns by the reported values";
                return loser == 0 ? WHITE_WINS : BLACK_WINS;
            }
        }
    }
    return UNFINISHED;
}

} // namespace quor::tools
