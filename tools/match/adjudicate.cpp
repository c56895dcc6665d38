#include "match/adjudicate.h"

#include <bit>

#include "board/movegen.h"
#include "db/database.h"
#include "engine_library.h"
#include "platform/platform.h"

namespace {
// The sets are built for at most four pieces a side.
constexpr int DB_SIDE_PIECES = 4;
} // namespace

namespace quor::tools {

bool DatabaseReferee::open(const std::string &folder, int cache_mb, std::string &error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The reader moves the working directory to the database folder; the runner's own file
    // names are relative to where it was started.
    SavedDirectory here{};
    if (!savedirectory(here)) {
        error = "cannot tell the working directory";
        return false;
    }
    // The reader reports its progress on standard output, which is the match's report.
    muteengine();
    pieces_ = dbinit(folder.c_str(), cache_mb, nullptr, nullptr);
    unmuteengine();
    const bool back = restoredirectory(here);
    if (!back) {
        error = "cannot return to the working directory";
        return false;
    }
    if (pieces_ <= 0) {
        error = "no endgame databases in " + folder;
        return false;
    }
    return true;
}

GameResult DatabaseReferee::judge(const Position &position) {
    if (pieces_ <= 0)
        return UNFINISHED;
    const MaterialCount counts{std::popcount(position.bm), std::popcount(position.bk), std::popcount(position.wm),
                               std::popcount(position.wk)};
    if (counts.bm + counts.bk + counts.wm + counts.wk > pieces_ || counts.bm + counts.bk == 0 ||
        counts.wm + counts.wk == 0 || counts.bm + counts.bk > DB_SIDE_PIECES ||
        counts.wm + counts.wk > DB_SIDE_PIECES)
        return UNFINISHED;
    // The databases hold quiet positions: neither side may have a capture.
    Position other = position;
    other.side ^= SIDE_FLIP;
    if (cancapture(position) || cancapture(other))
        return UNFINISHED;
    int result = DB_NOT_COVERED;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result = dblookup(position, 0, counts);
    }
    const bool black = position.side == BLACK;
    switch (result) {
    case DB_WIN:
        return black ? BLACK_WINS : WHITE_WINS;
    case DB_LOSS:
        return black ? WHITE_WINS : BLACK_WINS;
    case DB_DRAW:
        return DRAWN;
    default:
        return UNFINISHED;
    }
}

} // namespace quor::tools
