#include "interface/driver.h"

#include <cstdio>
#include <cstring>

#include "board/boardlog.h"
#include "board/movegen.h"
#include "book/book.h"
#include "common/text.h"
#include "db/database.h"
#include "hash/hashkeys.h"
#include "interface/engine.h"
#include "platform/platform.h"
#include "search/search.h"

namespace quor {

namespace {

// Time rules, as fractions of the budget: stop after an iteration that ends past the first;
// after one that ends past the second, go one ply deeper and stop.
constexpr double SOFT_STOP = 0.57;
constexpr double LAST_ITERATION = 0.38;
constexpr double HARD_LIMIT = 2.5;
constexpr double EXTENDED_HARD_LIMIT = 10.0;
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

// Step 10-11: a book move, or none. The lookup's move index refers to the position's
// captures, or to its ordinary moves when it has none; an index outside that list is no move.
bool bookmove(SearchContext &ctx, Position &position, char *reply, EngineLog *log, Move &move) {
    bool found = false;
    int depth = -1;
    logline(log, "\nbook lookup");
    int value = 0;
    int index = 0;
    if (bookloaded(engine.book) &&
        booklookup(position, &value, &depth, &index, reply, log, engine.book, settings.book)) {
        logline(log, "...success");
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
        logline(log, "...not found");
    }
    if (!found || depth < 0) {
        settext(reply, REPLY_SIZE, "%X %X not found in book\n", ctx.key, ctx.lock);
        found = false;
    }
    logline(log, reply);
    return found;
}

} // namespace

// Step 21.
int claim(const SearchContext &ctx, const Position &position, int value, char *reply) {
    if (position.bk != 0 && position.wk != 0) {
        int occurrences = 0;
        for (int i = 0; i <= HISTORY_ROOT; i++)
            if (ctx.game_history[i].key == ctx.key)
                occurrences++;
        if (occurrences >= 2) {
            appendtext(reply, REPLY_SIZE, " %s claims repetition draw", ENGINE_NAME);
            return RESULT_DRAW;
        }
    }
    if (value > CLAIM_VALUE) {
        appendtext(reply, REPLY_SIZE, " %s claims a win", ENGINE_NAME);
        return RESULT_WIN;
    }
    if (value < -CLAIM_VALUE) {
        appendtext(reply, REPLY_SIZE, " %s claims a loss", ENGINE_NAME);
        return RESULT_LOSS;
    }
    const MaterialCount counts = countmaterial(position);
    const int black = counts.bm + counts.bk;
    const int white = counts.wm + counts.wk;
    if (black + white <= engine.database_pieces && black <= DRAW_CLAIM_SIDE_PIECES &&
        white <= DRAW_CLAIM_SIDE_PIECES && !cancapture(position)) {
        Position other = position;
        other.side ^= SIDE_FLIP;
        if (!cancapture(other) && dblookup(position, 0, counts) == DB_DRAW) {
            appendtext(reply, REPLY_SIZE, " %s claims a database draw", ENGINE_NAME);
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
    // step 1
    if (!engine.engine_ready) {
        printf("\ninitializing %s", ENGINE_NAME);
        fflush(stdout);
        if (!initengine(reply))
            return RESULT_NONE; // no table at all: the reply says why; the board stays
    }

    // step 2-4: the context for this search.
    EngineLog *log = openlog(0);
    ctx.nodes = ctx.leaf_count = ctx.leaf_ply_sum = ctx.cutoffs = ctx.first_move_cutoffs = 0;
    ctx.db_hits = ctx.db_unavailable = 0;
    ctx.max_ply = ctx.ply = 0;
    ctx.history = {};
    engine.search_generation = (engine.search_generation + 1) % 4;
    ctx.generation = engine.search_generation;
    memset(capture_counts, 0, sizeof capture_counts);
    setstopflag(stop_flag, 0);
    ctx.stop_flag = stop_flag;
    ctx.reply = reply;
    ctx.time_budget = time_budget;
    ctx.search_mode = 0;
    ctx.hard_limit = HARD_LIMIT * time_budget;
    if (search_flags & EXACT_LIMIT)
        ctx.hard_limit = time_budget;
    if (search_flags & EXTENDED_LIMIT)
        ctx.hard_limit = EXTENDED_HARD_LIMIT * time_budget;
    ctx.all_scores = (search_flags & ALL_SCORES) ? 1 : 0;

    // step 5-8: the root.
    logboard(position, log);
    ctx.material = countmaterial(position);
    const Position &last = engine.last_position;
    const uint32_t root_irreversible =
        (position.bk == 0 && position.wk == 0) || position.bm != last.bm || position.wm != last.wm;
    hashkey(position, ctx.key, ctx.lock);

    // step 9: the game history. A host that asks again in the position the engine left
    // does not add it twice.
    HistoryEntry *history = ctx.game_history;
    if (search_flags & RESET_HISTORY) {
        for (int i = 0; i < HISTORY_ROOT; i++)
            history[i] = {0, 0};
    } else if (history[HISTORY_ROOT].key != ctx.key) {
        memmove(history, history + 1, HISTORY_ROOT * sizeof *history);
        history[HISTORY_ROOT] = {ctx.key, root_irreversible};
    }

    // step 10-11
    Move best = {0, 0, 0, 0};
    const bool from_book = settings.book != 0 && bookmove(ctx, position, reply, log, best);

    // step 12-13
    const bool forced = forcedmove(position) != 0;
    MoveList root;
    memset(&root, 0, sizeof root);
    const int root_count = legalmoves(position, root);
    ctx.start_time = clockms();

    // step 14-16: iterative deepening at 1, 3, 5, ... plies.
    int value = 0;
    if (!from_book) {
        best = root.moves[0];
        Move completed_best = best;
        int completed_value = 0;
        bool completed = false;
        int n = 1;
        int depth = PLY;
        int guess = 0;
        for (;;) {
            ctx.leaf_count = ctx.leaf_ply_sum = 0;
            if (!ctx.all_scores) {
                value = rootsearch(ctx, position, root, guess, depth, &best);
                guess = value;
            } else {
                value = stoprequested(ctx) ? 0 : allscoresearch(ctx, position, root, depth, &best);
            }
            logline(log, reply);
            char pv[REPLY_SIZE];
            pvstring(ctx, position, pv);

            if (elapsedseconds(ctx) > SOFT_STOP * time_budget)
                break;
            if (n % 2 == 0)
                break;
            if (elapsedseconds(ctx) > LAST_ITERATION * time_budget) {
                n -= 1;
                depth -= PLY;
            }
            if (forced) {
                value = 0;
                break;
            }
            if (value > DECISIVE_VALUE || value < -DECISIVE_VALUE)
                break;
            if (stoprequested(ctx)) {
                // With no completed iteration the interrupted one's move is all there is.
                const Move shown = completed ? completed_best : best;
                char text[MOVETEXT_SIZE];
                movetext(shown, position, text);
                settext(reply, REPLY_SIZE, "interrupt: best %s value %i", text, completed_value);
                value = completed_value;
                break;
            }
            completed = true;
            completed_best = best;
            completed_value = value;
            n += 2;
            depth += 2 * PLY;
            if (n >= LAST_ITERATION_NUMBER)
                break;
        }
        // step 17
        if (stoprequested(ctx) && completed)
            best = completed_best;
    }

    // A side without a legal move has lost; there is no move to play.
    if (root_count == 0 && !from_book) {
        closelog(log);
        appendtext(reply, REPLY_SIZE, " %s claims a loss", ENGINE_NAME);
        return RESULT_LOSS;
    }

    // step 18-20: play the move and remember it.
    makemove(position, best);
    hashkey(position, ctx.key, ctx.lock);
    const uint32_t irreversible = position.bm != last.bm || position.wm != last.wm;
    engine.last_position = position;
    memmove(history, history + 1, HISTORY_ROOT * sizeof *history);
    history[HISTORY_ROOT] = {ctx.key, irreversible};
    closelog(log);

    // step 21
    return claim(ctx, position, value, reply);
}

} // namespace quor
