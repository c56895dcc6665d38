// Book generation: a searched value for every move of a position. Each move is refined with
// its own null-window tests, and refinement stops once a move is clearly worse than the best
// one of the iteration, so every move gets a usable score at a fraction of a full search.
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "hash/hashkeys.h"
#include "interface/analysis.h"
#include "interface/engine.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

namespace {

constexpr double BOOKGEN_SOFT_STOP = 0.5;
// A long run of draws is taken as settled once the search is deep and an eighth of the
// budget has gone.
constexpr double EARLY_BREAK_TIME = 0.125;
constexpr int EARLY_BREAK_ZEROS = 4;
constexpr int EARLY_BREAK_DEPTH = 84;
constexpr int DEPTH_CAP = 392;
// A move proved this much below the best so far is not refined further.
constexpr int REFINE_MARGIN = 120;

// The value of the position after a root move, from the mover's opponent's point of view, by
// null-window tests that converge on it; stops early when it exceeds cutoff.
int scoremove(SearchContext &ctx, Position &position, MoveList &replies, int depth, int cutoff) {
    int v = 0;
    int lower = -INFINITE_VALUE;
    int upper = INFINITE_VALUE;
    do {
        const int t = v == lower ? v + 1 : v;
        Move best = {0, 0, 0, 0};
        v = roottest(ctx, position, replies, depth, t - 1, t, &best);
        if (v < t) {
            upper = v;
        } else {
            lower = v;
            if (v > cutoff)
                break;
        }
    } while (lower < upper);
    return v;
}

// The move not yet scored in this iteration with the highest value, ties to the lowest index.
// A move whose value is -2000 or below still gets its turn, after all the others.
int nextmove(const int32_t *values, const bool *done, int count) {
    int pick = -1;
    int32_t highest = -INFINITE_VALUE;
    for (int i = 0; i < count; i++)
        if (!done[i] && values[i] > highest) {
            pick = i;
            highest = values[i];
        }
    for (int i = 0; pick < 0 && i < count; i++)
        if (!done[i])
            pick = i;
    return pick;
}

} // namespace

void printboard(const Position &position) {
    char picture[BOARDPICTURE_SIZE];
    boardpicture(position, picture);
    printf("%s\n%s to move", picture, position.side == BLACK ? "black" : "white");
    fflush(stdout);
}

int bookgen(const Position &start, int32_t side_to_move, int32_t *move_count, int32_t *values_out, int mode,
            int maxdepth, double time_budget) {
    char reply[REPLY_SIZE] = {};
    // step 1
    if (!engine.engine_ready)
        initengine(reply);

    // step 2: a private context, and the root.
    int32_t stop_flag = 0;
    GameHistory history = {};
    SearchContext ctx = privatecontext(mode, stop_flag, reply, history, time_budget, ANALYSIS_HARD_LIMIT);
    Position position = start;
    position.side = side_to_move;
    hashkey(position, ctx.key, ctx.lock);
    ctx.material = countmaterial(position);
    const uint32_t root_key = ctx.key, root_lock = ctx.lock;
    const MaterialCount root_material = ctx.material;
    printboard(position);

    // step 3: the root moves in generator order; their ordering values choose the first
    // iteration's order.
    MoveList root;
    MoveValues values = {};
    int count = generatecaptures(position, root, values, NO_RECOMMENDED_MOVE);
    if (count == 0)
        count = generatemoves(ctx.history, position, root, values, NO_RECOMMENDED_MOVE, 0);
    if (move_count != nullptr)
        *move_count = count;

    // step 4
    for (int i = 0; i < HISTORY_ROOT; i++)
        history.entries[i] = {0, 1};
    history.entries[HISTORY_ROOT] = {ctx.key, 1};
    ctx.start_time = clockms();

    // step 5: each move's replies, listed once for every iteration.
    // Kept off the stack: up to 64 lists of 64 moves. One call runs at a time.
    static MoveList replies[MAXMOVES];
    for (int i = 0; i < count; i++) {
        memset(&replies[i], 0, sizeof replies[i]);
        makemove(position, root.moves[i]);
        legalmoves(position, replies[i]);
        makemove(position, root.moves[i]);
    }

    // step 6: iterations of 1, 3, 5, ... plies, searching each successor 2 plies less. The
    // first one, tests at depth 0, always completes: the clock is read from the second on, so
    // that there are values to fall back on when a later one is cut short.
    int best = -INFINITE_VALUE;
    int zero_iterations = 0;
    MoveValues completed = {};
    int completed_best = -INFINITE_VALUE;
    for (int n = 1, depth = 0; depth < DEPTH_CAP; n += 2, depth += 2 * PLY) {
        ctx.leaf_count = ctx.leaf_ply_sum = 0;
        ctx.search_mode = n == 1 ? MODE_FIXED_DEPTH : mode;
        printf("\n");
        bool done[MAXMOVES] = {};
        best = -INFINITE_VALUE;
        for (int k = 0; k < count; k++) {
            const int i = nextmove(values, done, count);
            done[i] = true;
            const Move move = root.moves[i];
            makemove(position, move);
            hashkey(position, ctx.key, ctx.lock);
            ctx.material = countmaterial(position);
            const int v = scoremove(ctx, position, replies[i], depth, -best + REFINE_MARGIN);
            values[i] = -v;
            // The best of the values handed back, even when all of them lie beyond -2000 (a
            // host's board no game reaches).
            if (k == 0 || -v > best)
                best = -v;
            makemove(position, move);
            ctx.key = root_key;
            ctx.lock = root_lock;
            ctx.material = root_material;
            char text[MOVETEXT_SIZE];
            movetext(move, position, text);
            printf("[%s %i] ", text, values[i]);
        }
        zero_iterations = best == 0 ? zero_iterations + 1 : 0;
        char pv[REPLY_SIZE];
        pvstring(ctx, position, pv);
        if (clockms() < ctx.start_time)
            ctx.start_time = clockms();
        char valuetext[32];
        snprintf(valuetext, sizeof valuetext, "value=%i", best);
        char line[REPLY_SIZE];
        searchinfo(line, n * PLY, elapsedseconds(ctx), valuetext, pv, ctx);
        printf("\n%s", line);
        fflush(stdout);

        if (stop_flag != 0) {
            memcpy(values, completed, sizeof completed);
            best = completed_best;
            break;
        }
        memcpy(completed, values, sizeof completed);
        completed_best = best;
        if (n > 1) {
            const double elapsed = elapsedseconds(ctx);
            if (mode == MODE_TIMED && elapsed > BOOKGEN_SOFT_STOP * time_budget)
                break;
            if (mode == MODE_TIMED && elapsed > EARLY_BREAK_TIME * time_budget &&
                zero_iterations > EARLY_BREAK_ZEROS && depth > EARLY_BREAK_DEPTH) {
                printf("\n* early break");
                break;
            }
            if (mode == MODE_FIXED_DEPTH && n >= maxdepth)
                break;
            if (best > DECISIVE_VALUE || best < -DECISIVE_VALUE)
                break;
        }
    }
    fflush(stdout);
    if (values_out != nullptr)
        memcpy(values_out, values, sizeof(int32_t) * static_cast<size_t>(count));
    return best;
}

} // namespace quor
