/*
 * Checks capture detection and the exchange and threat move lists, first on positions worked out
 * by hand and then against a second, slower implementation written on board coordinates. That
 * reference walks the mover's pieces, views the board around each one through a Frame, asks a
 * pattern test whether the step fits and collects the resulting moves. The random test compares
 * both lists entry by entry, so the reference has to reproduce the generators' order as well as
 * their content. The exchange patterns count their matches in a shared array, which that test
 * clears first and reads last.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "movetexts.h"
#include "reference.h"

namespace quor {
namespace {

using namespace reference;

// Repeating a number is harmless because the bits are ORed together.
uint32_t squares(std::initializer_list<int> numbers) {
    uint32_t m = 0;
    for (int n : numbers)
        m |= 1u << squarebit(n);
    return m;
}

// n is the count a generator returned; entries of the list from n on are not read.
std::vector<std::string> texts(const MoveList &list, int n, const Position &p) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(plaintext(list.moves[i], p));
    return out;
}

TEST(CanCapture, Examples) {
    const Position start{0x00000FFF, 0, 0xFFF00000, 0, BLACK};
    EXPECT_EQ(cancapture(start), 0);
    EXPECT_EQ(cancapture(Position{start.bm, 0, start.wm, 0, WHITE}), 0);
    // The same two men give 1 with black to move and 0 with white to move, so the answer belongs
    // to the side to move.
    EXPECT_EQ(cancapture(Position{1u << 8, 0, 1u << 12, 0, BLACK}), 1);
    EXPECT_EQ(cancapture(Position{1u << 8, 0, 1u << 12, 0, WHITE}), 0);
    // Kings capture backwards, men do not.
    EXPECT_EQ(cancapture(Position{1u << 12, 0, 0, 1u << 8, WHITE}), 1);
    EXPECT_EQ(cancapture(Position{1u << 12, 0, 1u << 8, 0, WHITE}), 0);
    EXPECT_EQ(cancapture(Position{0, 1u << 13, 1u << 9, 0, BLACK}), 1);
    EXPECT_EQ(cancapture(Position{1u << 13, 0, 1u << 9, 0, BLACK}), 0);
}

TEST(TacticalLists, Examples) {
    // Two rows share this position. As it stands, 3-7 offers a man: 10 takes it and lands on 3,
    // then 1 jumps 6 and 14, ending on 17. Turned round for white, the list must be empty.
    const Position white_exception{squares({3, 1}), 0, squares({10, 6, 14}), 0, BLACK};
    const struct {
        const char *name;
        Position position;
        std::vector<std::string> exchanges, threats;
    } cases[] = {
        {"pattern 1", {squares({8, 6}), 0, squares({10, 15, 18}), 0, BLACK}, {"8-11"}, {}},
        {"pattern 2", {squares({11, 7}), squares({2}), squares({18, 19}), 0, BLACK}, {"11-15"}, {}},
        {"pattern 3", {squares({10, 6}), squares({1}), squares({17, 19}), 0, BLACK}, {"10-14"}, {}},
        {"pattern 1 from the edge, far", {squares({4, 2}), 0, squares({7, 11, 15}), 0, BLACK}, {"4-8"}, {}},
        {"pattern 1 from the edge, near", {squares({4, 2}), 0, squares({7, 11, 16}), 0, BLACK}, {}, {}},
        {"pattern 1 from black's back row", white_exception, {"3-7"}, {}},
        {"white does not from its back row", mirror(white_exception), {}, {}},
        {"man threat", {squares({11, 10, 12}), 0, squares({19}), 0, BLACK}, {}, {"11-15", "11-16"}},
        {"man threat, man can step aside", {squares({11, 10}), 0, squares({19}), 0, BLACK}, {}, {}},
        {"king fork", {0, squares({26}), squares({17, 18}), 0, BLACK}, {}, {"26-22"}},
        {"white king fork", mirror({0, squares({26}), squares({17, 18}), 0, BLACK}), {}, {"7-11"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoveList list;
        // The generator fills list while the arguments are evaluated, and texts takes list by
        // reference, so the moves are there when its body runs, whatever the argument order.
        EXPECT_EQ(texts(list, exchangemoves(c.position, list), c.position), c.exchanges);
        EXPECT_EQ(texts(list, threatmoves(c.position, list), c.position), c.threats);
    }
}

// The patterns again, square by square on coordinates.
struct Frame {
    // A reference, so a Frame must not outlive the position it looks at.
    const Position &p;
    // x and y locate the moving piece; sx and sy are 1 or -1 and flip the axes, so one set of
    // offsets serves both colours and both directions.
    int x, y, sx, sy;
    bool black;
    // Offsets are relative to the mover, with positive b being forward. For a white man at x 3, y
    // 5 with sx and sy both -1, at(1, 1) reads x 2, y 4.
    Piece at(int a, int b) const { return pieceat(p, x + sx * a, y + sy * b); }
    // False off the board too, so empty() also proves that a square exists, while !empty() holds
    // for a square beyond the edge.
    bool empty(int a, int b) const { return at(a, b) == NONE; }
    bool occupied(int a, int b) const { return at(a, b) != NONE && at(a, b) != OFF_BOARD; }
    bool opp(int a, int b) const { return black ? iswhite(at(a, b)) : isblack(at(a, b)); }
    bool own(int a, int b) const { return black ? isblack(at(a, b)) : iswhite(at(a, b)); }
    bool oppman(int a, int b) const { return at(a, b) == (black ? WHITE_MAN : BLACK_MAN); }
};

// How often each exchange pattern matched, so the random test can show it met them all.
int pattern_hits[3];

bool exchangefits(const Frame &f) {
    if (!f.empty(1, 1))
        return false;
    // On an edge column the variant that jumps on to (0, 4) does not count: 4-8 is listed with
    // white on 15 but not with white on 16.
    const bool edge = f.x == 0 || f.x == 7;
    // Pattern 1 is not symmetric between the colours: a white man on row 7 is left out when sx is
    // -1.
    const bool p1_allowed = f.black || f.sx > 0 || f.y != 7;
    const bool p1 = p1_allowed && f.oppman(2, 2) && f.oppman(3, 1) && f.own(4, 0) &&
                    ((f.oppman(3, 3) && f.empty(4, 4)) || (!edge && f.oppman(1, 3) && f.empty(0, 4)));
    // The opponent jumps from (2, 2) onto the square just left, and the man on (1, -1) takes it
    // there, landing on (-1, 1). A filled or missing (2, -2) keeps the opponent from jumping that
    // man too.
    const bool recapture = f.own(1, -1) && !f.empty(2, -2) && f.empty(-1, 1);
    const bool p2 = f.oppman(2, 2) && recapture && f.oppman(0, 2) && f.empty(1, 3);
    // The last term rules out a second way to capture: a piece on (0, 2) jumping the moved man to
    // an empty (2, 0).
    const bool p3 =
        f.opp(2, 2) && recapture && f.opp(-2, 2) && f.empty(-3, 3) && !(f.empty(2, 0) && f.opp(0, 2));
    // All three are worked out before returning, so a move that fits two patterns counts for both.
    pattern_hits[0] += p1;
    pattern_hits[1] += p2;
    pattern_hits[2] += p3;
    return p1 || p2 || p3;
}

bool manthreatfits(const Frame &f) {
    // The moved man attacks (0, 2) and would land on (-1, 3). The other terms see that it cannot
    // be jumped, that the target's step to (-1, 1) is blocked or can be punished from (-2, 0), and
    // that no enemy can drop back into the landing square.
    return f.empty(1, 1) && f.oppman(0, 2) && f.empty(-1, 3) &&
           (f.at(2, 0) == OFF_BOARD || (f.occupied(2, 0) && !f.opp(2, 2))) &&
           (f.occupied(-1, 1) || f.own(-2, 0)) && !f.opp(-2, 4) && !f.opp(0, 4);
}

bool kingforkfits(const Frame &f) {
    // From (1, -1) the king attacks both men, with a free square behind each. In the example 26-22
    // attacks 18, landing on 15, and 17, landing on 13.
    return f.empty(1, -1) && f.oppman(0, -2) && f.oppman(2, -2) && f.empty(-1, -3) && f.empty(3, -3);
}

// The target is on the board because each pattern requires it to be empty. Crowning needs no case:
// the man patterns want a piece two rows ahead, so the step ends short of the last row.
Move stepto(const Position &p, int x, int y, int dx, int dy, bool king) {
    const bool black = p.side == BLACK;
    const uint32_t both = maskat(x, y) | maskat(x + dx, y + dy);
    if (black)
        return king ? Move{0, both, 0, 0} : Move{both, 0, 0, 0};
    return king ? Move{0, 0, 0, both} : Move{0, 0, both, 0};
}

std::vector<Move> referencelist(const Position &p, bool exchange) {
    const bool black = p.side == BLACK;
    const int sy = black ? 1 : -1;
    std::vector<Move> out;
    auto scan = [&](bool king, int sx, bool (*fits)(const Frame &)) {
        for (int b = 0; b < 32; b++) {
            const int x = columnof(b), y = rowof(b);
            const Piece want = black ? (king ? BLACK_KING : BLACK_MAN) : (king ? WHITE_KING : WHITE_MAN);
            if (pieceat(p, x, y) != want || !fits(Frame{p, x, y, sx, sy, black}))
                continue;
            // Kings step against the men's direction, matching the negative b offsets in
            // kingforkfits.
            out.push_back(king ? stepto(p, x, y, sx, -sy, true) : stepto(p, x, y, sx, sy, false));
        }
    };
    if (exchange) {
        scan(false, 1, exchangefits);
        scan(false, -1, exchangefits);
    } else {
        scan(false, 1, manthreatfits);
        scan(false, -1, manthreatfits);
        // Kings are scanned with sx -1 first, the reverse of the men; swapping these calls would
        // break the entry by entry comparison.
        scan(true, -1, kingforkfits);
        scan(true, 1, kingforkfits);
    }
    return out;
}

TEST(TacticalLists, AgreeWithReferenceOnRandomPositions) {
    std::mt19937 rng(8);
    int exchanges = 0, threats = 0;
    pattern_hits[0] = pattern_hits[1] = pattern_hits[2] = 0;
    for (int trial = 0; trial < 150000; trial++) {
        // Mostly men, as in the middle games where these patterns matter.
        Position p = randomposition(rng, 3 + trial % 10);
        if (trial % 4 != 0)
            p.bk = p.wk = 0;
        for (const bool exchange : {true, false}) {
            MoveList list;
            const int n = exchange ? exchangemoves(p, list) : threatmoves(p, list);
            const std::vector<Move> expected = referencelist(p, exchange);
            // Must stop the test on a mismatch, since the loop below indexes expected up to n.
            ASSERT_EQ(n, static_cast<int>(expected.size()))
                << "trial " << trial << (exchange ? " exchange" : " threat");
            for (int i = 0; i < n; i++)
                ASSERT_TRUE(list.moves[i] == expected[i]) << "trial " << trial << " entry " << i;
            (exchange ? exchanges : threats) += n;
        }
    }
    // Enough hits that every pattern has been matched many times.
    for (int hits : pattern_hits)
        EXPECT_GT(hits, 40);
    EXPECT_GT(exchanges, 200);
    EXPECT_GT(threats, 1000);
}

// Threats have no colour exception: the half-turn maps the lists onto each other.
TEST(TacticalLists, ThreatsMirror) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 20000; trial++) {
        const Position p = randomposition(rng, 2 + trial % 9);
        MoveList a, b;
        const int na = threatmoves(p, a);
        const int nb = threatmoves(mirror(p), b);
        ASSERT_EQ(na, nb) << "trial " << trial;
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> sa, sb;
        for (int i = 0; i < na; i++) {
            // Only the first list is turned, which puts both on the same board. The half-turn also
            // reverses the scan order, hence the sorting before the comparison.
            sa.push_back(key(mirror(a.moves[i])));
            sb.push_back(key(b.moves[i]));
        }
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        ASSERT_EQ(sa, sb) << "trial " << trial;
    }
}

// Boards from a host may overlap; the lists still stop at their bound.
TEST(TacticalLists, HostBoardsStopAtTheBound) {
    struct Guarded {
        MoveList list;
        // Placed behind the list, so a write past the list's end would change it.
        Move guard;
    };
    const Position full{0xFFFFFFFF, 0xFFFFFFFF, 0x0F0F0F0F, 0x0F0F0F0F, BLACK};
    const Position sparse{0x0F0F0F0F, 0x0F0F0F0F, 0x00F000F0, 0, BLACK};
    for (const Position &p : {full, sparse, mirror(full), mirror(sparse)}) {
        Guarded g;
        g.guard = {5, 6, 7, 8};
        EXPECT_LE(exchangemoves(p, g.list), MOVELIST_BOUND);
        EXPECT_LE(threatmoves(p, g.list), MOVELIST_BOUND);
        EXPECT_TRUE(g.guard == (Move{5, 6, 7, 8}));
    }
}

} // namespace
} // namespace quor
