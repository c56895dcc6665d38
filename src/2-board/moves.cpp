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

// The square terms of the score, per square, so that scoring a move reads four entries
// instead of testing a dozen masks.
struct SquareTerms {
    int32_t man_to[2][32]; // [0] Black, [1] White: rows towards the crown and the centre
    int32_t man_from[32];
    int32_t king_to[32];
    int32_t king_from[32];
};

constexpr bool inset(int bit, uint32_t set) {
    return ((set >> bit) & 1u) != 0;
}

constexpr SquareTerms makesquareterms() {
    SquareTerms t{};
    for (int b = 0; b < 32; b++) {
        const int32_t centre = inset(b, CENTRE_RING) ? MAN_TO_RING : inset(b, CENTRE_CORE) ? MAN_TO_CORE : 0;
        for (int colour = 0; colour < 2; colour++) {
            // Rows still to go to the crowning row: 0 on it.
            const int rows_left = colour == 0 ? 7 - rowof(b) : rowof(b);
            const int32_t advance = rows_left == 0   ? MAN_TO_PROMOTION_ROW
                                    : rows_left == 1 ? MAN_TO_ROW_BEFORE
                                    : rows_left == 2 ? MAN_TO_TWO_ROWS_BEFORE
                                                     : 0;
            t.man_to[colour][b] = advance + centre;
        }
        t.man_from[b] = inset(b, CENTRE_RING) ? MAN_FROM_RING : inset(b, CENTRE_CORE) ? MAN_FROM_CORE : 0;
        t.king_to[b] = inset(b, EDGE)          ? KING_TO_EDGE
                       : inset(b, CENTRE_RING) ? KING_TO_RING
                       : inset(b, CENTRE_CORE) ? KING_TO_CORE
                                               : 0;
        t.king_from[b] = (inset(b, EDGE) ? KING_FROM_EDGE : 0) +
                         (inset(b, CENTRE_RING) ? KING_FROM_RING : 0) +
                         (inset(b, CENTRE_CORE) ? KING_FROM_CORE : 0);
    }
    return t;
}

constexpr SquareTerms SQUARE_TERMS = makesquareterms();

// The history part of a step's score; `total` is the reciprocal of history.total, which is
// above HISTORY_MIN_TOTAL whenever the table counts.
int32_t historybase(const HistoryScores &history, Reciprocal total, int from, int to) {
    if (history.total <= HISTORY_MIN_TOTAL)
        return BASE_SCORE;
    // The product wraps in 32 bits, as the table's scores were tuned with.
    const uint32_t raw = history.scores[from][to] * HISTORY_SCALE;
    return BASE_SCORE + static_cast<int32_t>(divide(raw, total));
}

// Adds each move's ordering score to its value. position is scratch and restored.
template <int32_t SIDE>
void scoremoves(const HistoryScores &history, Position &position, const Move *moves, int32_t *values,
                int count) {
    constexpr int32_t OPPONENT = SIDE ^ SIDE_FLIP;
    constexpr int COLOUR = SIDE == BLACK ? 0 : 1;
    uint32_t &men = SIDE == BLACK ? position.bm : position.wm;
    uint32_t &kings = SIDE == BLACK ? position.bk : position.wk;
    const uint32_t mine = men | kings;
    static_assert(HISTORY_MIN_TOTAL >= 1, "the reciprocal needs a divisor of 2 or more");
    const Reciprocal total = reciprocal(history.total > HISTORY_MIN_TOTAL ? history.total : 2);
    for (int i = 0; i < count; i++) {
        const Move &m = moves[i];
        const uint32_t men_mask = SIDE == BLACK ? m.bm : m.wm;
        const uint32_t kings_mask = SIDE == BLACK ? m.bk : m.wk;
        const uint32_t own = men_mask | kings_mask;
        const int from = lowestbit(own & mine) & 31;
        const int to = lowestbit(own & ~mine) & 31;
        int32_t score = historybase(history, total, from, to);
        if (men_mask != 0)
            score += SQUARE_TERMS.man_to[COLOUR][to] + SQUARE_TERMS.man_from[from];
        if (kings_mask != 0)
            score += SQUARE_TERMS.king_to[to] + SQUARE_TERMS.king_from[from];
        men ^= men_mask;
        kings ^= kings_mask;
        if (sidecancapture(OPPONENT, position.bm, position.bk, position.wm, position.wk))
            score += STEP_CAN_BE_TAKEN;
        else if (sidecancapture(SIDE, position.bm, position.bk, position.wm, position.wk))
            score += STEP_THREATENS;
        men ^= men_mask;
        kings ^= kings_mask;
        values[i] += score;
    }
}

int steps(const HistoryScores &history, Position &position, MoveList &list, int32_t *values, int recommended,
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
    if (black)
        scoremoves<BLACK>(history, position, list.moves, values, count);
    else
        scoremoves<WHITE>(history, position, list.moves, values, count);
    return count;
}

} // namespace

int generatemoves(const HistoryScores &history, Position &position, MoveList &list, int32_t *values,
                  int recommended, uint32_t killer) {
    return steps(history, position, list, values, recommended, killer);
}

// A move that failed high is worth trying early in sibling positions, weighted by how deep
// the proof was.
void credithistory(HistoryScores &history, const Position &position, int depth, const Move &best) {
    const uint32_t udepth = static_cast<uint32_t>(depth);
    history.total += udepth;
    const bool black = position.side == BLACK;
    const uint32_t changed = black ? (best.bm | best.bk) : (best.wm | best.wk);
    const uint32_t pieces = black ? (position.bm | position.bk) : (position.wm | position.wk);
    const uint32_t from = changed & pieces;
    const uint32_t to = changed & ~pieces;
    // A king that ends a capture on its own square changes none of its squares; nothing to credit.
    if (from == 0 || to == 0)
        return;
    history.scores[lowestbit(from)][lowestbit(to)] += udepth;
}

int legalmoves(const Position &position, MoveList &list) {
    int32_t values[MAXMOVES] = {};
    int count = generatecaptures(position, list, values, NO_RECOMMENDED_MOVE);
    if (count == 0) {
        Position scratch = position;
        count = steps(NO_HISTORY, scratch, list, values, NO_RECOMMENDED_MOVE, 0);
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
