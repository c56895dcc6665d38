#include "db/positionindex.h"

#include <array>
#include <cassert>

namespace quor {

namespace {

constexpr std::array<uint16_t, 65536> makebitreversal() {
    std::array<uint16_t, 65536> table{};
    // Each entry from the one for i >> 1: a handful of steps per entry keeps the table within the
    // compiler's constant-evaluation budget even in instrumented builds.
    for (uint32_t i = 1; i < 65536; i++)
        table[i] = static_cast<uint16_t>((table[i >> 1] >> 1) | ((i & 1u) << 15));
    return table;
}

// The rank of the black men: the row of the most advanced one. The white men's rank counts
// rows from White's side.
inline int blackrank(uint32_t bm) {
    return bm == 0 ? 0 : (31 - std::countl_zero(bm)) / 4;
}
inline int whiterank(uint32_t wm) {
    return wm == 0 ? 0 : (31 - lowestbit(wm)) / 4;
}

// The terms of a set's combinatorial number: entry (j - 1) * 32 + s is binom(s, j), the share of the
// j-th lowest square of a set of at most DB_MAX_COUNT when it stands on square s. A row to each
// piece, stepped through by a pointer: a lookup reads 512 bytes instead of lines of the whole
// table, one load a square without an index multiplied by the table's width.
constexpr int BOARD_SQUARES = 32;
constexpr std::array<uint32_t, DB_MAX_COUNT * BOARD_SQUARES> makesquareterms() {
    std::array<uint32_t, DB_MAX_COUNT * BOARD_SQUARES> terms{};
    for (int j = 1; j <= DB_MAX_COUNT; j++)
        for (int s = 0; s < BOARD_SQUARES; s++)
            terms[(j - 1) * BOARD_SQUARES + s] = binomial[s][j];
    return terms;
}
constexpr auto SQUARE_TERMS = makesquareterms();

// Combinatorial number of a set of at most DB_MAX_COUNT squares: sum of binom(square_j, j) in
// increasing order.
inline uint32_t setnumber(uint32_t squares) {
    assert(popcount(squares) <= DB_MAX_COUNT);
    uint32_t sum = 0;
    for (const uint32_t *row = SQUARE_TERMS.data(); squares != 0;
         row += BOARD_SQUARES, squares &= squares - 1)
        sum += row[lowestbit(squares)];
    return sum;
}

// The inverse of setnumber for a set of count squares: each square is the largest c with
// binom(c, j) not above what is left.
inline uint32_t numberset(uint32_t number, int count) {
    uint32_t squares = 0;
    int c = 31;
    for (int j = count; j >= 1; j--) {
        while (c > 0 && binomial[c][j] > number)
            c--;
        number -= binomial[c][j];
        squares |= 1u << c;
        c--;
    }
    return squares;
}

// Squares below bit k (exclusive).
inline uint32_t below(int k) {
    return (1u << k) - 1u;
}

// The number of the set of kings among the squares not in taken, each king's square counted
// among the free squares only.
inline uint32_t kingnumber(uint32_t kings, uint32_t taken) {
    assert(popcount(kings) <= DB_MAX_COUNT);
    uint32_t sum = 0;
    for (const uint32_t *row = SQUARE_TERMS.data(); kings != 0; row += BOARD_SQUARES, kings &= kings - 1) {
        const int k = lowestbit(kings);
        sum += row[k - popcount(taken & below(k))];
    }
    return sum;
}

// The n-th (from 0) square that is not in taken.
inline int freesquare(uint32_t taken, uint32_t n) {
    for (int b = 0; b < 32; b++) {
        if (taken & (1u << b))
            continue;
        if (n == 0)
            return b;
        n--;
    }
    return -1;
}

// Places count kings from their set number among the squares not in taken.
inline uint32_t kingset(uint32_t number, int count, uint32_t taken) {
    uint32_t relative = numberset(number, count);
    uint32_t kings = 0;
    for (; relative != 0; relative &= relative - 1) {
        int b = freesquare(taken, static_cast<uint32_t>(lowestbit(relative)));
        if (b < 0)
            return 0;
        kings |= 1u << b;
    }
    return kings;
}

// Positions of one colour's men in a rank class: all on rows 0..rank, at least one on row rank.
constexpr uint32_t menrange(int count, int rank) {
    if (count == 0)
        return 1;
    return binomial[4 * rank + 4][count] - binomial[4 * rank][count];
}

// What the index needs of one colour's men in a rank class: how many placements it has, and the
// number of the first (the sets on the rows below the rank come before it). One small table for
// every count and rank instead of four reads of the binomial table a lookup.
struct MenClass {
    uint32_t range;
    uint32_t first;
};
constexpr std::array<std::array<MenClass, DB_RANKS>, DB_MAX_COUNT + 1> makemenclasses() {
    std::array<std::array<MenClass, DB_RANKS>, DB_MAX_COUNT + 1> classes{};
    for (int count = 0; count <= DB_MAX_COUNT; count++)
        for (int rank = 0; rank < DB_RANKS; rank++)
            classes[count][rank] = {menrange(count, rank), rank > 0 ? binomial[4 * rank][count] : 0};
    return classes;
}
constexpr auto MEN_CLASSES = makemenclasses();

// The index of a position in slice k, from its black men, its white men turned for White's view
// (their set is numbered from White's back row), and its kings; men is both colours' men.
[[gnu::always_inline]] inline uint32_t indexof(uint32_t bm, uint32_t wm_turned, uint32_t men, uint32_t bk,
                                               uint32_t wk, const SliceKey &k) {
    const MenClass &black = MEN_CLASSES[k.bm][k.rb];
    const MenClass &white = MEN_CLASSES[k.wm][k.rw];
    const uint32_t ibm = setnumber(bm) - black.first;
    const uint32_t iwm = setnumber(wm_turned) - white.first;
    const uint32_t nbk = binomial[BOARD_SQUARES - k.bm - k.wm][k.bk];
    const uint32_t ibk = kingnumber(bk, men);
    const uint32_t iwk = kingnumber(wk, men | bk);
    return ((iwk * nbk + ibk) * white.range + iwm) * black.range + ibm;
}

// The index with the colours as they stand, written in place in the lookup's own call.
[[gnu::always_inline]] inline uint32_t standingindex(const Position &position, const SliceKey &k) {
    return indexof(position.bm, rev32(position.wm), position.bm | position.wm, position.bk, position.wk, k);
}

} // namespace

constinit const std::array<uint16_t, 65536> bit_reversal = makebitreversal();

SliceKey canonicalslice(const SliceKey &k, int32_t &exchanged) {
    // The order of precedence: more pieces, then more kings, then the more advanced men, then
    // black to move. 4112 = 4096 + 16, and the rank difference stays below 16.
    int32_t key = ((k.wk - k.bk) * 4112 + (k.wm - k.bm) * 4096 - k.rb + k.rw) * 16 + k.side;
    exchanged = key > 0 ? 1 : 0;
    if (!exchanged)
        return k;
    return {k.wm, k.wk, k.bm, k.bk, k.rw, k.rb, 1 - k.side};
}

SliceKey positionslice(const Position &position, const MaterialCount &counts) {
    return {counts.bm,
            counts.bk,
            counts.wm,
            counts.wk,
            blackrank(position.bm),
            whiterank(position.wm),
            position.side == WHITE ? 1 : 0};
}

uint32_t sliceindex(const Position &position, const SliceKey &k) {
    return standingindex(position, k);
}

PositionIndex positionindex(const Position &position, const MaterialCount &counts) {
    assert(counts.bm + counts.bk <= DB_MAX_COUNT && counts.wm + counts.wk <= DB_MAX_COUNT);
    int32_t exchanged = 0;
    const SliceKey k = canonicalslice(positionslice(position, counts), exchanged);
    if (!exchanged)
        return {slicenumber(k), standingindex(position, k), 0};
    // With the colours exchanged the stored white men are the black men turned, so turned back
    // for their number they are the black men as they stand.
    const uint32_t bm = rev32(position.wm), wm = rev32(position.bm);
    return {slicenumber(k), indexof(bm, position.bm, bm | wm, rev32(position.wk), rev32(position.bk), k), 1};
}

uint32_t slicesize(const SliceKey &k) {
    // A rank above 0 needs a man to hold it, and the men must fit on the rows up to it.
    if ((k.bm == 0 && k.rb != 0) || (k.wm == 0 && k.rw != 0))
        return 0;
    int men = k.bm + k.wm;
    return menrange(k.bm, k.rb) * menrange(k.wm, k.rw) * binomial[32 - men][k.bk] *
           binomial[32 - men - k.bk][k.wk];
}

bool dbposition(const SliceKey &k, uint32_t index, Position &position) {
    uint32_t nbm = menrange(k.bm, k.rb);
    uint32_t nwm = menrange(k.wm, k.rw);
    uint32_t nbk = binomial[32 - k.bm - k.wm][k.bk];
    uint32_t ibm = index % nbm;
    index /= nbm;
    uint32_t iwm = index % nwm;
    index /= nwm;
    uint32_t ibk = index % nbk;
    uint32_t iwk = index / nbk;

    uint32_t bm = 0, wm = 0;
    if (k.bm > 0)
        bm = numberset(ibm + (k.rb > 0 ? binomial[4 * k.rb][k.bm] : 0), k.bm);
    if (k.wm > 0)
        wm = rev32(numberset(iwm + (k.rw > 0 ? binomial[4 * k.rw][k.wm] : 0), k.wm));
    if (bm & wm)
        return false;
    uint32_t bk = kingset(ibk, k.bk, bm | wm);
    uint32_t wk = kingset(iwk, k.wk, bm | wm | bk);
    position = {bm, bk, wm, wk, k.side ? WHITE : BLACK};
    return true;
}

} // namespace quor
