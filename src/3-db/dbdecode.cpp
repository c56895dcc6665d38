// The block format's decoding: the code tables, the block that holds an index, and the
// value of one index from a block, walked plainly or from the block's restart points.
#include <array>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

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
            values[c][d] = static_cast<int8_t>(c < FIRST_RUN_CODE         ? c / POWERS_OF_3[d] % 3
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

#if defined(__SSE4_1__)
static_assert(RESTART_STEP == 16, "a step of codes is one 16-byte vector");

// A run's length by its length number m = (code - FIRST_RUN_CODE) % RUN_LENGTH_COUNT, in 16-byte
// shuffle tables: the first LINEAR_RUNS lengths are m + 5; the low bytes of the others are two
// 16-entry tables from LOW_FIRST and LOW_SECOND, and only the last 16 lengths, from HIGH_FIRST,
// have a high byte. A shuffle gives 0 for an index with its top bit set, so each table answers for
// its own numbers alone.
constexpr int SHUFFLE_ENTRIES = 16;
constexpr int LINEAR_RUNS = 28, LINEAR_BASE = 5;
constexpr int LOW_FIRST = LINEAR_RUNS, LOW_SECOND = LOW_FIRST + SHUFFLE_ENTRIES;
constexpr int HIGH_FIRST = RUN_LENGTH_COUNT - SHUFFLE_ENTRIES;
struct alignas(16) RunLengthBytes {
    unsigned char low_first[SHUFFLE_ENTRIES];
    unsigned char low_second[SHUFFLE_ENTRIES];
    unsigned char high[SHUFFLE_ENTRIES];
};
constexpr uint32_t runlength(int m) {
    return CODE_SPAN[FIRST_RUN_CODE + m];
}
constexpr RunLengthBytes makerunlengthbytes() {
    RunLengthBytes bytes{};
    for (int j = 0; j < SHUFFLE_ENTRIES; j++) {
        bytes.low_first[j] = static_cast<unsigned char>(runlength(LOW_FIRST + j) & 0xFF);
        if (LOW_SECOND + j < RUN_LENGTH_COUNT)
            bytes.low_second[j] = static_cast<unsigned char>(runlength(LOW_SECOND + j) & 0xFF);
        bytes.high[j] = static_cast<unsigned char>(runlength(HIGH_FIRST + j) >> 8);
    }
    return bytes;
}
constexpr RunLengthBytes RUN_LENGTH_BYTES = makerunlengthbytes();
constexpr bool runtablescover() {
    for (int m = 0; m < RUN_LENGTH_COUNT; m++) {
        const uint32_t low = m < LINEAR_RUNS  ? static_cast<uint32_t>(m + LINEAR_BASE)
                             : m < LOW_SECOND ? RUN_LENGTH_BYTES.low_first[m - LOW_FIRST]
                                              : RUN_LENGTH_BYTES.low_second[m - LOW_SECOND];
        const uint32_t high = m < HIGH_FIRST ? 0 : RUN_LENGTH_BYTES.high[m - HIGH_FIRST];
        if (runlength(m) != (high << 8 | low) || runlength(m) >= 0x10000)
            return false;
    }
    return LOW_SECOND + SHUFFLE_ENTRIES >= RUN_LENGTH_COUNT;
}
static_assert(runtablescover(), "the shuffle tables give every run length, each within a 16-bit lane");

// Sixteen bytes from offset 16 - length: 0xFF in the lanes at and past length.
alignas(16) constexpr unsigned char LANES_PAST[2 * RESTART_STEP] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i shuffletable(const unsigned char (&table)[SHUFFLE_ENTRIES], __m128i index) {
    return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(table)), index);
}

// Each byte of x not below limit (unsigned).
inline __m128i atleast(__m128i x, int limit) {
    return _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(static_cast<char>(limit))), x);
}
#endif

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
    const uint64_t share =
        (static_cast<uint64_t>(size) + static_cast<uint64_t>(count) - 1) / static_cast<uint64_t>(count);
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

CodeStep dbstepplain(const unsigned char *codes, int length, uint32_t remaining) {
    CodeStep step{0, 0};
    uint32_t reach = 0;
    for (int b = 0; b < length; b++) {
        reach += CODE_SPAN[codes[b]];
        const bool within = reach <= remaining;
        step.passed += within;
        step.within = within ? reach : step.within;
    }
    return step;
}

namespace {

// The step at once: each code's span in a 16-bit lane (4 for a four-position code, the run's
// length from the byte tables, the largest value in the lanes past length, so that they never
// pass), their running sums saturated at the lane's largest value, which no remaining that the
// lanes take reaches, and the lanes within remaining counted; within is the largest sum among them.
#if defined(__SSE4_1__)
[[gnu::always_inline]] inline CodeStep stepvector(const unsigned char *codes, int length,
                                                  uint32_t remaining) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes));
    const __m128i run = atleast(c, FIRST_RUN_CODE);
    // The run's length number: (code - FIRST_RUN_CODE) % RUN_LENGTH_COUNT for the three run values
    // and the impossible fourth, whose codes stop at 255 (the lanes of four-position codes get
    // whatever number, and 4 below).
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8(static_cast<char>(FIRST_RUN_CODE)));
    const __m128i lengths = _mm_set1_epi8(static_cast<char>(RUN_LENGTH_COUNT));
    __m128i m = _mm_sub_epi8(d, _mm_and_si128(atleast(d, RUN_LENGTH_COUNT), lengths));
    m = _mm_sub_epi8(m, _mm_and_si128(atleast(d, 2 * RUN_LENGTH_COUNT), lengths));
    m = _mm_sub_epi8(m, _mm_and_si128(atleast(d, 3 * RUN_LENGTH_COUNT), lengths));
    // Each table's numbers brought to 0 .. 15 and every other number to one with its top bit set:
    // below the table's first by the subtraction, past its last (in the first low table) by a
    // saturating addition that carries them over 0x7F. Past the last length there are only
    // four-position codes, whose lanes get 4 below.
    const auto from = [&](int first) { return _mm_sub_epi8(m, _mm_set1_epi8(static_cast<char>(first))); };
    const __m128i low_first = _mm_adds_epu8(from(LOW_FIRST), _mm_set1_epi8(0x70));
    const __m128i linear = _mm_and_si128(_mm_add_epi8(m, _mm_set1_epi8(LINEAR_BASE)),
                                         _mm_cmpgt_epi8(_mm_set1_epi8(LINEAR_RUNS), m));
    const __m128i run_low =
        _mm_or_si128(_mm_or_si128(shuffletable(RUN_LENGTH_BYTES.low_first, low_first),
                                  shuffletable(RUN_LENGTH_BYTES.low_second, from(LOW_SECOND))),
                     linear);
    const __m128i past =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(LANES_PAST + RESTART_STEP - length));
    const __m128i low = _mm_or_si128(_mm_blendv_epi8(_mm_set1_epi8(FOUR_POSITION_SPAN), run_low, run), past);
    const __m128i high =
        _mm_or_si128(_mm_and_si128(shuffletable(RUN_LENGTH_BYTES.high, from(HIGH_FIRST)), run), past);
    // Running sums of the codes 0 .. 7 and 8 .. 15, the second half carrying the first's total.
    __m128i first = _mm_unpacklo_epi8(low, high), second = _mm_unpackhi_epi8(low, high);
    first = _mm_adds_epu16(first, _mm_slli_si128(first, 2));
    second = _mm_adds_epu16(second, _mm_slli_si128(second, 2));
    first = _mm_adds_epu16(first, _mm_slli_si128(first, 4));
    second = _mm_adds_epu16(second, _mm_slli_si128(second, 4));
    first = _mm_adds_epu16(first, _mm_slli_si128(first, 8));
    second = _mm_adds_epu16(second, _mm_slli_si128(second, 8));
    second = _mm_adds_epu16(second, _mm_shuffle_epi8(first, _mm_set1_epi16(0x0F0E)));
    const __m128i bound = _mm_set1_epi16(static_cast<short>(remaining));
    const __m128i in_first = _mm_cmpeq_epi16(_mm_min_epu16(first, bound), first);
    const __m128i in_second = _mm_cmpeq_epi16(_mm_min_epu16(second, bound), second);
    const int passed =
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(in_first, in_second))));
    // The largest sum within: the smallest of the complements.
    const __m128i reached = _mm_max_epu16(_mm_and_si128(first, in_first), _mm_and_si128(second, in_second));
    const uint32_t least = static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(reached, _mm_set1_epi32(-1)))));
    return {passed, ~least & 0xFFFFu};
}
#endif

// The decoder's own calls have the vector walk written in place.
[[gnu::always_inline]] inline CodeStep stepinline(const unsigned char *codes, int length,
                                                  uint32_t remaining) {
#if defined(__SSE4_1__)
    if (remaining <= STEP_LANE_LIMIT)
        return stepvector(codes, length, remaining);
#endif
    return dbstepplain(codes, length, remaining);
}

} // namespace

CodeStep dbstep(const unsigned char *codes, int length, uint32_t remaining) {
    return stepinline(codes, length, remaining);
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

uint32_t dbleadin(const unsigned char *block, const uint32_t *restarts, int first) {
    const int from = first / RESTART_STEP * RESTART_STEP;
    const int length = first - from;
    CodeStep step = dbstep(block + from, length, STEP_LANE_LIMIT);
    if (step.passed < length) // more positions than a lane holds: rare, in runs of thousands
        step = dbstepplain(block + from, length, UINT32_MAX);
    return restarts[first / RESTART_STEP] + step.within;
}

int dbdecodeat(const unsigned char *block, int valid, const uint32_t *restarts, const DbSlice &slice,
               int32_t lo, uint32_t x) {
    const int first = lo == 0 ? slice.start_byte : 0;
    if (first >= valid)
        return -1;
    return dbdecodewith(block, valid, restarts, slice, lo, x,
                        first == 0 ? 0 : dbleadin(block, restarts, first));
}

// The walks of dbdecode, found from the restart points. Both look for the last byte at or after
// first whose codes before it cover no more than a target, counted from the block's first byte:
// the codes are at least four positions each, so that count grows with every byte, and the
// last such byte at all is at or after first once the codes before first are within the target.
int dbdecodewith(const unsigned char *block, int valid, const uint32_t *restarts, const DbSlice &slice,
                 int32_t lo, uint32_t x, uint32_t lead) {
    const int first = lo == 0 ? slice.start_byte : 0;
    if (first >= valid)
        return -1;
    // The first block starts at index 0: a slice of one block needs no look at its list.
    const uint32_t low = lo == 0 ? 0 : slice.block_starts[lo];
    const int64_t before_first = lead;
    const int64_t total = restarts[RESTART_INTERVALS];
    // A full block whose codes from the first byte cover exactly the positions up to the next
    // block's start, as every block of a sound file does, gives the same answer walked from
    // either end: it is walked from the start, without a branch on which end lies nearer. Any
    // other block is walked from the nearer end, as the plain walk does.
    const bool has_next = lo + 1 < slice.start_count;
    const bool exact =
        !has_next || (valid == DB_BLOCK_SIZE &&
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
    const CodeStep step = stepinline(block + at, length, t - restarts[k]);
    const uint32_t covered = restarts[k] + step.within;
    const int code_at = at + step.passed;
    // From the start, the codes must reach past x within the valid bytes; from the end, the
    // codes after the byte must not claim more positions than the slice has before the next block.
    if (code_at >= valid || (from_end && covered < total - slice.block_starts[lo + 1]))
        return -1;
    return codevalue(block[code_at], t - covered);
}

} // namespace quor
