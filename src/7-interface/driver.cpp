#include "interface/driver.h"

#include <cstdio>
#include <cstring>

#include "board/boardlog.h"
#include "board/movegen.h"
#include "book/book.h"
#include "common/diagnostic.h"
#include "common/text.h"
#include "db/database.h"
#include "hash/hashkeys.h"
#include "interface/engine.h"
#include "interface/hosttexts.h"
#include "platform/platform.h"
#include "search/search.h"

namespace quor {

namespace {

constexpr int CLAIM_VALUE = 160;
constexpr int FORCED_LINE_PLIES = 3;
constexpr int DRAW_CLAIM_SIDE_PIECES = 4;

// Plays the only capture of each position for FORCED_LINE_PLIES plies; false when one of
// them has none or more than one.
bool followsinglecaptures(Position &position) {
    for (int ply = 0; ply < FORCED_LINE_PLIES; ply++) {
        MoveList list;
        MoveValues values;
        if (generatecaptures(position, list, values, NO_RECOMMENDED_MOVE) != 1)
            return false;
        makemove(position, list.moves[0]);
    }
    return true;
}

// A book move, or none. The lookup's move index refers to the position's
// captures, or to its ordinary moves when it has none; an index outside that list is no move.
bool bookmove(SearchContext &ctx, Position &position, char *reply, EngineLog *log, Move &move) {
    bool found = false;
    int depth = -1;
    logline(log, LOG_BOOK_LOOKUP);
    int value = 0;
    int index = 0;
    if (bookloaded(engine.book) &&
        booklookup(position, &value, &depth, &index, reply, log, engine.book, settings.book)) {
        logline(log, LOG_BOOK_SUCCESS);
        MoveList list;
        MoveValues values;
        int count = generatecaptures(position, list, values, NO_RECOMMENDED_MOVE);
        if (count == 0)
            count = generatemoves(ctx.history, position, list, values, NO_RECOMMENDED_MOVE, 0);
        if (index >= 0 && index < count) {
            move = list.moves[index];
            found = true;
        }
    } else {
        logline(log, LOG_BOOK_NOT_FOUND);
    }
    if (!found || depth < 0) {
        settext(reply, REPLY_SIZE, REPLY_NOT_IN_BOOK, ctx.key, ctx.lock);
        found = false;
    }
    logline(log, reply);
    return found;
}

// getmove's iteration: rootsearch from the last value, or every root move scored in
// all-scores mode; the line goes to the log, and the principal variation is marked for the
// next iteration.
class GetmoveIterations final : public IterationStep {
  public:
    GetmoveIterations(Position &at, MoveList &moves, EngineLog *engine_log)
        : position(at), root(moves), log(engine_log) {}
    int search(SearchContext &ctx, int, int depth, Move &best) override {
        int value;
        if (!ctx.all_scores) {
            value = rootsearch(ctx, position, root, guess, depth, &best);
            guess = value;
        } else {
            value = stoprequested(ctx) ? 0 : allscoresearch(ctx, position, root, depth, &best);
        }
        logline(log, ctx.reply);
        markpv(ctx, position);
        return value;
    }

  private:
    Position &position;
    MoveList &root;
    EngineLog *log;
    int guess = 0;
};

} // namespace

// The claims after the engine's move: a repetition, a won or lost value, a database draw.
int claim(const SearchContext &ctx, const Position &position, int value, char *reply) {
    if (position.bk != 0 && position.wk != 0) {
        int occurrences = 0;
        for (int i = 0; i <= HISTORY_ROOT; i++)
            if (ctx.game_history[i].key == ctx.key)
                occurrences++;
        if (occurrences >= 2) {
            appendtext(reply, REPLY_SIZE, REPLY_CLAIM_REPETITION, ENGINE_NAME);
            return RESULT_DRAW;
        }
    }
    if (value > CLAIM_VALUE) {
        appendtext(reply, REPLY_SIZE, REPLY_CLAIM_WIN, ENGINE_NAME);
        return RESULT_WIN;
    }
    if (value < -CLAIM_VALUE) {
        appendtext(reply, REPLY_SIZE, REPLY_CLAIM_LOSS, ENGINE_NAME);
        return RESULT_LOSS;
    }
    const MaterialCount counts = countmaterial(position);
    const int black = counts.bm + counts.bk;
    const int white = counts.wm + counts.wk;
    if (black + white <= dbpieces() && black <= DRAW_CLAIM_SIDE_PIECES && white <= DRAW_CLAIM_SIDE_PIECES &&
        !cancapture(position)) {
        Position other = position;
        other.side ^= SIDE_FLIP;
        if (!cancapture(other) && dblookup(position, 0, counts) == DB_DRAW) {
            appendtext(reply, REPLY_SIZE, REPLY_CLAIM_DATABASE_DRAW, ENGINE_NAME);
            return RESULT_DRAW;
        }
    }
    return RESULT_NONE;
}

int forcedmove(const Position &position) {
    MoveList captures;
    MoveValues values;
    const int count = generatecaptures(position, captures, values, NO_RECOMMENDED_MOVE);
    if (count == 1)
        return 1;
    if (count != 2)
        return 0;
    Position first = position;
    Position second = position;
    makemove(first, captures.moves[0]);
    makemove(second, captures.moves[1]);
    if (!followsinglecaptures(first) || !followsinglecaptures(second))
        return 0;
    return first.bm == second.bm && first.bk == second.bk && first.wm == second.wm && first.wk == second.wk;
}

int choosemove(SearchContext &ctx, Position &position, double time_budget, char *reply, int32_t *stop_flag,
               int search_flags) {
    // The engine up.
    if (!engine.engine_ready) {
        diagnostic(CONSOLE_INITIALIZING, ENGINE_NAME);
        flushdiagnostics();
        if (!initengine(reply))
            return RESULT_NONE; // no table at all: the reply says why; the board stays
    }

    // The record for this search, with its time limits.
    EngineLog *log = openlog(0);
    engine.search_generation = (engine.search_generation + 1) % 4;
    double hard_limit = GETMOVE_HARD_LIMIT * time_budget;
    if (search_flags & EXACT_LIMIT)
        hard_limit = time_budget;
    if (search_flags & EXTENDED_LIMIT)
        hard_limit = GETMOVE_EXTENDED_HARD_LIMIT * time_budget;
    const SearchStart start = {stop_flag,
                               reply,
                               engine.history.entries,
                               engine.allscore_values,
                               engine.search_generation,
                               (search_flags & ALL_SCORES) ? 1 : 0,
                               true,
                               time_budget,
                               hard_limit};
    startsearch(ctx, position, start);

    // The root.
    logboard(position, log);
    const Position &last = engine.last_position;
    const uint32_t root_irreversible =
        (position.bk == 0 && position.wk == 0) || position.bm != last.bm || position.wm != last.wm;

    // The game history. A host that asks again in the position the engine left
    // does not add it twice.
    HistoryEntry *history = ctx.game_history;
    if (search_flags & RESET_HISTORY) {
        for (int i = 0; i < HISTORY_ROOT; i++)
            history[i] = {0, 0};
    } else if (history[HISTORY_ROOT].key != ctx.key) {
        memmove(history, history + 1, HISTORY_ROOT * sizeof *history);
        history[HISTORY_ROOT] = {ctx.key, root_irreversible};
    }

    // The book.
    Move best = {0, 0, 0, 0};
    const bool from_book = settings.book != 0 && bookmove(ctx, position, reply, log, best);

    // A forced move needs one iteration; the clock starts after the book.
    const bool forced = forcedmove(position) != 0;
    MoveList root;
    memset(&root, 0, sizeof root);
    const int root_count = legalmoves(position, root);
    ctx.start_time = clockms();

    // Iterative deepening at 1, 3, 5, ... plies.
    int value = 0;
    if (!from_book) {
        best = root.moves[0];
        SearchLimits limits = {};
        limits.last_iteration_plies = LAST_ITERATION_NUMBER;
        limits.time_budget = time_budget;
        limits.soft_stop = GETMOVE_SOFT_STOP;
        limits.last_ply = GETMOVE_LAST_ITERATION;
        limits.rules_from = 1;
        limits.single_iteration = forced;
        limits.stop_on_decisive = true;
        limits.stop_on_request = true;
        GetmoveIterations step(position, root, log);
        const DeepeningResult result = deepen(ctx, limits, step, best);
        value = result.value;
        if (result.end == DeepeningEnd::SINGLE)
            value = 0;
        if (result.end == DeepeningEnd::STOPPED) {
            // With no completed iteration the interrupted one's move is all there is.
            const Move shown = result.completed ? result.completed_best : best;
            char text[MOVETEXT_SIZE];
            movetext(shown, position, text);
            settext(reply, REPLY_SIZE, REPLY_INTERRUPTED, text, result.completed_value);
            value = result.completed_value;
        }
        // A search stopped by the host or the clock plays the last whole iteration's move.
        if (stoprequested(ctx) && result.completed)
            best = result.completed_best;
    }

    // A side without a legal move has lost; there is no move to play.
    if (root_count == 0 && !from_book) {
        closelog(log);
        appendtext(reply, REPLY_SIZE, REPLY_CLAIM_LOSS, ENGINE_NAME);
        return RESULT_LOSS;
    }

    // Play the move and remember it.
    makemove(position, best);
    hashkey(position, ctx.key, ctx.lock);
    const uint32_t irreversible = position.bm != last.bm || position.wm != last.wm;
    engine.last_position = position;
    memmove(history, history + 1, HISTORY_ROOT * sizeof *history);
    history[HISTORY_ROOT] = {ctx.key, irreversible};
    closelog(log);

    // The claims.
    return claim(ctx, position, value, reply);
}

} // namespace quor
