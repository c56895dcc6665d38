// The terms that depend on the men: the Men term, and the sum of Men, Cramp, Hold and Runaway
// (hold.cpp, runaway.cpp). Each half is written for Black on a side view; White's half is the
// same code on the half-turned board.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "eval/evaltables.h"
#include "eval/menrules.h"

namespace quor::evalbits {

namespace {

constexpr uint32_t ROWS_0_TO_5 = 0x00FFFFFFu;
// The opponent's kings are no threat to loose men while they sit in our home corner.
constexpr uint32_t HOME_CORNER = squares({0, 1, 2, 3, 4, 7});
constexpr uint32_t CENTRE_FOUR = squares({13, 14, 17, 18});
constexpr int ANCHOR_STEPS = 4;

// Tempo: the rows the men have advanced, row k weighing k (rows 1..6), taken as the bits of k.
constexpr uint32_t TEMPO_ONES = row_mask(1) | row_mask(3) | row_mask(5);
constexpr uint32_t TEMPO_TWOS = row_mask(2) | row_mask(3) | row_mask(6);
constexpr uint32_t TEMPO_FOURS = row_mask(4) | row_mask(5) | row_mask(6);

constexpr uint32_t COLUMN[8] = {0x01010101u, 0x10101010u, 0x02020202u, 0x20202020u,
                                0x04040404u, 0x40404040u, 0x08080808u, 0x80808080u};
constexpr uint32_t OUTER_COLUMNS = COLUMN[0] | COLUMN[1] | COLUMN[6] | COLUMN[7];
constexpr uint32_t INNER_COLUMNS = COLUMN[2] | COLUMN[3] | COLUMN[4] | COLUMN[5];

const MenCountValues &mencountvalues(int men) {
    return eval_tables.men_count_values[std::clamp(men, 0, MEN_COUNT_ENTRIES - 1)];
}

int loosemenvalue(uint32_t loose) {
    return eval_tables.loose_men_table[std::min(popcount(loose), LOOSE_MEN_ENTRIES - 1)];
}

int tempo(uint32_t men) {
    return popcount(men & TEMPO_ONES) + 2 * popcount(men & TEMPO_TWOS) + 4 * popcount(men & TEMPO_FOURS);
}

// Men piled on one wing: columns 7, 6, 5 weigh 3, 2, 1 against columns 0, 1, 2, counted as
// nested sets (a man on column 7 is in all three of its wing's sets). The sign depends on the
// orientation; only its size is used.
constexpr uint32_t WING_7 = COLUMN[7], WING_67 = COLUMN[6] | COLUMN[7], WING_567 = COLUMN[5] | WING_67;
constexpr uint32_t WING_0 = COLUMN[0], WING_01 = COLUMN[0] | COLUMN[1], WING_012 = COLUMN[2] | WING_01;
constexpr int wingbalance(uint32_t men) {
    return std::popcount(men & WING_7) + std::popcount(men & WING_67) + std::popcount(men & WING_567) -
           std::popcount(men & WING_0) - std::popcount(men & WING_01) - std::popcount(men & WING_012);
}

// Men on the outer columns against men on the inner ones.
constexpr int outercolumns(uint32_t men) {
    return std::popcount(men & OUTER_COLUMNS) - std::popcount(men & INNER_COLUMNS);
}

// Both counts of a board's men by a table of the men of one byte, which holds the same
// columns in every byte: each count raised by its largest negative value in a byte so that
// it is never negative, the wing balance in the low byte and the outer columns in the next,
// so that the four bytes' entries add up to both counts at once and come apart with a mask
// and a shift.
static_assert([] {
    for (const uint32_t column : COLUMN)
        if (column != (column & 0xFFu) * 0x01010101u)
            return false;
    return true;
}());
constexpr int WING_BYTE_OFFSET = 6;  // 3 + 2 + 1: a byte's men all on the low wing
constexpr int OUTER_BYTE_OFFSET = 4; // a byte's four inner squares
constexpr int COLUMN_FIELD_BITS = 8;
constexpr uint32_t COLUMN_FIELD_MASK = (1u << COLUMN_FIELD_BITS) - 1;
constexpr std::array<uint16_t, 256> COLUMN_COUNTS = [] {
    std::array<uint16_t, 256> counts{};
    for (uint32_t men = 0; men < 256; men++)
        counts[men] = static_cast<uint16_t>((wingbalance(men) + WING_BYTE_OFFSET) |
                                            (outercolumns(men) + OUTER_BYTE_OFFSET) << COLUMN_FIELD_BITS);
    return counts;
}();
// No field carries into the next, even when all four bytes hold their largest value.
static_assert([] {
    for (uint32_t men = 0; men < 256; men++) {
        const int wing = wingbalance(men) + WING_BYTE_OFFSET, outer = outercolumns(men) + OUTER_BYTE_OFFSET;
        if (wing < 0 || 4 * wing > static_cast<int>(COLUMN_FIELD_MASK) || outer < 0 ||
            4 * outer > static_cast<int>(COLUMN_FIELD_MASK))
            return false;
    }
    return true;
}());

struct ColumnCounts {
    int wing;
    int outer;
};

constexpr ColumnCounts columncounts(uint32_t men) {
    const uint32_t sum = COLUMN_COUNTS[men & 0xFFu] + COLUMN_COUNTS[(men >> 8) & 0xFFu] +
                         COLUMN_COUNTS[(men >> 16) & 0xFFu] + COLUMN_COUNTS[men >> 24];
    return {static_cast<int>(sum & COLUMN_FIELD_MASK) - 4 * WING_BYTE_OFFSET,
            static_cast<int>(sum >> COLUMN_FIELD_BITS) - 4 * OUTER_BYTE_OFFSET};
}
// The same counts as the plain rules: both sides of the sum add over the bytes, so every byte
// in every place, and a few whole boards besides (small enough for any compiler's limit on
// the steps of a constant expression).
static_assert([] {
    const auto same = [](uint32_t board) {
        const ColumnCounts counts = columncounts(board);
        return counts.wing == wingbalance(board) && counts.outer == outercolumns(board);
    };
    for (uint32_t byte = 0; byte < 256; byte++)
        for (int place = 0; place < 32; place += 8)
            if (!same(byte << place))
                return false;
    uint32_t board = 0x12345678u;
    for (int i = 0; i < 32; i++) {
        board = board * 1664525u + 1013904223u;
        if (!same(board))
            return false;
    }
    return same(0xFFFFFFFFu);
}());

// What the Men term counts of the men's shapes, for one side.
struct MenShapes {
    uint32_t loose;  // neither on the rim nor in a chain leaning on it, below row 6
    int pairs;       // loose men one diagonal step apart
    int contact;     // loose men an enemy man stands in front of, and the anchored centre men
                     // when CONTACT_WEIGHS_AS_CENTRE
    int anchored_centre;
    int open_runs;   // empty centre squares we can step into with support
};

// The centre squares that are open runs: empty, with our man behind on one diagonal and the
// square ahead on it free. Stepped by plain shifts, each read only on the centre squares of the
// row it lands on (rows 3 and 4, far from the rim and from the other half of the pair), where
// a shift of three, four or five is the one diagonal step it stands for.
constexpr uint32_t CENTRE_ROW_3 = squares({13, 14});
constexpr uint32_t CENTRE_ROW_4 = squares({17, 18});
static_assert((CENTRE_ROW_3 | CENTRE_ROW_4) == CENTRE_FOUR);
constexpr SetPair openruns(SetPair men, SetPair empty) {
    const SetPair men_4 = men << 4, empty_4 = empty >> 4;
    // Row 3 is reached up-right by four and up-left by three; row 4 up-right by five and
    // up-left by four.
    const SetPair row_3 = ((men_4 & (empty >> 5)) | ((men << 3) & empty_4)) & both(CENTRE_ROW_3);
    const SetPair row_4 = (((men << 5) & empty_4) | (men_4 & (empty >> 3))) & both(CENTRE_ROW_4);
    return (row_3 | row_4) & empty;
}
// Only a centre square and its four neighbours can reach a centre square in these shifts:
// every way those five squares can hold a man, stand empty or hold neither gives the plain
// steps' answer, in either half.
static_assert([] {
    for (const int centre : {13, 14, 17, 18}) {
        const uint32_t c = square(centre);
        const uint32_t around[5] = {c, upleft(c), upright(c), downleft(c), downright(c)};
        for (int pattern = 0; pattern < 243; pattern++) {
            uint32_t m = 0, e = 0;
            for (int i = 0, p = pattern; i < 5; i++, p /= 3) {
                if (p % 3 == 1)
                    m |= around[i];
                else if (p % 3 == 2)
                    e |= around[i];
            }
            const uint32_t plain = CENTRE_FOUR & e & ((upright(m) & downleft(e)) | (upleft(m) & downright(e)));
            if (blackhalf(openruns(pairof(m, 0), pairof(e, 0))) != plain ||
                whitehalf(openruns(pairof(0, m), pairof(0, e))) != plain)
                return false;
        }
    }
    return true;
}());

// The chains that lean on the rim grow one row a step, along the men: each shift's source mask
// moved onto the squares it lands on and taken with the men once, so that a step is three
// shifts and masks side by side, joined by a tree of ORs, instead of the masks, the shifts and
// then the men one after another; the steps are the chain the rest of the men's shapes wait on.
struct AnchorSteps {
    SetPair by_4, by_3, by_5; // our men on the squares each shift of an up step lands on
    constexpr SetPair grow(SetPair anchored) const {
        return (anchored | ((anchored << 4) & by_4)) | (((anchored << 3) & by_3) | ((anchored << 5) & by_5));
    }
};
constexpr AnchorSteps anchorsteps(SetPair men) {
    return {men & (both(~ROW_7) << 4), men & (both(EVEN_ROWS & ~COLUMN_0) << 3),
            men & (both(ODD_ROWS & ~COLUMN_7 & ~ROW_7) << 5)};
}
// The same as a plain step with the men, for every square in either half and the men of a
// spread of boards: each term of up moves a masked set, and a set masked then shifted is the
// set shifted then masked by the shifted mask.
static_assert([] {
    uint32_t seed = 0x9E3779B9u;
    for (int board = 0; board < 64; board++) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t b = seed;
        seed = seed * 1664525u + 1013904223u;
        const SetPair men = board == 0 ? ~SetPair{0} : pairof(b, seed);
        const AnchorSteps steps = anchorsteps(men);
        for (int bit = 0; bit < 64; bit++) {
            const SetPair s = SetPair{1} << bit;
            if (steps.grow(s) != (s | (men & up(s))))
                return false;
        }
    }
    return true;
}());

// A loose man is never anchored, so the loose men in contact and the anchored centre men are
// apart; while a man of either set costs what a man of the other earns, one count serves both.
constexpr bool CONTACT_WEIGHS_AS_CENTRE = -w[LOOSE_CONTACT] == w[MEN_ANCHORED_CENTRE];

// Both sides' shapes at once, their sets side by side in one word. Men that cannot be cut
// off are those on the rim and the chains that lean on them; a centre square is an open run
// when it is empty, our man stands behind it and the square ahead is free.
void menshapes(const SideView &black, const SideView &white, MenShapes shapes[2]) {
    const SetPair men = pairof(black.men, white.men);
    const SetPair empty = pairof(black.empty, white.empty);
    SetPair anchored = men & both(EDGE);
    const AnchorSteps steps = anchorsteps(men);
    for (int step = 0; step < ANCHOR_STEPS; step++)
        anchored = steps.grow(anchored);
    const SetPair loose = men & both(ROWS_0_TO_5) & ~anchored;
    const SetPair left_pairs = loose & upleft(loose);
    const SetPair right_pairs = loose & upright(loose);
    const SetPair contact = loose & down(pairof(black.opp_men, white.opp_men));
    const SetPair centre = anchored & both(CENTRE_FOUR);
    const SetPair runs = openruns(men, empty);
    const auto half = [&](uint32_t (*of)(SetPair)) {
        const int pairs = popcount(of(left_pairs)) + popcount(of(right_pairs));
        if constexpr (CONTACT_WEIGHS_AS_CENTRE)
            return MenShapes{of(loose), pairs, popcount(of(contact | centre)), 0, popcount(of(runs))};
        else
            return MenShapes{of(loose), pairs, popcount(of(contact)), popcount(of(centre)), popcount(of(runs))};
    };
    shapes[BLACK_HALF] = half(blackhalf);
    shapes[WHITE_HALF] = half(whitehalf);
}

// Men facing each other at the side of our home corner.
constexpr uint32_t DOG_HOLE_OPP_MAN = square(8);
constexpr uint32_t DOG_HOLE_MAN = square(1);
constexpr uint32_t CORNER_LOCK_OPP_MAN = square(7);
constexpr uint32_t CORNER_LOCK_MAN = square(3);
constexpr uint32_t CORNER_LOCK_SUPPORT = squares({11, 15});
constexpr uint32_t CORNER_LOCK_GAP = square(10);
constexpr int CORNER_LOCK_PIECES_MIN = 11;
// Our man on 17 against the enemy man on 24, worth more when nothing backs that man up.
constexpr uint32_t POST_17_MAN = square(17);
constexpr uint32_t POST_17_OPP_MAN = square(24);
constexpr uint32_t POST_17_OPP_BACKERS = squares({25, 28, 29});

// Black's half of the Men term, without the wing-balance and edge-file rule (which needs
// both sides at once).
int menhalf(const SideView &v, const MenShapes &shapes, int pieces, int men_value) {
    int value = 0;

    // Loose men cost more when an enemy king is out and about.
    const int loose_factor = any(v.opp_kings, ~HOME_CORNER) ? 2 : 1;
    value -= loosemenvalue(shapes.loose) * loose_factor;

    value -= w[LOOSE_PAIR] * shapes.pairs;
    if (v.opp_kings != 0)
        value -= w[LOOSE_PAIR_KINGS] * shapes.pairs;

    value -= w[LOOSE_CONTACT] * shapes.contact;

    if (all(v.opp_men, DOG_HOLE_OPP_MAN) && all(v.men, DOG_HOLE_MAN))
        value += w[MEN_DOG_HOLE];

    if (all(v.opp_men, CORNER_LOCK_OPP_MAN) && all(v.men, CORNER_LOCK_MAN)) {
        if (pieces >= CORNER_LOCK_PIECES_MIN)
            value += w[MEN_CORNER_LOCK];
        if (any(v.opp_men, CORNER_LOCK_SUPPORT) && all(v.empty, CORNER_LOCK_GAP))
            value += w[MEN_CORNER_LOCK_SUPPORT];
    }

    value += w[MEN_ANCHORED_CENTRE] * shapes.anchored_centre + w[MEN_OPEN_RUN] * shapes.open_runs +
             men_value * tempo(v.men);

    if (all(v.men, POST_17_MAN) && all(v.opp_men, POST_17_OPP_MAN)) {
        value += w[MEN_17_AGAINST_24];
        if (none(v.opp_men, POST_17_OPP_BACKERS))
            value += w[MEN_17_AGAINST_24_FREE];
    }
    return value;
}

} // namespace

MenTerms menterms(PositionalState &state) {
    const SideView &black = state.views[BLACK_HALF];
    const SideView &white = state.views[WHITE_HALF];
    const int pieces = state.pieces;
    // Read from the table here rather than handed on in the state, where its words were
    // stored one by one and read back by one wider load, which cannot take them from the
    // stores still in flight.
    const PieceCountTerms by_pieces = piececountterms(pieces);
    const MenCountValues &by_men = mencountvalues(state.men);
    const int men_value = by_men.men_value;

    MenShapes shapes[2];
    menshapes(black, white, shapes);
    state.loose[BLACK_HALF] = shapes[BLACK_HALF].loose;
    state.loose[WHITE_HALF] = shapes[WHITE_HALF].loose;

    int men = menhalf(black, shapes[BLACK_HALF], pieces, men_value) -
              menhalf(white, shapes[WHITE_HALF], pieces, men_value);
    // With equal men, the side whose men are spread evenly and kept off the side columns is
    // better placed; both sides enter one sum so the rounding stays symmetric.
    if (black.men_count == white.men_count) {
        const ColumnCounts black_columns = columncounts(black.men), white_columns = columncounts(white.men);
        men += w[WING_BALANCE] * (std::abs(white_columns.wing) - std::abs(black_columns.wing)) / 4;
        const int outer = white_columns.outer - black_columns.outer;
        men += outer * by_pieces.edge_files / 64;
    }

    const int cramp_15 = by_pieces.cramp_15;
    const int cramp = cramphalf(black, cramp_15) - cramphalf(white, cramp_15);
    const int hold = holdhalf(black) - holdhalf(white);

    const RunawayHalf rb = runawayhalf(black, by_men);
    const RunawayHalf rw = runawayhalf(white, by_men);
    const int runaway = rb.value - rw.value;
    state.runaways[BLACK_HALF] = rb.runaways;
    state.runaways[WHITE_HALF] = rw.runaways;
    state.formation[BLACK_HALF] = rb.formation;
    state.formation[WHITE_HALF] = rw.formation;
    state.loose[BLACK_HALF] |= rb.loose_additions;
    state.loose[WHITE_HALF] |= rw.loose_additions;
    state.runaway = runaway;

    return {men, cramp, hold, runaway, men + cramp + hold + (rb.total_adjustment - rw.total_adjustment) + runaway};
}

} // namespace quor::evalbits
