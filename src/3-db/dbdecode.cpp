// The block format's decoding: the code tables, the block that holds an index, and the
// value of one index from a block, walked plainly or from the block's restart points.
#include <array>

#include "db/dbstate.h"

namespace quor {

const int32_t run_lengths[RUN_LENGTH_COUNT] = {
    5,   6,   7,    8,    9,    10,   11,   12,   13,   14,   15,   16,   17,   18,  19,
    20,  21,  22,   23,   24,   25,   26,   27,   28,   29,   30,   31,   32,   36,  40,
    44,  48,  52,   56,   60,   70,   80,   90,   100,  150,  200,  250,  300,  400, 500,
    650, 800, 1000, 1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};

namespace {

constexpr int FOUR_POSITION_SPAN = 4;

constexpr std::array<uint32_t, 256> makecodespan() {
    constexpr int32_t lengths[RUN_LENGTH_COUNT] = {
        5,   6,   7,    8,    9,    10,   11,   12,   13,   14,   15,   16,   17,   18,  19,
        20,  21,  22,   23,   24,   25,   26,   27,   28,   29,   30,   31,   32,   36,  40,
        44,  48,  52,   56,   60,   70,   80,   90,   100,  150,  200,  250,  300,  400, 500,
        650, 800, 1000, 1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};
    std::array<uint32_t, 256> span{};
    for (int c = 0; c < 256; c++)
        span[c] = c < FIRST_RUN_CODE
                      ? FOUR_POSITION_SPAN
                      : static_cast<uint32_t>(lengths[(c - FIRST_RUN_CODE) % RUN_LENGTH_COUNT]);
    return span;
}

constexpr std::array<int32_t, 256> makerunvalue() {
    std::array<int32_t, 256> value{};
    for (int c = FIRST_RUN_CODE; c < 256; c++)
        value[c] = (c - FIRST_RUN_CODE) / RUN_LENGTH_COUNT;
    return value;
}

constexpr auto CODE_SPAN = makecodespan();
constexpr auto RUN_VALUE = makerunvalue();
constexpr uint32_t POWERS_OF_3[4] = {1, 3, 9, 27};

// Code 255 is the one run code whose value (3) no position can have: such a block is damaged.
constexpr int32_t NO_VALUE = 3;

// Restart points past a short block's valid bytes: above any target, so never counted.
constexpr uint32_t PAST_VALID_BYTES = UINT32_MAX;

// The stored value of each position a code covers: the four base-3 digits of a four-position
// code, the first position's the lowest; a run's one value in all four columns, -1 for the code
// no position can have. A run's offset is read modulo four, so that the value comes from one
// load, whatever the kind of code, without a branch that mixed codes would mispredict.
constexpr std::array<std::array<int8_t, FOUR_POSITION_SPAN>, 256> makecodevalues() {
    std::array<std::array<int8_t, FOUR_POSITION_SPAN>, 256> values{};
    for (uint32_t c = 0; c < 256; c++)
        for (int d = 0; d < FOUR_POSITION_SPAN; d++)
            values[c][d] = static_cast<int8_t>(c < FIRST_RUN_CODE        ? c / POWERS_OF_3[d] % 3
                                               : RUN_VALUE[c] == NO_VALUE ? -1
                                                                          : RUN_VALUE[c]);
    return values;
}
constexpr auto CODE_VALUES = makecodevalues();

// The stored value of the position offset places (0 .. span - 1) into those code covers; -1
// for the code no position can have.
int codevalue(int code, uint32_t offset) {
    return CODE_VALUES[code][offset % FOUR_POSITION_SPAN];
}

// The positions the codes before byte at (below the valid bytes) cover, counted from the
// block's first byte: from the restart point before it, over the whole step without a branch,
// each byte at or past at read as at itself and not counted.
uint32_t coveredbefore(const unsigned char *block, const uint32_t *restarts, int at) {
    const int from = at / RESTART_STEP * RESTART_STEP;
    uint32_t covered = restarts[at / RESTART_STEP];
    for (int b = 0; b < RESTART_STEP; b++) {
        const bool before = from + b < at;
        covered += CODE_SPAN[block[before ? from + b : at]] & (0u - static_cast<uint32_t>(before));
    }
    return covered;
}

} // namespace

const uint32_t code_span[256] = {
#define Q(i) CODE_SPAN[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q64(i) Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24), Q8(i + 32), Q8(i + 40), Q8(i + 48), Q8(i + 56)
    Q64(0), Q64(64), Q64(128), Q64(192)};
const int32_t run_value[256] = {
#undef Q
#define Q(i) RUN_VALUE[i]
    Q64(0), Q64(64), Q64(128), Q64(192)};
#undef Q
#undef Q8
#undef Q64

// The last block whose start is not above x: the starts increase strictly (the index reader
// refuses other lists) and the first is 0. The bucket of x narrows the range to a block or two;
// halving a count rather than testing both ends keeps the search free of branches on the
// comparisons, which random indices would mispredict.
int32_t dbblockof(const DbSlice &slice, uint32_t x) {
    const uint32_t *starts = slice.block_starts;
    int32_t lo = 0, n = slice.start_count;
    if (slice.block_buckets != nullptr) {
        uint32_t b = x >> slice.bucket_shift;
        b = b < slice.bucket_count ? b : slice.bucket_count - 1; // an index past the slice
        lo = static_cast<int32_t>(slice.block_buckets[b]);
        n = static_cast<int32_t>(slice.block_buckets[b + 1]) - lo + 1;
    }
    while (n > 1) {
        const int32_t half = n / 2;
        lo = starts[lo + half] <= x ? lo + half : lo;
        n -= half;
    }
    return lo;
}

uint32_t dbbucketcount(uint32_t size, int32_t count, int32_t &shift) {
    shift = 0;
    if (count < 2 || size == 0)
        return 0;
    const uint64_t share = (static_cast<uint64_t>(size) + static_cast<uint64_t>(count) - 1) / static_cast<uint64_t>(count);
    while ((uint64_t{1} << shift) < share)
        shift++;
    return ((size - 1) >> shift) + 1;
}

void dbfillbuckets(const uint32_t *starts, int32_t count, int32_t shift, uint32_t bucket_count,
                   uint32_t *buckets) {
    int32_t block = 0;
    for (uint32_t b = 0; b < bucket_count; b++) {
        const uint64_t first = static_cast<uint64_t>(b) << shift;
        while (block + 1 < count && starts[block + 1] <= first)
            block++;
        buckets[b] = static_cast<uint32_t>(block);
    }
    buckets[bucket_count] = static_cast<uint32_t>(count - 1);
}

int dbdecode(const unsigned char *block, int valid, const DbSlice &slice, int32_t lo, uint32_t x) {
    int first = lo == 0 ? slice.start_byte : 0;
    uint32_t low = slice.block_starts[lo];
    uint32_t p = 0;
    int at = 0;
    // Walk from whichever end of the block lies nearer to x. Only a full block, one that
    // another block of the slice follows, can be walked from its end.
    if (lo + 1 < slice.start_count && slice.block_starts[lo + 1] - x < x - low) {
        if (valid < DB_BLOCK_SIZE)
            return -1;
        p = slice.block_starts[lo + 1];
        for (at = DB_BLOCK_SIZE - 1;; at--) {
            if (at < first || code_span[block[at]] > p)
                return -1;
            p -= code_span[block[at]];
            if (p <= x)
                break;
        }
    } else {
        p = low;
        for (at = first;; at++) {
            if (at >= valid)
                return -1;
            if (p + code_span[block[at]] > x)
                break;
            p += code_span[block[at]];
        }
    }
    return codevalue(block[at], x - p);
}

void dbrestarts(const unsigned char *block, int valid, uint32_t *restarts) {
    uint32_t covered = 0;
    restarts[0] = 0;
    for (int k = 1; k < RESTART_POINTS; k++) {
        if (k * RESTART_STEP > valid) {
            restarts[k] = PAST_VALID_BYTES;
            continue;
        }
        for (int at = (k - 1) * RESTART_STEP; at < k * RESTART_STEP; at++)
            covered += code_span[block[at]];
        restarts[k] = covered;
    }
}

// The walks of dbdecode, found from the restart points. Both look for the last byte at or after
// first whose codes before it cover no more than a target, counted from the block's first byte:
// the codes are at least four positions each, so that count grows with every byte, and the
// last such byte at all is at or after first once the codes before first are within the target.
int dbdecodeat(const unsigned char *block, int valid, const uint32_t *restarts, const DbSlice &slice,
               int32_t lo, uint32_t x) {
    const int first = lo == 0 ? slice.start_byte : 0;
    if (first >= valid)
        return -1;
    // The first block starts at index 0: a slice of one block needs no look at its list.
    const uint32_t low = lo == 0 ? 0 : slice.block_starts[lo];
    const int64_t before_first = first == 0 ? 0 : coveredbefore(block, restarts, first);
    const int64_t total = restarts[RESTART_INTERVALS];
    // A full block whose codes from the first byte cover exactly the positions up to the next
    // block's start, as every block of a sound file does, gives the same answer walked from
    // either end: it is walked from the start, without a branch on which end lies nearer. Any
    // other block is walked from the nearer end, as the plain walk does.
    const bool has_next = lo + 1 < slice.start_count;
    const bool exact = !has_next || (valid == DB_BLOCK_SIZE &&
                                     total - before_first == static_cast<int64_t>(slice.block_starts[lo + 1]) - low);
    const bool from_end = !exact && slice.block_starts[lo + 1] - x < x - low;
    if (from_end && valid < DB_BLOCK_SIZE)
        return -1;
    // From the start, x lies x - low positions past the slice's first code in the block; from the
    // end, the next block's first index less the codes after the byte sought. Slices are far
    // smaller than 2^31 positions, so the target fits 32 bits.
    const int64_t target = from_end ? static_cast<int64_t>(x) + total - slice.block_starts[lo + 1]
                                    : static_cast<int64_t>(x) - low + before_first;
    if (target < before_first || target >= PAST_VALID_BYTES)
        return -1; // the walk from the end ran out of this slice's codes
    const uint32_t t = static_cast<uint32_t>(target);

    // The last restart point at or below the target, below the block's end: one of every
    // RESTART_GROUP points first, then one of the points after it, each group counted without
    // branches and without one load waiting for another.
    int group = 0;
    for (int j = 1; j < RESTART_GROUP; j++)
        group += restarts[j * RESTART_GROUP] <= t;
    int k = group * RESTART_GROUP;
    for (int j = 1; j < RESTART_GROUP; j++)
        k += restarts[group * RESTART_GROUP + j] <= t;

    // The codes from there: every byte whose codes up to it stay within the target is passed.
    const int at = k * RESTART_STEP;
    const int length = valid - at < RESTART_STEP ? valid - at : RESTART_STEP;
    uint32_t covered = restarts[k], reach = covered;
    int passed = 0;
    for (int b = 0; b < length; b++) {
        reach += CODE_SPAN[block[at + b]];
        const bool within = reach <= t;
        passed += within;
        covered = within ? reach : covered;
    }
    const int code_at = at + passed;
    // From the start, the codes must reach past x within the valid bytes; from the end, the
    // codes after the byte must not claim more positions than the slice has before the next block.
    if (code_at >= valid || (from_end && covered < total - slice.block_starts[lo + 1]))
        return -1;
    return codevalue(block[code_at], t - covered);
}

} // namespace quor
