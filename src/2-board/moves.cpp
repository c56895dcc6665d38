// Ordinary moves with their ordering scores, and the best-first list of all legal moves.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The square terms of the score, per colour, piece kind and square, so that scoring a step
// reads two entries instead of testing a dozen masks. A man's step onto the crowning row
// crowns it and also earns the king's terms for its two squares; every man step that leaves
// the row before the crowning row is such a step, so those terms are folded into the man's
// entries of both squares.
struct SquareTerms {
    int32_t to[2][2][32];   // [0] Black, [1] White; [0] man, [1] king; destination bit
    int32_t from[2][2][32]; // the same by origin bit
};

constexpr bool inset(int bit, uint32_t set) {
    return ((set >> bit) & 1u) != 0;
}

constexpr SquareTerms makesquareterms() {
    SquareTerms t{};
    for (int b = 0; b < 32; b++) {
        const int32_t centre = inset(b, CENTRE_RING) ? MAN_TO_RING : inset(b, CENTRE_CORE) ? MAN_TO_CORE : 0;
        const int32_t man_from = inset(b, CENTRE_RING)   ? MAN_FROM_RING
                                 : inset(b, CENTRE_CORE) ? MAN_FROM_CORE
                                                         : 0;
        const int32_t king_to = inset(b, EDGE)          ? KING_TO_EDGE
                                : inset(b, CENTRE_RING) ? KING_TO_RING
                                : inset(b, CENTRE_CORE) ? KING_TO_CORE
                                                        : 0;
        const int32_t king_from = (inset(b, EDGE) ? KING_FROM_EDGE : 0) +
                                  (inset(b, CENTRE_RING) ? KING_FROM_RING : 0) +
                                  (inset(b, CENTRE_CORE) ? KING_FROM_CORE : 0);
        for (int colour = 0; colour < 2; colour++) {
            // Rows still to go to the crowning row: 0 on it.
            const int rows_left = colour == 0 ? 7 - rowof(b) : rowof(b);
            const int32_t advance = rows_left == 0   ? MAN_TO_PROMOTION_ROW
                                    : rows_left == 1 ? MAN_TO_ROW_BEFORE
                                    : rows_left == 2 ? MAN_TO_TWO_ROWS_BEFORE
                                                     : 0;
            t.to[colour][0][b] = advance + centre + (rows_left == 0 ? king_to : 0);
            t.from[colour][0][b] = man_from + (rows_left == 1 ? king_from : 0);
            t.to[colour][1][b] = king_to;
            t.from[colour][1][b] = king_from;
        }
    }
    return t;
}

constexpr SquareTerms SQUARE_TERMS = makesquareterms();

// A few steps side by side, as the compiler's vectors: the same bit operations on each lane.
// A target without SSE2 (the 32-bit Windows build) takes one step at a time instead, which
// computes the same; vectors there would be taken apart into words and pass differently
// between functions.
#if defined(__SSE2__)
constexpr int SAFETY_LANES = 4;
using Lanes = uint32_t __attribute__((vector_size(4 * SAFETY_LANES)));
using Terms = int32_t __attribute__((vector_size(4 * SAFETY_LANES)));
// All ones in the lanes that are not zero.
inline Terms nonzero(Lanes x) {
    return x != 0;
}
// All ones in the first `count` lanes.
inline Terms firstlanes(int32_t count) {
    const Terms lane = {0, 1, 2, 3};
    return lane < count;
}
// The mover's men and kings masks of four listed steps, one step to a lane: the four moves
// read as they lie and turned by interleaving, rather than each mask also stored apart.
template <int32_t SIDE>
[[gnu::always_inline]] inline void steplanes(const Move *steps, Lanes &men, Lanes &kings) {
    static_assert(sizeof(Move) == sizeof(__m128i));
    __m128i a, b, c, d;
    std::memcpy(&a, steps, sizeof a);
    std::memcpy(&b, steps + 1, sizeof b);
    std::memcpy(&c, steps + 2, sizeof c);
    std::memcpy(&d, steps + 3, sizeof d);
    // Black's masks are each move's first two words, White's its last two.
    const __m128i ab = SIDE == BLACK ? _mm_unpacklo_epi32(a, b) : _mm_unpackhi_epi32(a, b);
    const __m128i cd = SIDE == BLACK ? _mm_unpacklo_epi32(c, d) : _mm_unpackhi_epi32(c, d);
    const __m128i m = _mm_unpacklo_epi64(ab, cd), k = _mm_unpackhi_epi64(ab, cd);
    std::memcpy(&men, &m, sizeof men);
    std::memcpy(&kings, &k, sizeof kings);
}
// A step written as one 16-byte store: the safety terms read it back as one 16-byte load,
// which the processor can hand on from one store but not piece together from several.
template <int32_t SIDE> [[gnu::always_inline]] inline void writestep(Move *at, uint32_t men, uint32_t kings) {
#if defined(__x86_64__)
    __m128i v = _mm_cvtsi64_si128(static_cast<long long>(men | static_cast<uint64_t>(kings) << 32));
    if (SIDE != BLACK)
        v = _mm_slli_si128(v, 8);
    std::memcpy(at, &v, sizeof v);
#else
    *at = SIDE == BLACK ? Move{men, kings, 0, 0} : Move{0, 0, men, kings};
#endif
}
#else
constexpr int SAFETY_LANES = 1;
using Lanes = uint32_t;
using Terms = int32_t;
inline Terms nonzero(Lanes x) {
    return -static_cast<Terms>(x != 0);
}
inline Terms firstlanes(int32_t count) {
    return -static_cast<Terms>(count > 0);
}
template <int32_t SIDE> inline void steplanes(const Move *steps, Lanes &men, Lanes &kings) {
    men = SIDE == BLACK ? steps->bm : steps->wm;
    kings = SIDE == BLACK ? steps->bk : steps->wk;
}
template <int32_t SIDE> inline void writestep(Move *at, uint32_t men, uint32_t kings) {
    *at = SIDE == BLACK ? Move{men, kings, 0, 0} : Move{0, 0, men, kings};
}
#endif
// The last block of a list may run past its end into entries no step was written to; their
// lanes are worked out and dropped. Even a list of MOVELIST_BOUND steps keeps its blocks
// inside the list's room.
static_assert((MOVELIST_BOUND + SAFETY_LANES - 1) / SAFETY_LANES * SAFETY_LANES <= MAXMOVES);

// The safety terms of the steps of one position. A step changes the mover's boards only, so
// what the two capture tests need of the opponent's boards is worked out once for the whole
// list: for its jumps, where each of its jumpers would land in each direction; for the
// mover's jumps, the squares beyond the opponent's pieces. Each step then forms the mover's
// boards and the empty squares anew, and the term is chosen without a branch, as whether a
// step can be taken is a coin toss.
template <int32_t SIDE> struct StepSafety {
    uint32_t men, kings, theirs;
    uint32_t their_up_left, their_up_right, their_down_left, their_down_right;
    uint32_t beyond_up_left, beyond_up_right, beyond_down_left, beyond_down_right;

    StepSafety(uint32_t bm, uint32_t bk, uint32_t wm, uint32_t wk) {
        men = SIDE == BLACK ? bm : wm;
        kings = SIDE == BLACK ? bk : wk;
        theirs = SIDE == BLACK ? wm | wk : bm | bk;
        const uint32_t their_kings = SIDE == BLACK ? wk : bk;
        // Black's men move up, White's down; kings both ways.
        const uint32_t their_up = SIDE == BLACK ? their_kings : theirs;
        const uint32_t their_down = SIDE == BLACK ? theirs : their_kings;
        their_up_left = landupleft(their_up);
        their_up_right = landupright(their_up);
        their_down_left = landdownleft(their_down);
        their_down_right = landdownright(their_down);
        beyond_up_left = stepupleft(theirs);
        beyond_up_right = stepupright(theirs);
        beyond_down_left = stepdownleft(theirs);
        beyond_down_right = stepdownright(theirs);
    }

    // The terms of SAFETY_LANES listed steps at once, from each step's masks of the mover's men
    // and kings, added to their values. The boards are formed as the step leaves them, piece
    // kind by piece kind, so that a host's boards with two pieces on a square are tested as
    // they would be after the step. Of a block that runs past the list's end, with `listed`
    // steps in it, the lanes beyond add nothing, so their entries keep what they held (the
    // values have MAXMOVES entries, as the recommended move's bonus needs), and the block
    // needs no loop whose end the predictor would have to guess.
    [[gnu::always_inline]] void addterms(const Move *steps, int32_t *values, int32_t listed) const {
        Lanes men_mask, kings_mask;
        steplanes<SIDE>(steps, men_mask, kings_mask);
        const Lanes k = kings ^ kings_mask;
        const Lanes m = (men ^ men_mask) | k;
        const Lanes e = ~(m | theirs);
        const Lanes taken = ((their_up_left & stepupleft(m)) | (their_up_right & stepupright(m)) |
                             (their_down_left & stepdownleft(m)) | (their_down_right & stepdownright(m))) &
                            e;
        const Lanes up = SIDE == BLACK ? m : k;
        const Lanes down = SIDE == BLACK ? k : m;
        const Lanes threat =
            ((landupleft(up) & beyond_up_left) | (landupright(up) & beyond_up_right) |
             (landdownleft(down) & beyond_down_left) | (landdownright(down) & beyond_down_right)) &
            e;
        const Terms can_be_taken = nonzero(taken);
        const Terms threatens = nonzero(threat) & ~can_be_taken;
        const Terms terms = (can_be_taken & STEP_CAN_BE_TAKEN) | (threatens & STEP_THREATENS);
        Terms sums;
        std::memcpy(&sums, values, sizeof sums);
        sums += terms & firstlanes(listed);
        std::memcpy(values, &sums, sizeof sums);
    }
};

// The steps of the side to move written with their ordering scores. The square and history
// terms are read from tables as the steps are listed; the safety terms, which are bit
// operations alone, are worked out afterwards for SAFETY_LANES steps at a time. BOUNDED says
// whether the list may reach MOVELIST_BOUND: never on disjoint boards, which have at most 49
// steps, so only a host's boards with two pieces on a square pay for the test at every step.
//
// The killer, the mover's squares a step changed when it last refuted a sibling, earns its
// bonus here too, for the first step that changes the same squares (two can only on a host's
// boards), rather than in a search of the list afterwards whose end the predictor cannot know.
template <int32_t SIDE, bool BOUNDED>
int scoredsteps(const HistoryScores &history, const Position &position, uint32_t killer, Move *moves,
                int32_t *values) {
    constexpr int COLOUR = SIDE == BLACK ? 0 : 1;
    const uint32_t men = SIDE == BLACK ? position.bm : position.wm;
    const uint32_t kings = SIDE == BLACK ? position.bk : position.wk;
    const uint32_t empty = ~occupied(position);
    // A table that does not count yet is read as the empty one, whose term is 0 everywhere:
    // one way through for every list, so that a build trained on searches, whose tables
    // mostly count, also knows the lists of the perft and of a search's first iterations.
    const HistoryScores &table = history.total > HISTORY_MIN_TOTAL ? history : NO_HISTORY;
    static_assert(HISTORY_MIN_TOTAL >= 1, "the reciprocal needs a divisor of 2 or more");
    const Reciprocal total = reciprocal(history.total > HISTORY_MIN_TOTAL ? history.total : 2);
    uint32_t killer_bonus = KILLER_BONUS;
    int n = 0;
    eachstep<SIDE>(
        men, kings, empty,
        [&](const Move &m, uint32_t from, uint32_t to, auto king, auto shift) __attribute__((always_inline)) {
            if (BOUNDED && n >= MOVELIST_BOUND)
                return;
            constexpr bool KING = decltype(king)::value;
            // The origin's number from the destination's: one bit scan for both squares, and
            // unsigned, so that indexing needs no sign extension. `to` is never 0.
            const uint32_t t = static_cast<uint32_t>(__builtin_ctz(to));
            const uint32_t f = t - decltype(shift)::value;
            int32_t score =
                BASE_SCORE + SQUARE_TERMS.to[COLOUR][KING][t] + SQUARE_TERMS.from[COLOUR][KING][f];
            // The product wraps in 32 bits, as the table's scores were tuned with.
            score += static_cast<int32_t>(divide(table.scores[f][t] * HISTORY_SCALE, total));
            // A step changes its two squares whatever piece makes it, a crowning one included.
            // On disjoint boards no two steps change the same squares.
            const uint32_t killed = (0u - static_cast<uint32_t>((from | to) == killer)) & killer_bonus;
            if (BOUNDED)
                killer_bonus ^= killed;
            score += static_cast<int32_t>(killed);
            writestep<SIDE>(moves + n, SIDE == BLACK ? m.bm : m.wm, SIDE == BLACK ? m.bk : m.wk);
            values[n] = score;
            n++;
        });
    const StepSafety<SIDE> safety(position.bm, position.bk, position.wm, position.wk);
    for (int block = 0; block < n; block += SAFETY_LANES)
        safety.addterms(moves + block, values + block, n - block);
    return n;
}

int steps(const HistoryScores &history, const Position &position, MoveList &list, int32_t *values,
          int recommended, uint32_t killer) {
    const bool black = position.side == BLACK;
    const bool bounded = !disjointboards(position.bm, position.bk, position.wm, position.wk);
    int count = 0;
    if (black)
        count = bounded ? scoredsteps<BLACK, true>(history, position, killer, list.moves, values)
                        : scoredsteps<BLACK, false>(history, position, killer, list.moves, values);
    else
        count = bounded ? scoredsteps<WHITE, true>(history, position, killer, list.moves, values)
                        : scoredsteps<WHITE, false>(history, position, killer, list.moves, values);
    // A forced move needs no ordering, nor the killer's bonus.
    if (count == 1)
        values[0] = 0;
    addrecommendedbonus(values, recommended);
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
    if (count == 0)
        count = steps(NO_HISTORY, position, list, values, NO_RECOMMENDED_MOVE, 0);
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
