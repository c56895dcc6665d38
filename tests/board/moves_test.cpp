#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/generate.h"
#include "board/movegen.h"
#include "movetexts.h"
#include "reference.h"

namespace quor {
namespace {

uint32_t sq(int number) {
    return 1u << squarebit(number);
}

constexpr int32_t BONUS = 0x40000000;
constexpr int32_t KILLER = 0x20000000;
constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};

struct Listed {
    std::string text;
    int32_t value;
    bool operator==(const Listed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Listed &l) {
    return out << l.text << " " << l.value;
}

// The moves' texts without the padding blank, with their values.
std::vector<Listed> listed(const MoveList &list, const int32_t *values, int n, const Position &p) {
    std::vector<Listed> out;
    for (int i = 0; i < n; i++)
        out.push_back({plaintext(list.moves[i], p), values[i]});
    return out;
}

std::vector<Listed> generated(const HistoryScores &history, Position p, int recommended = NO_RECOMMENDED_MOVE,
                              uint32_t killer = 0, int32_t *values_out = nullptr) {
    MoveList list;
    int32_t values[MAXMOVES] = {};
    const Position before = p;
    const int n = generatemoves(history, p, list, values, recommended, killer);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "generatemoves must restore its position";
    if (values_out != nullptr)
        std::memcpy(values_out, values, sizeof values);
    return listed(list, values, n, before);
}

TEST(GenerateMoves, OrderAndValuesFromTheExamples) {
    static HistoryScores history{};
    Position after_11_16 = START;
    makemove(after_11_16, Move{sq(11) | sq(16), 0, 0, 0});
    const struct {
        const char *name;
        Position position;
        std::vector<Listed> expected;
    } cases[] = {
        {"initial position",
         START,
         {{"11-16", 126},
          {"10-15", 130},
          {"9-14", 130},
          {"12-16", 128},
          {"11-15", 130},
          {"10-14", 128},
          {"9-13", 128}}},
        // 24-20 threatens 16 (+50); 23-19 can be taken from 16 (-50).
        {"after 11-16",
         after_11_16,
         {{"24-20", 178},
          {"23-19", 78},
          {"22-18", 130},
          {"21-17", 128},
          {"24-19", 130},
          {"23-18", 130},
          {"22-17", 126}}},
        // Crowning steps: +30 for the row, -10 for a king arriving on the rim, +10 for a king
        // leaving it from bit 24.
        {"crowning steps",
         {sq(25) | sq(28), 0, 0, 0, BLACK},
         {{"25-30", 148}, {"28-32", 158}, {"25-29", 148}}},
        // Kings before men; king terms: off the rim +10, onto the rim -10, ring +5, core +8.
        {"kings first",
         {sq(1), sq(15), 0, 0, BLACK},
         {{"15-19", 128 + 5 - 8},
          {"15-18", 128 + 8 - 8},
          {"15-11", 128 + 5 - 8},
          {"15-10", 128 + 5 - 8},
          {"1-6", 128},
          {"1-5", 128}}},
        // A single move is neither scored nor given the killer.
        {"single move", {sq(4), 0, 0, 0, BLACK}, {{"4-8", 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t values[MAXMOVES];
        EXPECT_EQ(generated(history, c.position, NO_RECOMMENDED_MOVE, sq(4) | sq(8), values), c.expected);
        EXPECT_EQ(values[NO_RECOMMENDED_MOVE], BONUS);
    }
}

TEST(GenerateMoves, CrowningStepMasks) {
    static HistoryScores history{};
    Position p{sq(28), 0, 0, 0, BLACK};
    MoveList list;
    int32_t values[MAXMOVES] = {};
    ASSERT_EQ(generatemoves(history, p, list, values, NO_RECOMMENDED_MOVE, 0), 1);
    EXPECT_TRUE(list.moves[0] == (Move{sq(28), sq(32), 0, 0}));
    p = {0, 0, sq(5), 0, WHITE};
    ASSERT_EQ(generatemoves(history, p, list, values, NO_RECOMMENDED_MOVE, 0), 1);
    EXPECT_TRUE(list.moves[0] == (Move{0, 0, sq(5), sq(1)}));
}

TEST(GenerateMoves, KillerRecommendedAndHistory) {
    static HistoryScores history{};
    const uint32_t move_11_15 = sq(11) | sq(15);
    struct Case {
        const char *name;
        uint32_t history_total, history_11_15;
        int recommended;
        uint32_t killer;
        int32_t expected_11_15; // entry 4
        int32_t expected_entry_0;
    };
    const Case cases[] = {
        {"killer", 0, 0, NO_RECOMMENDED_MOVE, move_11_15, 130 + KILLER, 126},
        {"killer matches nothing", 0, 0, NO_RECOMMENDED_MOVE, sq(1) | sq(5), 130, 126},
        {"recommended", 0, 0, 0, 0, 130, 126 + BONUS},
        // History counts only past 100 increments: 128 + 100 * 300 / 1000.
        {"history too young", 100, 50, NO_RECOMMENDED_MOVE, 0, 130, 126},
        {"history", 1000, 100, NO_RECOMMENDED_MOVE, 0, 130 + 30, 126},
        // The product is taken in 32 bits: 14316558 * 300 wraps to 104.
        {"history product wraps", 1000, 14316558, NO_RECOMMENDED_MOVE, 0, 130, 126},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&history, 0, sizeof history);
        history.total = c.history_total;
        history.scores[squarebit(11)][squarebit(15)] = c.history_11_15;
        int32_t values[MAXMOVES];
        const std::vector<Listed> l = generated(history, START, c.recommended, c.killer, values);
        ASSERT_EQ(l.size(), 7u);
        EXPECT_EQ(l[4], (Listed{"11-15", c.expected_11_15}));
        EXPECT_EQ(l[0].value, c.expected_entry_0);
    }
}

TEST(LegalMoves, BestFirstAndClosed) {
    const struct {
        const char *name;
        Position position;
        std::vector<std::string> expected;
    } cases[] = {
        {"initial position", START, {"10-15", "9-14", "11-15", "12-16", "10-14", "9-13", "11-16"}},
        // Only the captures, the double capture (21) before the single one (10).
        {"captures only", {sq(1) | sq(7), 0, sq(6) | sq(11) | sq(15), 0, BLACK}, {"1x19", "7x16"}},
        {"no move", {sq(29), 0, 0, 0, BLACK}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoveList list;
        list.moves[0] = {9, 9, 9, 9};
        const int n = legalmoves(c.position, list);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        int32_t zero[MAXMOVES] = {};
        std::vector<std::string> texts;
        for (const Listed &l : listed(list, zero, n, c.position))
            texts.push_back(l.text);
        EXPECT_EQ(texts, c.expected);
        if (n > 0)
            EXPECT_TRUE(list.moves[n] == (Move{0, 0, 0, 0}));
        else
            EXPECT_TRUE(list.moves[0] == (Move{9, 9, 9, 9})) << "an empty list is left untouched";
    }
}

// The order of the ordinary moves against the coordinate generator, on positions without
// captures; and the half-turn maps moves and values one to one.
TEST(GenerateMoves, AgreeWithReferenceAndMirror) {
    static HistoryScores history{};
    std::mt19937 rng(99);
    int checked = 0;
    for (int trial = 0; trial < 20000 && checked < 8000; trial++) {
        const Position p = reference::randomposition(rng, 1 + trial % 12);
        if (cancapture(p))
            continue;
        checked++;
        const std::vector<Move> expected = reference::steps(p);
        Position scratch = p;
        MoveList list;
        int32_t values[MAXMOVES] = {};
        const int n = generatemoves(history, scratch, list, values, NO_RECOMMENDED_MOVE, 0);
        ASSERT_EQ(n, static_cast<int>(expected.size())) << "trial " << trial;
        for (int i = 0; i < n; i++)
            ASSERT_TRUE(list.moves[i] == expected[i]) << "trial " << trial << " entry " << i;

        Position q = reference::mirror(p);
        MoveList mirrored;
        int32_t mirrored_values[MAXMOVES] = {};
        ASSERT_EQ(generatemoves(history, q, mirrored, mirrored_values, NO_RECOMMENDED_MOVE, 0), n);
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int32_t>> a, b;
        for (int i = 0; i < n; i++) {
            a.push_back(
                std::tuple_cat(reference::key(reference::mirror(list.moves[i])), std::make_tuple(values[i])));
            b.push_back(
                std::tuple_cat(reference::key(mirrored.moves[i]), std::make_tuple(mirrored_values[i])));
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b) << "trial " << trial;
    }
    EXPECT_EQ(checked, 8000);
}

// The ordering score written out from the rules. The capture tests are given the child, the
// position with the step's masks applied, and the side to test.
template <typename CaptureTest> int32_t plainscore(const Position &p, const Move &m, CaptureTest hascapture) {
    const bool black = p.side == BLACK;
    const uint32_t men = black ? m.bm : m.wm, kings = black ? m.bk : m.wk;
    const uint32_t mine = black ? (p.bm | p.bk) : (p.wm | p.wk);
    const int from = lowestbit((men | kings) & mine), to = lowestbit((men | kings) & ~mine);
    const int rows_to_crown = black ? 7 - rowof(to) : rowof(to);
    auto in = [](int bit, uint32_t set) { return ((set >> bit) & 1) != 0; };
    int32_t score = 128;
    if (men != 0) {
        score += rows_to_crown == 0 ? 30 : rows_to_crown == 1 ? 15 : rows_to_crown == 2 ? 3 : 0;
        score += in(to, CENTRE_RING) ? 2 : in(to, CENTRE_CORE) ? 4 : 0;
        score += in(from, CENTRE_RING) ? -2 : in(from, CENTRE_CORE) ? -4 : 0;
    }
    if (kings != 0) {
        score += in(to, EDGE) ? -10 : in(to, CENTRE_RING) ? 5 : in(to, CENTRE_CORE) ? 8 : 0;
        score +=
            (in(from, EDGE) ? 10 : 0) + (in(from, CENTRE_RING) ? -5 : 0) + (in(from, CENTRE_CORE) ? -8 : 0);
    }
    Position child = p;
    makemove(child, m);
    if (hascapture(child))
        return score - 50;
    child.side = p.side;
    return score + (hascapture(child) ? 50 : 0);
}

// Boards from a host may put two pieces on one square, which the coordinate generator cannot
// show; there every step's value is still the score of the child its masks make, with the
// capture tests of cancapture (held against the coordinate generator elsewhere).
Position hostboards(std::mt19937 &rng) {
    Position p{};
    for (uint32_t *board : {&p.bm, &p.bk, &p.wm, &p.wk})
        for (int i = static_cast<int>(rng() % 9); i > 0; i--)
            *board |= 1u << (rng() % 32);
    p.bm &= ~BLACK_CROWN_ROW;
    p.wm &= ~WHITE_CROWN_ROW;
    p.side = (rng() & 1) != 0 ? BLACK : WHITE;
    return p;
}

// Every value of every list against the plain score, on lists of every length, so that each
// way a list can end inside a block of steps scored together is met; nothing is written past
// the list.
TEST(GenerateMoves, ValuesAreThePlainScore) {
    static HistoryScores history{};
    const struct {
        const char *name;
        int trials;
        Position (*draw)(std::mt19937 &, int);
        bool (*hascapture)(const Position &);
    } cases[] = {
        {"coordinate generator", 6000,
         [](std::mt19937 &rng, int trial) { return reference::randomposition(rng, 1 + trial % 12); },
         [](const Position &child) { return !reference::captures(child).empty(); }},
        {"host boards", 20000, [](std::mt19937 &rng, int) { return hostboards(rng); },
         [](const Position &child) { return cancapture(child) != 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(123);
        std::vector<int> lengths(MAXMOVES);
        for (int trial = 0; trial < c.trials; trial++) {
            Position p = c.draw(rng, trial);
            if (cancapture(p))
                continue;
            MoveList list;
            int32_t values[MAXMOVES] = {};
            const int n = generatemoves(history, p, list, values, NO_BONUS_INDEX, 0);
            if (n < 2)
                continue;
            lengths[n]++;
            for (int i = 0; i < n; i++)
                ASSERT_EQ(values[i], plainscore(p, list.moves[i], c.hascapture))
                    << "trial " << trial << " move " << i;
            for (int i = n; i < MAXMOVES; i++)
                ASSERT_EQ(values[i], 0) << "trial " << trial << ": entry " << i << " is beyond the list";
        }
        for (int n = 2; n <= 9; n++)
            EXPECT_GT(lengths[n], 0) << n;
    }
}

// The killer is the mover's squares a step changes. Given each listed step's squares in turn,
// and squares no step changes, a list gets the bonus on the first step that changes exactly
// those squares and nowhere else, with every other value as without a killer; a lone step
// keeps its value of 0. Host boards with two pieces on a square can list two steps that
// change the same squares, and only the first is given the bonus.
TEST(GenerateMoves, KillerBonusOnTheFirstStepThatChangesItsSquares) {
    std::mt19937 rng(77);
    int shared = 0, bonuses = 0;
    for (int trial = 0; trial < 8000; trial++) {
        Position p = trial % 2 == 0 ? reference::randomposition(rng, 1 + trial % 12) : hostboards(rng);
        if (cancapture(p))
            continue;
        MoveList list;
        int32_t plain[MAXMOVES] = {};
        const int n = generatemoves(NO_HISTORY, p, list, plain, NO_BONUS_INDEX, 0);
        const uint32_t mine = p.side == BLACK ? p.bm | p.bk : p.wm | p.wk;
        auto squares = [&](const Move &m) { return p.side == BLACK ? m.bm | m.bk : m.wm | m.wk; };
        std::vector<uint32_t> killers = {mine & (0u - mine), ~0u, static_cast<uint32_t>(rng())};
        for (int i = 0; i < n; i++)
            killers.push_back(squares(list.moves[i]));
        for (const uint32_t killer : killers) {
            MoveList again;
            int32_t values[MAXMOVES] = {};
            ASSERT_EQ(generatemoves(NO_HISTORY, p, again, values, NO_BONUS_INDEX, killer), n);
            bool given = false;
            for (int i = 0; i < n; i++) {
                const bool first = n >= 2 && !given && squares(list.moves[i]) == killer;
                if (!first && n >= 2 && squares(list.moves[i]) == killer)
                    shared++;
                given = given || first;
                bonuses += first ? 1 : 0;
                ASSERT_EQ(values[i], plain[i] + (first ? KILLER : 0))
                    << "trial " << trial << " killer " << killer << " move " << i;
            }
        }
    }
    EXPECT_GT(bonuses, 10000);
    EXPECT_GT(shared, 10) << "host boards listing two steps that change the same squares";
}

// The history term divides by the table's total through a reciprocal: the same quotients as
// plain division, at the ends of the range and in between.
TEST(Reciprocal, DividesExactly) {
    const uint32_t divisors[] = {2, 3, 7, 101, 1000, 65535, 65536, 65537, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                 0xFFFFFFFFu};
    std::mt19937 rng(7);
    const auto draw = [&] { return static_cast<uint32_t>(rng()); };
    for (const uint32_t d : divisors) {
        const board::Reciprocal r = board::reciprocal(d);
        const uint32_t edges[] = {0, 1, d - 1, d, d + 1, 2 * d - 1, 0xFFFFFFFEu, 0xFFFFFFFFu};
        for (const uint32_t n : edges)
            ASSERT_EQ(board::divide(n, r), n / d) << n << " / " << d;
        for (int i = 0; i < 10000; i++) {
            const uint32_t n = draw();
            ASSERT_EQ(board::divide(n, r), n / d) << n << " / " << d;
        }
    }
    for (int i = 0; i < 200000; i++) {
        const uint32_t d = std::max<uint32_t>(2, draw() >> (draw() % 32));
        const uint32_t n = draw();
        ASSERT_EQ(board::divide(n, board::reciprocal(d)), n / d) << n << " / " << d;
    }
}

// With a history table that counts, every step's value differs from its value without one by
// the plain quotient of its wrapped product and the total.
TEST(GenerateMoves, HistoryTermIsThePlainQuotient) {
    static HistoryScores history{};
    std::mt19937 rng(41);
    const auto draw = [&] { return static_cast<uint32_t>(rng()); };
    int scored = 0;
    for (int trial = 0; trial < 3000; trial++) {
        Position p = reference::randomposition(rng, 1 + trial % 12);
        if (cancapture(p))
            continue;
        history.total = 101 + draw() % (trial % 2 == 0 ? 5000u : 0xFFFFFF00u);
        for (auto &row : history.scores)
            for (uint32_t &score : row)
                score = trial % 3 == 0 ? draw() : draw() % 1000;
        MoveList list, plain;
        int32_t values[MAXMOVES] = {}, plain_values[MAXMOVES] = {};
        const int n = generatemoves(history, p, list, values, NO_BONUS_INDEX, 0);
        ASSERT_EQ(generatemoves(NO_HISTORY, p, plain, plain_values, NO_BONUS_INDEX, 0), n);
        if (n < 2)
            continue;
        const uint32_t mine = p.side == BLACK ? p.bm | p.bk : p.wm | p.wk;
        for (int i = 0; i < n; i++) {
            const Move &m = list.moves[i];
            const uint32_t own = p.side == BLACK ? m.bm | m.bk : m.wm | m.wk;
            const uint32_t raw = history.scores[lowestbit(own & mine)][lowestbit(own & ~mine)] * 300u;
            ASSERT_EQ(values[i] - plain_values[i], static_cast<int32_t>(raw / history.total))
                << "trial " << trial << " move " << i;
        }
        scored += n;
    }
    EXPECT_GT(scored, 5000);
}

struct GuardedList {
    MoveList list;
    Move guard;
};
constexpr Move GUARD{0xDEADBEEF, 1, 2, 3};

// Twelve kings can have 42 steps, more than a 28-entry list holds; boards from a host that put
// a man and a king on every odd-row square would have 70, and stop at the bound.
TEST(GenerateMoves, MostMovesFitAndHostBoardsStopAtTheBound) {
    static HistoryScores history{};
    const struct {
        const char *name;
        Position position;
        int expected;
    } cases[] = {
        {"twelve kings", {0, 0x1c387070, 0, 0, BLACK}, 42},
        {"twelve white kings", {0, 0, 0, reverse32(0x1c387070), WHITE}, 42},
        {"man and king on every odd-row square", {0xF0F0F0F0, 0xF0F0F0F0, 0, 0, BLACK}, MOVELIST_BOUND},
        {"the same for white", {0, 0, 0x0F0F0F0F, 0x0F0F0F0F, WHITE}, MOVELIST_BOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedList g;
        g.guard = GUARD;
        int32_t values[MAXMOVES] = {};
        Position p = c.position;
        EXPECT_EQ(generatemoves(history, p, g.list, values, NO_RECOMMENDED_MOVE, 0), c.expected);
        EXPECT_TRUE(g.guard == GUARD);
        GuardedList legal;
        legal.guard = GUARD;
        EXPECT_EQ(legalmoves(c.position, legal.list), c.expected);
        EXPECT_TRUE(legal.guard == GUARD);
    }
}

TEST(HistoryScores, CreditByOriginAndDestination) {
    // Black man 9 -> 13 (bits): origin 9, destination 13.
    const Move step = {(1u << 9) | (1u << 13), 0, 0, 0};
    HistoryScores history = {};
    credithistory(history, {1u << 9, 0, 1u << 30, 0, BLACK}, 12, step);
    EXPECT_EQ(history.scores[9][13], 12u);
    EXPECT_EQ(history.total, 12u);
    // White man 5 -> 1 crowning: white-men mask bit 5, white-kings mask bit 1.
    const Move crown = {0, 0, 1u << 5, 1u << 1};
    credithistory(history, {0, 0, 1u << 5, 0, WHITE}, 8, crown);
    EXPECT_EQ(history.scores[5][1], 8u);
    EXPECT_EQ(history.total, 20u);
    // Black moves are looked up in Black's masks only, even when White's pieces change.
    const Move capture = {(1u << 9) | (1u << 18), 0, 1u << 13, 0};
    credithistory(history, {1u << 9, 0, 1u << 13, 0, BLACK}, 4, capture);
    EXPECT_EQ(history.scores[9][18], 4u);
    // A move with no change for the mover (a king's capture ring back to its square) only
    // adds to the total.
    credithistory(history, {0, 1u << 9, 1u << 13, 0, BLACK}, 4, {0, 0, 1u << 13, 0});
    EXPECT_EQ(history.total, 28u);
}

} // namespace
} // namespace quor
