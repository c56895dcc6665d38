// Book generation: a searched value for every move of a position. Each move is refined with
// its own null-window tests, and refinement stops once a move is clearly worse than the best
// one of the iteration, so every move gets a usable score at a fraction of a full search.
#include <cstdio>
#include <cstring>

#include "board/movegen.h"
#include "common/diagnostic.h"
#include "hash/hashkeys.h"
#include "interface/analysis.h"
#include "interface/engine.h"
#include "interface/hosttexts.h"
#include "platform/platform.h"
#include "search/node.h"
#include "search/search.h"
#include "search/searchtexts.h"

namespace quor {

namespace {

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

// One bookgen iteration: every root move refined in turn, best first, its successor searched
// two plies less than the iteration's depth; the values and the search line are printed.
class BookgenIterations final : public IterationStep {
  public:
    BookgenIterations(Position &at, MoveList &moves, MoveList *move_replies, int32_t *move_values,
                      int moves_count, int search_mode, double budget)
        : position(at), root(moves), replies(move_replies), values(move_values), count(moves_count),
          mode(search_mode), time_budget(budget) {}

    int search(SearchContext &ctx, int plies, int depth, Move &) override {
        const uint32_t root_key = ctx.key, root_lock = ctx.lock;
        const MaterialCount root_material = ctx.material;
        const int successor_depth = depth - PLY;
        // The first iteration, tests at depth 0, always completes: the clock is read from the
        // second on, so that there are values to fall back on when a later one is cut short.
        ctx.search_mode = plies == 1 || mode != MODE_TIMED ? 1 : 0;
        diagnostictext(CONSOLE_BOOKGEN_ITERATION);
        bool done[MAXMOVES] = {};
        int best = -INFINITE_VALUE;
        for (int k = 0; k < count; k++) {
            const int i = nextmove(values, done, count);
            done[i] = true;
            const Move move = root.moves[i];
            makemove(position, move);
            hashkey(position, ctx.key, ctx.lock);
            ctx.material = countmaterial(position);
            const int v =
                scoremove(ctx, position, replies[i], successor_depth, -best + BOOKGEN_REFINE_MARGIN);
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
            diagnostic(CONSOLE_BOOKGEN_MOVE, text, values[i]);
        }
        zero_iterations = best == 0 ? zero_iterations + 1 : 0;
        markpv(ctx, position);
        char pv[REPLY_SIZE];
        pvtext(ctx, position, pv);
        if (clockms() < ctx.start_time)
            ctx.start_time = clockms();
        char valuetext[32];
        snprintf(valuetext, sizeof valuetext, SEARCHTEXT_VALUE, best);
        char line[REPLY_SIZE];
        searchinfo(line, plies * PLY, elapsedseconds(ctx), valuetext, pv, ctx);
        diagnostic(CONSOLE_BOOKGEN_LINE, line);
        flushdiagnostics();
        if (!stoprequested(ctx))
            memcpy(completed, values, sizeof completed);
        return best;
    }

    // The values of the last iteration the clock did not cut short.
    void restorecompleted() { memcpy(values, completed, sizeof completed); }

    // A long run of draws is taken as settled once the search is deep and part of the budget
    // has gone.
    bool enough(const SearchContext &, int plies, int, double elapsed) override {
        if (mode == MODE_TIMED && elapsed > BOOKGEN_EARLY_BREAK_TIME * time_budget &&
            zero_iterations > BOOKGEN_EARLY_BREAK_ZEROS && plies * PLY - PLY > BOOKGEN_EARLY_BREAK_DEPTH) {
            diagnostictext(CONSOLE_BOOKGEN_EARLY_BREAK);
            return true;
        }
        return false;
    }

  private:
    Position &position;
    MoveList &root;
    MoveList *replies;
    int32_t *values;
    int count;
    int mode;
    double time_budget;
    int zero_iterations = 0;
    MoveValues completed = {};
};

} // namespace

void printboard(const Position &position) {
    char picture[BOARDPICTURE_SIZE];
    boardpicture(position, picture);
    diagnostic(CONSOLE_BOARD, picture, position.side == BLACK ? CONSOLE_BLACK : CONSOLE_WHITE);
    flushdiagnostics();
}

int bookgen(const Position &start, int32_t side_to_move, int32_t *move_count, int32_t *values_out, int mode,
            int maxdepth, double time_budget) {
    char reply[REPLY_SIZE] = {};
    // The engine up.
    if (!engine.engine_ready)
        initengine(reply);

    // A private record, and the root; no game before it.
    int32_t stop_flag = 0;
    GameHistory history = {};
    Position position = start;
    position.side = side_to_move;
    nogamebefore(history, position);
    SearchContext ctx;
    startsearch(ctx, position, privatesearch(mode, stop_flag, reply, history, time_budget));
    printboard(position);

    // The root moves in generator order; their ordering values choose the first
    // iteration's order.
    MoveList root;
    MoveValues values = {};
    int count = generatecaptures(position, root, values, NO_RECOMMENDED_MOVE);
    if (count == 0)
        count = generatemoves(ctx.history, position, root, values, NO_RECOMMENDED_MOVE, 0);
    if (move_count != nullptr)
        *move_count = count;

    // Each move's replies, listed once for every iteration; the clock starts.
    ctx.start_time = clockms();
    // Kept off the stack: up to 64 lists of 64 moves. One call runs at a time.
    static MoveList replies[MAXMOVES];
    for (int i = 0; i < count; i++) {
        memset(&replies[i], 0, sizeof replies[i]);
        makemove(position, root.moves[i]);
        legalmoves(position, replies[i]);
        makemove(position, root.moves[i]);
    }

    // Iterations of 1, 3, 5, ... plies, searching each successor 2 plies less.
    BookgenIterations step(position, root, replies, values, count, mode, time_budget);
    Move unused = {0, 0, 0, 0};
    const DeepeningResult result = deepen(ctx, privatelimits(mode, maxdepth, time_budget), step, unused);
    int best = result.value;
    if (result.end == DeepeningEnd::STOPPED) {
        step.restorecompleted();
        best = result.completed ? result.completed_value : -INFINITE_VALUE;
    }
    flushdiagnostics();
    if (values_out != nullptr)
        memcpy(values_out, values, sizeof(int32_t) * static_cast<size_t>(count));
    return best;
}

} // namespace quor
