// Ordinary moves with their ordering scores, and the best-first list of all legal moves.
#include <cstdint>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/movegen.h"

namespace quor {
namespace {

using namespace board;

constexpr int32_t KILLER_BONUS = 0x20000000;

// Ordering score of a step. The history table only counts once it has seen enough
// fail-highs to mean something.
constexpr int32_t BASE_SCORE = 128;
constexpr uint32_t HISTORY_MIN_TOTAL = 100;
constexpr uint32_t HISTORY_SCALE = 300;
// Men: advancing towards the crown and into the centre; leaving the centre costs.
constexpr int32_t MAN_TO_PROMOTION_ROW = 30;
constexpr int32_t MAN_TO_ROW_BEFORE = 15;
constexpr int32_t MAN_TO_TWO_ROWS_BEFORE = 3;
constexpr int32_t MAN_TO_RING = 2;
constexpr int32_t MAN_TO_CORE = 4;
constexpr int32_t MAN_FROM_RING = -2;
constexpr int32_t MAN_FROM_CORE = -4;
// Kings: off the rim and into the centre.
constexpr int32_t KING_TO_EDGE = -10;
constexpr int32_t KING_TO_RING = 5;
constexpr int32_t KING_TO_CORE = 8;
constexpr int32_t KING_FROM_EDGE = 10;
constexpr int32_t KING_FROM_RING = -5;
constexpr int32_t KING_FROM_CORE = -8;
// Safety: a step that hands the opponent a capture, or that threatens one.
constexpr int32_t STEP_CAN_BE_TAKEN = -50;
constexpr int32_t STEP_THREATENS = 50;

// Rows counted from the mover's crowning row: the row itself, one before, two before.
constexpr uint32_t BLACK_ROWS_BEFORE_CROWN[3] = {row_mask(7), row_mask(6), row_mask(5)};
constexpr uint32_t WHITE_ROWS_BEFORE_CROWN[3] = {row_mask(0), row_mask(1), row_mask(2)};

// The part of a SearchContext that move ordering reads.
struct HistoryView {
    uint32_t total;
    const uint32_t (*scores)[32];
};

int32_t historybase(const HistoryView &history, uint32_t from, uint32_t to) {
    if (history.total <= HISTORY_MIN_TOTAL)
        return BASE_SCORE;
    // The product wraps in 32 bits, as the table's scores were tuned with.
    const uint32_t raw = history.scores[lowestbit(from) & 31][lowestbit(to) & 31] * HISTORY_SCALE;
    return BASE_SCORE + static_cast<int32_t>(raw / history.total);
}

// Adds each move's ordering score to its value. position is scratch and restored.
void scoremoves(const HistoryView &history, Position &position, const Move *moves, int32_t *values,
                int count) {
    const bool black = position.side == BLACK;
    const int32_t mover = black ? BLACK : WHITE;
    const int32_t opponent = black ? WHITE : BLACK;
    const uint32_t *rows = black ? BLACK_ROWS_BEFORE_CROWN : WHITE_ROWS_BEFORE_CROWN;
    uint32_t &men = black ? position.bm : position.wm;
    uint32_t &kings = black ? position.bk : position.wk;
    const uint32_t mine = men | kings;
    for (int i = 0; i < count; i++) {
        const Move &m = moves[i];
        const uint32_t men_mask = black ? m.bm : m.wm;
        const uint32_t kings_mask = black ? m.bk : m.wk;
        const uint32_t own = men_mask | kings_mask;
        const uint32_t from = own & mine;
        const uint32_t to = own & ~mine;
        int32_t score = historybase(history, from, to);
        if (men_mask != 0) {
            if (to & rows[0])
                score += MAN_TO_PROMOTION_ROW;
            else if (to & rows[1])
                score += MAN_TO_ROW_BEFORE;
            else if (to & rows[2])
                score += MAN_TO_TWO_ROWS_BEFORE;
            if (to & CENTRE_RING)
                score += MAN_TO_RING;
            else if (to & CENTRE_CORE)
                score += MAN_TO_CORE;
            if (from & CENTRE_RING)
                score += MAN_FROM_RING;
            else if (from & CENTRE_CORE)
                score += MAN_FROM_CORE;
        }
        if (kings_mask != 0) {
            if (to & EDGE)
                score += KING_TO_EDGE;
            else if (to & CENTRE_RING)
                score += KING_TO_RING;
            else if (to & CENTRE_CORE)
                score += KING_TO_CORE;
            if (from & EDGE)
                score += KING_FROM_EDGE;
            else if (from & CENTRE_RING)
                score += KING_FROM_RING;
            else if (from & CENTRE_CORE)
                score += KING_FROM_CORE;
        }
        men ^= men_mask;
        kings ^= kings_mask;
        if (sidecancapture(opponent, position.bm, position.bk, position.wm, position.wk))
            score += STEP_CAN_BE_TAKEN;
        else if (sidecancapture(mover, position.bm, position.bk, position.wm, position.wk))
            score += STEP_THREATENS;
        men ^= men_mask;
        kings ^= kings_mask;
        values[i] += score;
    }
}

int steps(const HistoryView &history, Position &position, MoveList &list, int32_t *values, int recommended,
          uint32_t killer) {
    const uint32_t empty = ~occupied(position);
    const bool black = position.side == BLACK;
    const int count = black ? stepsof<BLACK>(position.bm, position.bk, empty, list.moves)
                            : stepsof<WHITE>(position.wm, position.wk, empty, list.moves);
    for (int i = 0; i < count; i++)
        values[i] = 0;
    addrecommendedbonus(values, recommended);
    // A forced move needs no ordering.
    if (count < 2)
        return count;
    if (killer != 0)
        for (int i = 0; i < count; i++) {
            const Move &m = list.moves[i];
            if ((black ? m.bm | m.bk : m.wm | m.wk) == killer) {
                values[i] += KILLER_BONUS;
                break;
            }
        }
    scoremoves(history, position, list.moves, values, count);
    return count;
}

} // namespace

int generatemoves(const SearchContext &ctx, Position &position, MoveList &list, int32_t *values,
                  int recommended, uint32_t killer) {
    return steps({ctx.history_total, ctx.history_scores}, position, list, values, recommended, killer);
}

int legalmoves(const Position &position, MoveList &list) {
    int32_t values[MAXMOVES] = {};
    int count = generatecaptures(position, list, values, NO_RECOMMENDED_MOVE);
    if (count == 0) {
        Position scratch = position;
        count = steps({0, nullptr}, scratch, list, values, NO_RECOMMENDED_MOVE, 0);
    }
    if (count == 0)
        return 0;
    // Best first; the first of equal values stays first.
    constexpr int32_t LOWEST = -2000;
    for (int i = 0; i < count; i++) {
        int best = i;
        int32_t best_value = LOWEST;
        for (int j = i; j < count; j++)
            if (values[j] > best_value) {
                best_value = values[j];
                best = j;
            }
        const Move m = list.moves[i];
        list.moves[i] = list.moves[best];
        list.moves[best] = m;
        const int32_t v = values[i];
        values[i] = values[best];
        values[best] = v;
    }
    list.moves[count] = Move{0, 0, 0, 0};
    return count;
}

} // namespace quor
