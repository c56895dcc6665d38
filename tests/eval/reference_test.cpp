// A second, deliberately plain evaluation: every rule written out square by square for both
// colours, with the geometry taken from row and column numbers instead of the shifts and the
// half-turned side views the engine uses. The two are compared term by term over many
// positions, so a slip in a mask, a mirrored square or a shift shows up as a difference.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "eval/evaltables.h"
#include "eval/sideview.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

// Reads the same eval_weights array as the engine, so a comparison with the engine cannot show a
// changed weight; the digest in ValuesAsRecorded is what reacts to that.
int wt(int i) {
    return eval_tables.eval_weights[i];
}

// Pieces stand where column and row add up to an even number, four squares to a row. Square 4 is
// column 1, row 1: 4 * 1 + 1 / 2 = 4. Column 0, row 1 has an odd sum and gives -1, as does a place
// off the board.
int bitat(int x, int y) {
    if (x < 0 || x > 7 || y < 0 || y > 7 || (x + y) % 2 != 0)
        return -1;
    return 4 * y + x / 2;
}
// The inverse of bitat: odd rows start at column 1 and even rows at column 0. Square 13 is in row
// 3, so its column is 2 * 1 + 1 = 3; square 17 is in row 4, so its column is 2.
int xof(int s) {
    return 2 * (s % 4) + (s / 4) % 2;
}
int yof(int s) {
    return s / 4;
}
// The square one diagonal step away, or -1 off the board.
int step(int s, int dx, int dy) {
    // A square of -1 is passed through, so steps can be nested without a test in between.
    return s < 0 ? -1 : bitat(xof(s) + dx, yof(s) + dy);
}
// Answers false for the -1 that step returns. Callers rely on this to test squares past the edge
// without checking first, and it keeps a negative shift from happening.
bool on(uint32_t set, int s) {
    return s >= 0 && ((set >> s) & 1u) != 0;
}
bool allon(uint32_t set, std::initializer_list<int> list) {
    for (int s : list)
        if (!on(set, s))
            return false;
    return true;
}
bool noneon(uint32_t set, std::initializer_list<int> list) {
    for (int s : list)
        if (on(set, s))
            return false;
    return true;
}
// Squares of -1 count as not set. The rules use this for "at least", "exactly" and "fewer than"
// conditions, where allon and noneon are too strict.
int counton(uint32_t set, std::initializer_list<int> list) {
    int n = 0;
    for (int s : list)
        n += on(set, s) ? 1 : 0;
    return n;
}
bool rim(int s) {
    return yof(s) == 0 || yof(s) == 7 || xof(s) == 0 || xof(s) == 7;
}

// Each entry is {column step, row step}. The first two go up the rows, the way black men move, and
// the last two go down, the way white men move.
constexpr int DIRS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// The union of the diagonal neighbours, without the starting squares unless they neighbour one
// another. From {13} it gives {9, 10, 17, 18}, from the corner {0} just {4}.
uint32_t neighbourset(uint32_t set) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s++)
        if (on(set, s))
            for (const auto &d : DIRS)
                if (step(s, d[0], d[1]) >= 0)
                    out |= 1u << step(s, d[0], d[1]);
    return out;
}

// Kings that no pattern has caught yet. refselftrap fills it, refking takes more kings out, and
// refkingman and the final comparison read what is left. The field order matters because
// refselftrap fills it by position.
struct Free {
    int bc, wc;
    uint32_t bk, wk;
    // Does nothing when the king is already gone or was not there, so overlapping patterns lower
    // the count once per king, and a caller may name several squares without knowing which one is
    // occupied.
    void catchwhite(int s) {
        if (on(wk, s)) {
            wk &= ~(1u << s);
            wc--;
        }
    }
    void catchblack(int s) {
        if (on(bk, s)) {
            bk &= ~(1u << s);
            bc--;
        }
    }
};

// The terms are kept from Black's point of view, except selftrap, which is already turned to the
// side to move, as positional is.
struct Reference {
    EvalTerms terms;
    int positional;
    Free free;
    int halve;
};

// Sets first, then counts: e holds the empty squares, bp and wp men and kings together, N counts
// the pieces and Nm the men. reference() fills it by position, so a new field has to go in at the
// same place in both.
struct Board {
    uint32_t bm, bk, wm, wk, e, bp, wp;
    int side;
    int Bm, Bk, Wm, Wk, N, Nm;
};

// Prices kings shut in by their own men, and takes them out of the free set so that refking gives
// them no mobility. The squares of the black half are those of the white half subtracted from 31,
// for example 2 with 5, 6, 10 becomes 29 with 26, 25, 21.
int refselftrap(const Board &b, Free &f) {
    // Filled before the early return, because the later rules need the free kings even when
    // nothing is caught. The two masks are squares 0 to 4 and 7 for White, and 24 and 27 to 31 for
    // Black, the squares where these patterns catch a king.
    f = {b.Bk, b.Wk, b.bk, b.wk};
    if ((b.wk & 0x9Fu) == 0 && (b.bk & 0xF9000000u) == 0)
        return 0;
    int v = 0;
    // White kings caught.
    if (on(b.wk, 2) && allon(b.wm, {5, 6, 10}) && allon(b.bm, {1, 3})) {
        v += 460;
        f.catchwhite(2);
    }
    if (on(b.wk, 1) && allon(b.wm, {4, 5, 9}) && allon(b.bm, {0, 2})) {
        v += 460;
        f.catchwhite(1);
    }
    // The dearer pattern is tried first and the two exclude each other: with white men on 4, 8 and
    // 9 the king on 0 costs 400, not 600.
    if (on(b.wk, 0) && on(b.bm, 1)) {
        if (allon(b.wm, {4, 8})) {
            v += 400;
            f.catchwhite(0);
        } else if (on(b.wm, 9)) {
            v += 200;
            f.catchwhite(0);
        }
    }
    if (on(b.wk, 4) && on(b.bm, 1) && on(b.wm, 9)) {
        v += 200;
        f.catchwhite(4);
    }
    // Uses wp, so 6, 7 and 11 may hold men or kings. Both catches are attempted: with kings on 3
    // and 7 the count falls by two, with a man on 7 by one, while the value stays 600.
    if (on(b.bm, 2) && allon(b.wp, {3, 6, 7, 11})) {
        v += 600;
        f.catchwhite(3);
        f.catchwhite(7);
    } else if (on(b.bm, 2) && on(b.wk, 3) && on(b.wm, 7)) {
        // Tried in order of value: a black king on 10 makes it 200; failing that, an empty 11 and
        // no white man on 15 make it 60; otherwise the king on 3 stays free.
        if (on(b.bk, 10)) {
            v += 200;
            f.catchwhite(3);
        } else if (on(b.e, 11) && !on(b.wm, 15)) {
            v += 60;
            f.catchwhite(3);
        }
    }
    // Black kings caught.
    if (on(b.bk, 29) && allon(b.bm, {21, 25, 26}) && allon(b.wm, {28, 30})) {
        v -= 460;
        f.catchblack(29);
    }
    if (on(b.bk, 30) && allon(b.bm, {22, 26, 27}) && allon(b.wm, {29, 31})) {
        v -= 460;
        f.catchblack(30);
    }
    if (on(b.bk, 31) && on(b.wm, 30)) {
        if (allon(b.bm, {23, 27})) {
            v -= 400;
            f.catchblack(31);
        } else if (on(b.bm, 22)) {
            v -= 200;
            f.catchblack(31);
        }
    }
    if (on(b.bk, 27) && on(b.wm, 30) && on(b.bm, 22)) {
        v -= 200;
        f.catchblack(27);
    }
    if (on(b.wm, 29) && allon(b.bp, {20, 24, 25, 28})) {
        v -= 600;
        f.catchblack(24);
        f.catchblack(28);
    } else if (on(b.wm, 29) && on(b.bk, 28) && on(b.bm, 24)) {
        if (on(b.wk, 21)) {
            v -= 200;
            f.catchblack(28);
        } else if (on(b.e, 20) && !on(b.bm, 16)) {
            v -= 60;
            f.catchblack(28);
        }
    }
    // Unlike the other terms, this one is turned to the side to move here, so referencesums must
    // add it without a sign.
    return b.side == WHITE ? -v : v;
}

// Anchored men: those on the rim and those reached in at most four steps forwards.
uint32_t anchored(uint32_t men, int forward) {
    // The rim men are the starting set; a man joins when one of the two squares behind it holds an
    // anchored man. With black men on 8, 12 and 17, 8 is on the rim, 12 joins in the first pass
    // and 17 in the second.
    uint32_t a = men & EDGE;
    for (int i = 0; i < 4; i++) {
        // New men are collected apart from the set being read. Adding them to a directly would let
        // support travel several steps in one pass for one colour, because squares are scanned
        // upwards, and the four-step limit would no longer hold.
        uint32_t next = a;
        for (int s = 0; s < 32; s++)
            if (on(men, s) && (on(a, step(s, 1, -forward)) || on(a, step(s, -1, -forward))))
                next |= 1u << s;
        a = next;
    }
    return a;
}

int columncount(uint32_t men, int x) {
    int n = 0;
    for (int s = 0; s < 32; s++)
        n += on(men, s) && xof(s) == x ? 1 : 0;
    return n;
}

// Carries results between the rules. refrunaway adds the formation men to looseb and loosew, sets
// fb and fw, and counts black runaways in n and white ones in c; refking and refcompensation read
// those counts. d is the running total from Black's side.
struct MenState {
    uint32_t looseb, loosew, anchb, anchw;
    int n, c;
    bool fb, fw;
    int runaway, d;
};

// The Men term from Black's side. It reads the loose sets as they are before refrunaway adds to
// them, so it has to run first.
int refmen(const Board &b, MenState &st) {
    const int *lt = eval_tables.loose_men_table;
    int men = 0;
    men -= lt[popcount(st.looseb)] * ((b.wk & 0xFFFFFF60u) ? 2 : 1);
    // A table entry counts twice when the other side has a king outside its corner squares. The
    // mask leaves out 24 and 27 to 31, so a black king on 20 doubles this entry and one on 28 does
    // not. All kings count here, free or not.
    men += lt[popcount(st.loosew)] * ((b.bk & 0x06FFFFFFu) ? 2 : 1);
    int pb = 0, pw = 0;
    // Looking upwards from each man finds a diagonal pair once, from its lower man: loose men on 9
    // and 13 give 1, and a third on 18 makes it 2.
    for (int s = 0; s < 32; s++) {
        if (on(st.looseb, s))
            pb += on(st.looseb, step(s, 1, 1)) + on(st.looseb, step(s, -1, 1));
        if (on(st.loosew, s))
            pw += on(st.loosew, step(s, 1, 1)) + on(st.loosew, step(s, -1, 1));
    }
    // The pair difference counts in every position with men. The extra weight for one side's pairs
    // is added only when the other side has a king.
    men += wt(59) * (pw - pb);
    if (b.Bk > 0)
        men += wt(60) * pw;
    if (b.Wk > 0)
        men -= wt(60) * pb;
    // Counts loose men with an enemy man diagonally in front, once per man even when both squares
    // ahead are taken. White's loose men add and Black's subtract.
    int contact = 0;
    for (int s = 0; s < 32; s++) {
        if (on(st.loosew, s) && (on(b.bm, step(s, 1, -1)) || on(b.bm, step(s, -1, -1))))
            contact++;
        if (on(st.looseb, s) && (on(b.wm, step(s, 1, 1)) || on(b.wm, step(s, -1, 1))))
            contact--;
    }
    men += wt(69) * contact;
    // Rows advanced, summed over the men and weighted later by the number of men. Black men on 8,
    // 12 and 17 give 2 + 3 + 4 = 9; a white man on its home row gives 0.
    int tempo = 0;
    for (int k = 1; k <= 6; k++)
        tempo += k * popcount(b.bm & row_mask(k)) - k * popcount(b.wm & row_mask(7 - k));
    // Wing balance and edge files are compared only when both sides have the same number of men.
    if (b.Bm == b.Wm) {
        const auto bal = [](uint32_t m) {
            return 3 * (columncount(m, 7) - columncount(m, 0)) + 2 * (columncount(m, 6) - columncount(m, 1)) +
                   (columncount(m, 5) - columncount(m, 2));
        };
        // The absolute value makes a tilt to either wing count alike. The division comes last and
        // truncates towards zero, so -18 / 4 is -4 just as 18 / 4 is 4; rounding down would make a
        // position and its mirror differ by more than the sign.
        men += wt(39) * (std::abs(bal(b.wm)) - std::abs(bal(b.bm))) / 4;
        const auto outer = [](uint32_t m) {
            return columncount(m, 0) + columncount(m, 1) + columncount(m, 6) + columncount(m, 7) -
                   columncount(m, 2) - columncount(m, 3) - columncount(m, 4) - columncount(m, 5);
        };
        // The weight slides with the number of pieces: at 24 the first factor is 16 and the second
        // 0, at 8 the other way round. Below 8 pieces the first factor turns negative, so the line
        // is continued rather than clamped.
        const int eo = outer(b.wm) - outer(b.bm);
        men += eo * ((b.N - 8) * wt(40) + (24 - b.N) * wt(41)) / 64;
    }
    if (on(b.wm, 8) && on(b.bm, 1))
        men += wt(47);
    // Two separate bonuses that can add up: one needs more than ten pieces on the board, the other
    // support from 11 or 15 with square 10 empty.
    if (on(b.wm, 7) && on(b.bm, 3)) {
        if (b.N > 10)
            men += wt(13);
        if ((on(b.wm, 11) || on(b.wm, 15)) && on(b.e, 10))
            men += wt(14);
    }
    if (on(b.bm, 24) && on(b.wm, 28)) {
        if (b.N > 10)
            men -= wt(13);
        if ((on(b.bm, 16) || on(b.bm, 20)) && on(b.e, 21))
            men -= wt(14);
    }
    if (on(b.bm, 23) && on(b.wm, 30))
        men -= wt(47);
    // Open runs through the centre four, each diagonal given lower square first.
    const int runs[4][2][2] = {
        {{9, 18}, {10, 17}}, {{10, 19}, {11, 18}}, {{12, 21}, {13, 20}}, {{13, 22}, {14, 21}}};
    const int centre[4] = {13, 14, 17, 18};
    int open = 0;
    for (int i = 0; i < 4; i++) {
        if (!on(b.e, centre[i]))
            continue;
        // One open run per colour and centre square is enough. For square 13, black men on 9 and
        // 10 with 18 and 17 empty give 1 for that square, not 2.
        bool black = false, white = false;
        for (const auto &r : runs[i]) {
            black |= on(b.bm, r[0]) && on(b.e, r[1]);
            white |= on(b.wm, r[1]) && on(b.e, r[0]);
        }
        open += (black ? 1 : 0) - (white ? 1 : 0);
    }
    // The anchored centre men are counted by colour, and the tempo sum is scaled by the table
    // entry for the number of men, which is at least one because reference() skips this function
    // otherwise.
    men += wt(15) * (counton(st.anchb, {13, 14, 17, 18}) - counton(st.anchw, {13, 14, 17, 18})) +
           wt(16) * open + eval_tables.men_count_table[b.Nm] * tempo;
    // The second weight needs 25, 28 and 29 free of white men only; a king there does not spoil
    // it.
    if (on(b.bm, 17) && on(b.wm, 24)) {
        men += wt(17);
        if (noneon(b.wm, {25, 28, 29}))
            men += wt(18);
    }
    if (on(b.wm, 14) && on(b.bm, 7)) {
        men -= wt(17);
        if (noneon(b.bm, {6, 3, 2}))
            men -= wt(18);
    }
    return men;
}

int refcramp(const Board &b) {
    // The weight runs from wt(43) at 24 pieces to wt(44) at 8, with the division after the sum so
    // that rounding happens once. At 16 pieces it is the mean of the two, and below 8 the line
    // goes on past wt(44).
    const int ph = ((24 - b.N) * wt(44) + (b.N - 8) * wt(43)) / 16;
    int v = 0;
    // Square 20 decides: a white man gives one weight, an empty square the other with the opposite
    // sign. A black piece or a white king on 20 gives neither.
    if (on(b.bm, 16)) {
        if (on(b.wm, 20))
            v += wt(45);
        if (on(b.e, 20))
            v -= wt(12);
    }
    // The minus needs both 19 and 23 empty. With 19 empty and 23 taken the man on 15 scores
    // nothing.
    if (on(b.bm, 15)) {
        if (on(b.wm, 19))
            v += ph;
        if (allon(b.e, {19, 23}))
            v -= wt(11);
    }
    if (on(b.bm, 8) && on(b.wm, 12))
        v += wt(42);
    // From here on the same three rules for White, each square s replaced by 31 - s: 16 and 20
    // become 15 and 11, 15 with 19 and 23 becomes 16 with 12 and 8.
    if (on(b.wm, 15)) {
        if (on(b.bm, 11))
            v -= wt(45);
        if (on(b.e, 11))
            v += wt(12);
    }
    if (on(b.wm, 16)) {
        if (on(b.bm, 12))
            v -= ph;
        if (allon(b.e, {8, 12}))
            v += wt(11);
    }
    if (on(b.wm, 23) && on(b.bm, 19))
        v -= wt(42);
    return v;
}

// Men of one side tied down by fewer or equally placed enemy men. Each rule stands in a pair,
// Black's first with a minus and White's second with a plus on the squares 31 - s, so a change to
// one has to be carried to the other.
int refhold(const Board &b) {
    int v = 0;
    // The second weight joins in when the holding side has a king. This rule needs 20 empty and
    // the one on 17 and 20 needs it taken, so the two cannot both fire.
    if (allon(b.bm, {17, 21}) && allon(b.wm, {24, 29}) && allon(b.e, {20, 25, 28}))
        v -= wt(49) + (b.Wk > 0 ? wt(50) : 0);
    if (allon(b.wm, {10, 14}) && allon(b.bm, {2, 7}) && allon(b.e, {3, 6, 11}))
        v += wt(49) + (b.Bk > 0 ? wt(50) : 0);
    if (allon(b.bm, {0, 8, 16}))
        v -= wt(46);
    if (allon(b.wm, {15, 23, 31}))
        v += wt(46);
    if (allon(b.bm, {3, 7, 15}))
        v -= wt(48);
    if (allon(b.wm, {16, 24, 28}))
        v += wt(48);
    if (allon(b.bm, {9, 12, 13, 17}) && allon(b.wm, {16, 20, 24}) && allon(b.e, {25, 28}))
        v -= wt(51);
    if (allon(b.wm, {14, 18, 19, 22}) && allon(b.bm, {7, 11, 15}) && allon(b.e, {3, 6}))
        v += wt(51);
    if (allon(b.bm, {6, 10, 11, 14}) && allon(b.wm, {15, 19, 23}) && allon(b.e, {22, 27, 31}))
        v -= wt(52);
    if (allon(b.wm, {17, 20, 21, 25}) && allon(b.bm, {8, 12, 16}) && allon(b.e, {0, 4, 9}))
        v += wt(52);
    if (allon(b.bm, {17, 20}) && allon(b.wm, {24, 29}))
        v -= wt(53);
    if (allon(b.wm, {11, 14}) && allon(b.bm, {2, 7}))
        v += wt(53);
    // Shares its men with the rule on 22, 27 and 31 being empty. With none of the three taken both
    // weights count; with a white man on one of them only this one does; with two, neither.
    if (allon(b.bm, {6, 10, 11, 14}) && allon(b.wm, {15, 19, 23}) && counton(b.wm, {22, 27, 31}) < 2)
        v -= wt(54);
    if (allon(b.wm, {17, 20, 21, 25}) && allon(b.bm, {8, 12, 16}) && counton(b.bm, {0, 4, 9}) < 2)
        v += wt(54);
    // Needs at least three of the six squares. It does not exclude the next rule for Black: men on
    // 8, 16 and 20 meet both, while men on 16, 20 and 24 meet this one alone, since the other
    // wants exactly two of those three.
    if (allon(b.wm, {28, 29}) && counton(b.bm, {8, 12, 16, 17, 20, 24}) > 2)
        v -= wt(55);
    if (allon(b.bm, {2, 3}) && counton(b.wm, {7, 11, 14, 15, 19, 23}) > 2)
        v += wt(55);
    if (allon(b.wm, {28, 29}) && counton(b.bm, {16, 20, 24}) == 2)
        v -= wt(56);
    if (allon(b.bm, {2, 3}) && counton(b.wm, {7, 11, 15}) == 2)
        v += wt(56);
    if (allon(b.bm, {14, 15, 19}) && allon(b.wm, {23, 26}))
        v -= wt(57);
    if (allon(b.wm, {12, 16, 17}) && allon(b.bm, {5, 8}))
        v += wt(57);
    return v;
}

int refrunaway(const Board &b, MenState &st) {
    const int m = eval_tables.men_count_table[b.Nm];
    // The row number multiplies the table entry, so a negative entry raises the values and raises
    // the farther advanced rows more. An entry of -4 adds 24 in row 6, 20 in row 5 and 16 in row
    // 4.
    const int r6 = wt(19) - 6 * m, r5 = wt(20) - 5 * m, r4 = wt(21) - 4 * m;
    const uint32_t e = b.e;
    int v = 0;
    // Adds a value for Black and, where counts is set, raises n. The count is what later rules
    // take as "Black has a runaway"; row 4 and the formations add value without being counted.
    const auto bmatch = [&](bool hit, int value, bool counts) {
        if (hit) {
            v += value;
            st.n += counts ? 1 : 0;
        }
    };
    const auto wmatch = [&](bool hit, int value, bool counts) {
        if (hit) {
            v -= value;
            st.c += counts ? 1 : 0;
        }
    };
    // A shortcut without effect on the result: every rule inside asks for a man on 24 to 27. The
    // same holds for the other row tests.
    if (b.bm & row_mask(6)) {
        bmatch(on(b.bm, 24) && on(e, 28), r6, true);
        // The two crowning squares are joined by "or", so a man with both open is still matched
        // once.
        bmatch(on(b.bm, 25) && (on(e, 28) || on(e, 29)), r6, true);
        bmatch(on(b.bm, 26) && (on(e, 29) || on(e, 30)), r6, true);
        if (on(b.bm, 27)) {
            // Only a white man on 30 matters here; with kings on 30 and 31 the man on 27 still
            // counts in full. Behind a man on 30 it needs 31 empty, support from 23, no white man
            // on 26 and no white king on 13 to 15, 18, 19, 21 to 23, 26, 27 or 29 to 31.
            if (!on(b.wm, 30))
                bmatch(true, r6, true);
            else if (on(e, 31) && on(b.bm, 23) && !on(b.wm, 26) && (b.wk & 0xECECE000u) == 0) {
                // With a second white man on 29 the value goes straight to the running total and
                // no runaway is counted, so the Runaway term and the total differ on purpose in
                // this case.
                if (!on(b.wm, 29))
                    bmatch(true, r6, true);
                else
                    st.d += wt(61);
            }
        }
    }
    if (b.wm & row_mask(1)) {
        wmatch(on(b.wm, 7) && on(e, 3), r6, true);
        wmatch(on(b.wm, 6) && (on(e, 3) || on(e, 2)), r6, true);
        wmatch(on(b.wm, 5) && (on(e, 2) || on(e, 1)), r6, true);
        if (on(b.wm, 4)) {
            if (!on(b.bm, 1))
                wmatch(true, r6, true);
            else if (on(e, 0) && on(b.wm, 8) && !on(b.bm, 5) && (b.bk & 0x73737u) == 0) {
                if (!on(b.bm, 2))
                    wmatch(true, r6, true);
                else
                    st.d -= wt(61);
            }
        }
    }
    if (b.bm & row_mask(5)) {
        bmatch(on(b.bm, 20) && noneon(b.wp, {24, 28}), r5, true);
        bmatch(on(b.bm, 21) && (noneon(b.wp, {25, 28, 29}) || noneon(b.wp, {26, 29, 30})), r5, true);
        // Needs the move, and fails when a man on 17 has the empty square 13 behind it. It cannot
        // count the man on 21 twice: the white man on 29 lies on both roads of the rule above.
        bmatch(b.side == BLACK && on(b.wm, 29) && allon(b.bm, {16, 21}) && allon(e, {20, 25, 28}) &&
                   !(on(e, 13) && on(b.bm, 17)),
               r5, true);
        // The third way allows a white piece on 30, the square both roads share, as long as 23 is
        // there to help and 26, 27, 29 and 31 are empty.
        bmatch(on(b.bm, 22) && (noneon(b.wp, {26, 29, 30}) || noneon(b.wp, {27, 30, 31}) ||
                                (allon(e, {26, 27, 29, 31}) && on(b.bm, 23))),
               r5, true);
        bmatch(on(b.bm, 23) && noneon(b.wp, {27, 30, 31}) && !on(b.wk, 22), r5, true);
    }
    if (b.wm & row_mask(2)) {
        wmatch(on(b.wm, 8) && noneon(b.bp, {0, 1, 4}) && !on(b.bk, 9), r5, true);
        wmatch(on(b.wm, 9) && (noneon(b.bp, {1, 2, 5}) || noneon(b.bp, {0, 1, 4}) ||
                               (allon(e, {0, 2, 4, 5}) && on(b.wm, 8))),
               r5, true);
        wmatch(on(b.wm, 10) && (noneon(b.bp, {2, 3, 6}) || noneon(b.bp, {1, 2, 5})), r5, true);
        wmatch(b.side == WHITE && on(b.bm, 2) && allon(b.wm, {10, 15}) && allon(e, {3, 6, 11}) &&
                   !(on(e, 18) && on(b.wm, 14)),
               r5, true);
        wmatch(on(b.wm, 11) && noneon(b.bp, {3, 7}), r5, true);
    }
    // The squares listed are all those a man could pass on the way to its last row. From 17 these
    // are 20 and 21, then 24 to 26, then 28 to 30. The men on 16 and 19 have fewer because the
    // side cuts the fan off, and they also look at a white king next to them or not, as each line
    // says.
    if (b.bm & row_mask(4)) {
        bmatch(on(b.bm, 16) && noneon(b.wp, {20, 24, 25, 28, 29}) && !on(b.wk, 17), r4, false);
        bmatch(on(b.bm, 17) && noneon(b.wp, {20, 21, 24, 25, 26, 28, 29, 30}), r4, false);
        bmatch(on(b.bm, 18) && noneon(b.wp, {21, 22, 25, 26, 27, 28, 29, 30, 31}), r4, false);
        bmatch(on(b.bm, 19) && noneon(b.wp, {22, 23, 26, 27, 29, 30, 31}), r4, false);
    }
    if (b.wm & row_mask(3)) {
        wmatch(on(b.wm, 12) && noneon(b.bp, {0, 1, 2, 4, 5, 8, 9}), r4, false);
        wmatch(on(b.wm, 13) && noneon(b.bp, {0, 1, 2, 3, 4, 5, 6, 9, 10}), r4, false);
        wmatch(on(b.wm, 14) && noneon(b.bp, {1, 2, 3, 5, 6, 7, 10, 11}), r4, false);
        wmatch(on(b.wm, 15) && noneon(b.bp, {2, 3, 6, 7, 11}) && !on(b.bk, 14), r4, false);
    }
    // A man wedged between 28 and 30 with 29 empty. The flag is set whether or not a neighbour
    // profits from it, and refkingman weighs it against the free kings.
    if (on(b.bm, 21) && allon(b.wm, {28, 30}) && on(e, 29)) {
        st.fb = true;
        // Makes the man loose for nearkings later on. The Men term is already finished, so its
        // loose-men count does not change.
        st.looseb |= 1u << 21;
        // The helpers on 20 and 22 are judged separately, so both can add their value. Neither is
        // counted as a runaway.
        bmatch(allon(e, {24, 25}) && on(b.bm, 20), r5, false);
        bmatch(allon(e, {26, 27}) && on(b.bm, 22), r5, false);
    }
    if (on(b.bm, 22) && allon(b.wm, {29, 31}) && on(e, 30)) {
        st.fb = true;
        st.looseb |= 1u << 22;
        bmatch(allon(e, {25, 26}) && on(b.bm, 21), r5, false);
        bmatch(on(e, 27) && on(b.bm, 23), r5, false);
    }
    if (on(b.wm, 10) && allon(b.bm, {1, 3}) && on(e, 2)) {
        st.fw = true;
        st.loosew |= 1u << 10;
        wmatch(allon(e, {4, 5}) && on(b.wm, 9), r5, false);
        wmatch(allon(e, {6, 7}) && on(b.wm, 11), r5, false);
    }
    if (on(b.wm, 9) && allon(b.bm, {0, 2}) && on(e, 1)) {
        st.fw = true;
        st.loosew |= 1u << 9;
        wmatch(on(e, 4) && on(b.wm, 8), r5, false);
        wmatch(allon(e, {5, 6}) && on(b.wm, 10), r5, false);
    }
    return v;
}

// The region of a free king on k: black = true for a black king.
uint32_t refregion(const Board &b, int k, bool black) {
    // The king's own square counts as empty, because it is vacated when the king moves. A black
    // king on 0 facing a white man on 9 shows why: the jump over 4 lands on 0, so 4 is dangerous.
    const uint32_t d = b.e | (1u << k);
    const uint32_t enemy_kings = black ? b.wk : b.bk;
    const uint32_t enemy_men = black ? b.wm : b.bm;
    const int enemy_forward = black ? -1 : 1; // the direction the enemy men capture in
    uint32_t dangerous = 0;
    // Rim squares are left out because a piece there cannot be jumped: there is no square beyond
    // it.
    for (int t = 0; t < 32; t++) {
        if (!on(d, t) || rim(t))
            continue;
        for (const auto &dir : DIRS) {
            // Looks at each neighbour as the place a jump would start from and at the opposite
            // neighbour as the place it would land.
            const int from = step(t, dir[0], dir[1]);
            const int to = step(t, -dir[0], -dir[1]);
            // An enemy king may jump in any direction, an enemy man only forwards, which means it
            // has to stand on the side its men come from.
            const bool jumper = on(enemy_kings, from) || (on(enemy_men, from) && dir[1] == -enemy_forward);
            if (jumper && on(d, to))
                dangerous |= 1u << t;
        }
    }
    // Squares of the side's other kings may be passed, those of its men may not. Dangerous squares
    // are taken out even if a king stands there, so the region can lack the king's own square and
    // can be empty.
    const uint32_t allowed = (d | (black ? b.bk : b.wk)) & ~dangerous;
    uint32_t r = ((1u << k) | neighbourset(1u << k)) & allowed;
    // Together with the first step this makes up to three moves. A black king on 0 of an otherwise
    // open board reaches 4, then 1, 8 and 9, then 5, 12 and 13, which makes eight squares with its
    // own.
    for (int i = 0; i < 2; i++) {
        // Enemy men that can be jumped from a square of the region, in the direction they move
        // themselves, with the square behind them really empty. They are looked up before the
        // region grows.
        uint32_t prey = 0;
        for (int s = 0; s < 32; s++)
            if (on(r, s))
                for (int dx : {-1, 1}) {
                    const int p = step(s, dx, enemy_forward);
                    if (on(enemy_men, p) && on(b.e, step(p, dx, enemy_forward)))
                        prey |= 1u << p;
                }
        // Prey is added past the allowed mask, since an enemy man's square is never in it, and the
        // next round grows from there.
        r = ((r | neighbourset(r)) & allowed) | prey;
    }
    return r;
}

int refking(const Board &b, const MenState &st, Free &f) {
    int king = 0;
    // White's kings read the table from the far end, so a king on 31 is worth to White what one on
    // 0 is worth to Black.
    for (int s = 0; s < 32; s++) {
        if (on(b.bk, s))
            king += eval_tables.king_square_table[s];
        if (on(b.wk, s))
            king -= eval_tables.king_square_table[31 - s];
    }
    // Corner patterns.
    if (on(f.wk, 0) && on(b.bm, 1) && on(b.e, 8)) {
        // From here on the patterns test the free set, not the board. A king caught by an earlier
        // pattern, or by refselftrap, is not priced again, so the order of the patterns is part of
        // the rule.
        king += wt(28);
        f.catchwhite(0);
    }
    if (on(f.bk, 31) && on(b.wm, 30) && on(b.e, 23)) {
        king -= wt(28);
        f.catchblack(31);
    }
    if ((on(f.wk, 0) || on(f.wk, 4)) && on(b.bm | b.wm, 8) && allon(b.bm, {1, 5}) && on(b.e, 12)) {
        king += wt(29);
        // The count falls by one even when kings on 0 and 4 both leave the set, which is why
        // catchwhite is not used here. The count can therefore stay above the number of kings in
        // the set.
        f.wc--;
        f.wk &= ~0x11u;
    }
    if ((on(f.bk, 31) || on(f.bk, 27)) && on(b.bm | b.wm, 23) && allon(b.wm, {30, 26}) && on(b.e, 19)) {
        king -= wt(29);
        f.bc--;
        f.bk &= ~((1u << 31) | (1u << 27));
    }
    // This and the next three patterns carry no value of their own. Their effect is that the king
    // gets no mobility and drops out of the free count.
    if (on(f.bk, 29) && allon(b.wm, {28, 30}) && on(b.e, 21))
        f.catchblack(29);
    if (on(f.bk, 30) && ((allon(b.wm, {29, 31}) && on(b.e, 22)) || allon(b.wm, {23, 27})))
        f.catchblack(30);
    if (on(f.wk, 2) && allon(b.bm, {1, 3}) && on(b.e, 10))
        f.catchwhite(2);
    if (on(f.wk, 1) && ((allon(b.bm, {0, 2}) && on(b.e, 9)) || allon(b.bm, {4, 8})))
        f.catchwhite(1);
    if (on(f.bk, 28) && allon(b.wm, {24, 29})) {
        king -= wt(30);
        f.catchblack(28);
    }
    if (on(f.wk, 3) && allon(b.bm, {2, 7})) {
        king += wt(30);
        f.catchwhite(3);
    }
    if (on(b.wm, 8) && on(b.bm, 1)) {
        // Comes after the pattern with black men on 1 and 5. If that one has taken the king on 0,
        // this one stays silent although the pieces on 8, 9 and 16 fit.
        if (on(f.wk, 0) && on(b.bk, 9) && on(b.wm, 16)) {
            king += wt(62);
            f.catchwhite(0);
        }
        const bool watcher = counton(b.bk, {12, 13, 17, 18}) > 0;
        // The count is that of the board, the king's square that of the free set: it must be
        // White's sole king and still uncaught. At most one of the three catches below then finds
        // a king.
        if (b.Wk == 1 && counton(f.wk, {0, 4, 9}) > 0 && watcher) {
            king += wt(31);
            for (int s : {0, 4, 9})
                f.catchwhite(s);
        }
        // Without white kings a man on 4 brings the same value, but there is nothing to take out
        // of the free set.
        if (b.Wk == 0 && on(b.wm, 4) && watcher)
            king += wt(31);
    }
    if (on(b.bm, 23) && on(b.wm, 30)) {
        if (on(f.bk, 31) && on(b.wk, 22) && on(b.bm, 15)) {
            king -= wt(62);
            f.catchblack(31);
        }
        const bool watcher = counton(b.wk, {13, 14, 18, 19}) > 0;
        if (b.Bk == 1 && counton(f.bk, {22, 27, 31}) > 0 && watcher) {
            king -= wt(31);
            for (int s : {22, 27, 31})
                f.catchblack(s);
        }
        if (b.Bk == 0 && on(b.bm, 27) && watcher)
            king -= wt(31);
    }
    // The same two cases as above for another corner: a sole white king on 3 or 7 is caught and
    // priced, and with no white kings a man on 7 is priced alone. The black man on 2 must not have
    // a fellow on 7.
    if (on(b.bm, 2) && !on(b.bm, 7)) {
        if (b.Wk == 1 && counton(f.wk, {3, 7}) > 0 && on(b.bk, 14) && !on(b.wm, 15)) {
            king += wt(32);
            f.catchwhite(3);
            f.catchwhite(7);
        }
        if (b.Wk == 0 && on(b.wm, 7) && on(b.bk, 14) && !on(b.wm, 15))
            king += wt(32);
    }
    if (on(b.wm, 29) && !on(b.wm, 24)) {
        if (b.Bk == 1 && counton(f.bk, {24, 28}) > 0 && on(b.wk, 17) && !on(b.bm, 16)) {
            king -= wt(32);
            f.catchblack(24);
            f.catchblack(28);
        }
        if (b.Bk == 0 && on(b.bm, 24) && on(b.wk, 17) && !on(b.bm, 16))
            king -= wt(32);
    }
    // Mobility.
    const int *mob = eval_tables.king_mobility_table;
    // Runs over what the patterns have left, so it must come after them: a caught king gets
    // neither a mobility value nor the deduction below.
    for (int s = 0; s < 32; s++)
        if (on(f.bk, s)) {
            const uint32_t r = refregion(b, s, true);
            // Regions of nine squares and more share the last entry read here. An empty region
            // reads entry 0.
            king += mob[std::min(popcount(r), 9)];
            // A further deduction for a king whose region does not touch the centre, whatever its
            // size.
            if ((r & CENTRE) == 0)
                king -= wt(63);
        }
    for (int s = 0; s < 32; s++)
        if (on(f.wk, s)) {
            const uint32_t r = refregion(b, s, false);
            king -= mob[std::min(popcount(r), 9)];
            if ((r & CENTRE) == 0)
                king += wt(63);
        }
    // Centre.
    if ((b.bk & CENTRE) && !(b.wk & CENTRE) && f.bc >= f.wc)
        king += wt(27);
    // Any king in the centre counts, caught or free, but the comparison is between the free
    // counts, and equal counts are enough, also at zero.
    if ((b.wk & CENTRE) && !(b.bk & CENTRE) && f.wc >= f.bc)
        king -= wt(27);
    // Only one side has free kings.
    if (f.bc > 0 && f.wc == 0 && st.c == 0) {
        // The low byte of the black men, squares 0 to 7, is the index; White uses the top byte.
        // The condition on c needs refrunaway to have run, and with no men at all c is still zero.
        king += eval_tables.back_rank_guard_black[b.bm & 0xFF] + wt(37);
        // Given once, however many black kings are outside 24 and 27 to 31, and a caught king
        // counts too.
        if (b.bk & ~0xF9000000u)
            king += wt(38);
    }
    if (f.wc > 0 && f.bc == 0 && st.n == 0) {
        king -= eval_tables.back_rank_guard_white[b.wm >> 24] + wt(37);
        if (b.wk & ~0x9Fu)
            king -= wt(38);
    }
    return king;
}

// Finds kings behind two enemy men in line on one diagonal. Black's must be in rows 4 to 7 and
// look down, White's in rows 0 to 3 and look up; the black argument and the sign of down have to
// agree.
int rearkings(uint32_t kings, uint32_t enemy_men, int down, bool black) {
    int n = 0, edge = 0;
    for (int s = 0; s < 32; s++) {
        if (!on(kings, s) || (black ? yof(s) < 4 : yof(s) > 3))
            continue;
        bool rear = false;
        for (int dx : {-1, 1}) {
            // A black king on 18 has a on 13 and far on 9. If far is off the board it is -1, and
            // the test on the enemy men fails before its column is asked for.
            const int a = step(s, dx, down), far = step(s, 2 * dx, 2 * down);
            rear |= on(enemy_men, a) && on(enemy_men, far) && xof(far) != 0 && xof(far) != 7;
        }
        if (rear) {
            // Counted per king, not per diagonal. A king on 24 above men on 20 and 17 brings
            // wt(22) less wt(24), because it stands on the rim itself.
            n++;
            edge += on(EDGE, s) ? 1 : 0;
        }
    }
    return wt(22) * n - wt(24) * edge;
}

int nearkings(uint32_t loose, uint32_t kings) {
    // A loose man is counted once, however many kings are near, and next to a king goes before two
    // steps away. With a king on 18, a loose man on 13 gets wt(33) and one on 9 gets wt(34).
    const uint32_t adjacent = neighbourset(kings);
    const uint32_t two = neighbourset(adjacent) & ~adjacent;
    return wt(33) * popcount(loose & adjacent) + wt(34) * popcount(loose & two);
}

int refkingman(const Board &b, const MenState &st, const Free &f) {
    int v = 0;
    // The limit is twice the weight, in pieces of both sides. The formation flags and the watched
    // edge men below have their own conditions and are not bound by it.
    if (b.N <= 2 * wt(58)) {
        if (allon(b.wm, {19, 22, 23, 27}) && on(b.bk, 26) && on(b.bm, 15))
            v += wt(66);
        if (allon(b.bm, {4, 8, 9, 12}) && on(b.wk, 5) && on(b.wm, 16))
            v -= wt(66);
        v += rearkings(b.bk, b.wm, -1, true) - rearkings(b.wk, b.bm, 1, false);
        // Uses the loose sets after refrunaway, so a formation man on 21 or 22 counts as loose
        // here even if it is anchored.
        v += nearkings(st.loosew, b.bk) - nearkings(st.looseb, b.wk);
    }
    // Needs the free counts left by refking. A formation costs its own side wt(70) when the free
    // kings are equal and wt(71) when the other side has more; with more of its own it costs
    // nothing.
    if (st.fw) {
        if (f.bc > f.wc)
            v += wt(71);
        else if (f.bc == f.wc)
            v += wt(70);
    }
    if (st.fb) {
        if (f.bc < f.wc)
            v -= wt(71);
        else if (f.bc == f.wc)
            v -= wt(70);
    }
    if (b.N <= 10) {
        // Free: empty, or an enemy man on a side column.
        const uint32_t freeforblack = b.e | (b.wm & 0x81818181u);
        const uint32_t freeforwhite = b.e | (b.bm & 0x81818181u);
        // How many of two edge men are watched, 0 to 2, each with its own list of squares that
        // must be free. For White's men these lie ahead on their way down: 4 and 0 for the man on
        // 8.
        const auto watched = [](uint32_t men, uint32_t fr, int m1, std::initializer_list<int> f1, int m2,
                                std::initializer_list<int> f2) {
            return (on(men, m1) && allon(fr, f1) ? 1 : 0) + (on(men, m2) && allon(fr, f2) ? 1 : 0);
        };
        // Two watched men have a weight of their own; it is not twice the weight for one.
        const auto score = [](int n) { return n == 2 ? wt(36) : n == 1 ? wt(35) : 0; };
        // With equal free counts both this block and White's run, and their scores can cancel.
        if (f.bc >= f.wc) {
            const uint32_t m = b.wm, fr = freeforblack;
            if (on(b.bk, 9))
                v += score(watched(m, fr, 8, {4, 0}, 16, {12}));
            if (on(b.bk, 14))
                v += score(watched(m, fr, 15, {11, 7}, 23, {19}));
            if (on(b.bk, 17))
                v += score(watched(m, fr, 16, {12, 8}, 24, {20}));
            if (on(b.bk, 22))
                v += score(watched(m, fr, 23, {19, 15}, 31, {27}));
        }
        if (f.wc >= f.bc) {
            const uint32_t m = b.bm, fr = freeforwhite;
            if (on(b.wk, 9))
                v -= score(watched(m, fr, 0, {4}, 8, {12, 16}));
            if (on(b.wk, 14))
                v -= score(watched(m, fr, 7, {11}, 15, {19, 23}));
            if (on(b.wk, 17))
                v -= score(watched(m, fr, 8, {12}, 16, {20, 24}));
            if (on(b.wk, 22))
                v -= score(watched(m, fr, 15, {19}, 23, {27, 31}));
        }
    }
    return v;
}

// Called only for positions without kings. A guard entry other than zero is read as a guarded back
// rank, and its size plays no part.
int refcompensation(const Board &b, const MenState &st) {
    const bool gb = eval_tables.back_rank_guard_black[b.bm & 0xFF] != 0;
    const bool gw = eval_tables.back_rank_guard_white[b.wm >> 24] != 0;
    int v = 0;
    // Needs a counted runaway on one side and none on the other, so a row 4 man or a formation is
    // not enough and does not spoil it either.
    if (b.Bm == b.Wm && b.Bm <= 7) {
        if (st.n > 0 && st.c == 0 && gb)
            v += wt(67);
        if (st.c > 0 && st.n == 0 && gw)
            v -= wt(67);
    }
    // More than twelve men with a difference of one means at least seven against six. Here the
    // sign of the whole Runaway term decides, not the counts.
    if (b.Wm == b.Bm - 1 && b.Nm > 12 && gw && st.runaway < 0)
        v -= wt(68);
    if (b.Bm == b.Wm - 1 && b.Nm > 12 && gb && st.runaway > 0)
        v += wt(68);
    return v;
}

// Material by its rule: the lead grown as pieces come off, pulled back by a little once it is a
// man's worth, and the piece-count pairings that are hard to win.
int refmaterial(const Board &b) {
    const int black = wt(0) * b.Bm + wt(1) * b.Bk, white = wt(0) * b.Wm + wt(1) * b.Wk;
    // Without pieces there is no lead to scale, and the division below would be by zero.
    if (black + white == 0)
        return 0;
    // The product is formed before the division, so small leads are not rounded away early. With
    // men only and a lead of one man, the added part is 10 * wt(6) / 23 at twelve against eleven
    // and 10 * wt(6) / 3 at two against one.
    int v = black - white + 10 * wt(6) * (black - white) / (black + white);
    if (v >= wt(0))
        v -= wt(6) * wt(0) / 230;
    if (v <= -wt(0))
        v += wt(6) * wt(0) / 230;
    const int nb = b.Bm + b.Bk, nw = b.Wm + b.Wk;
    if (nb == 4 && nw == 5)
        v -= wt(2);
    if (nb == 5 && nw == 4)
        v += wt(2);
    if (nb == 5 && nw == 6)
        v -= wt(3);
    if (nb == 6 && nw == 5)
        v += wt(3);
    // Pieces per side and the index of the weight: five each uses wt(4), six each wt(5). It takes
    // at least two more kings at equal piece counts.
    for (const auto &[each, weight] : {std::pair{5, 4}, std::pair{6, 5}})
        if (nb == each && nw == each) {
            if (b.Bk >= b.Wk + 2)
                v += wt(weight);
            if (b.Wk >= b.Bk + 2)
                v -= wt(weight);
        }
    return v;
}

// Builds the board once and runs the rules in the order their shared state needs: free kings,
// loose men, men, runaways, then kings or compensation.
Reference reference(const Position &p) {
    const MaterialCount c = countmaterial(p);
    const Board b = {p.bm,
                     p.bk,
                     p.wm,
                     p.wk,
                     ~occupied(p),
                     p.bm | p.bk,
                     p.wm | p.wk,
                     p.side,
                     c.bm,
                     c.bk,
                     c.wm,
                     c.wk,
                     c.bm + c.bk + c.wm + c.wk,
                     c.bm + c.wm};

    Reference r = {};
    r.terms.material = refmaterial(b);
    r.terms.selftrap = refselftrap(b, r.free);
    r.terms.back_rank =
        eval_tables.back_rank_value_black[p.bm & 0xFF] - eval_tables.back_rank_value_white[p.wm >> 24];

    // All zero, so that a position without men still gives the king rules valid counts and flags.
    MenState st = {};
    if (b.Nm > 0) {
        st.anchb = anchored(b.bm, 1);
        st.anchw = anchored(b.wm, -1);
        // Black men on 24 and above are not called loose even when unanchored; for White the same
        // holds below 8.
        st.looseb = b.bm & 0x00FFFFFFu & ~st.anchb;
        st.loosew = b.wm & 0xFFFFFF00u & ~st.anchw;
        r.terms.men = refmen(b, st);
        r.terms.cramp = refcramp(b);
        r.terms.hold = refhold(b);
        // An assignment, so it must come before refrunaway, which may add to d directly. After
        // that call it would wipe out the value of the blocked man on 27.
        st.d = r.terms.men + r.terms.cramp + r.terms.hold;
        r.terms.runaway = st.runaway = refrunaway(b, st);
        st.d += r.terms.runaway;
    }
    if (b.Bk + b.Wk > 0) {
        // refking has to go before refkingman, because it shrinks the free kings whose counts
        // refkingman compares.
        r.terms.king = refking(b, st, r.free);
        r.terms.king_man = refkingman(b, st, r.free);
        st.d += r.terms.king + r.terms.king_man;
    } else {
        r.terms.compensation = refcompensation(b, st);
        st.d += r.terms.compensation;
    }
    // A constant for Black whichever side is to move: exactly wt(25) at 24 pieces and wt(26) at 8,
    // on a line in between.
    st.d += ((b.N - 8) * wt(25) + (24 - b.N) * wt(26)) / 16;
    // At most ten pieces, equal numbers, and at most one man a side that is not a counted runaway.
    // Four kings each qualify, with 8 pieces and no men.
    if (b.N <= 10 && b.Bm + b.Bk == b.Wm + b.Wk && b.Wm - st.c <= 1 && b.Bm - st.n <= 1)
        r.halve = 1;
    r.positional = p.side == WHITE ? -st.d : st.d;

    return r;
}

// evaluate without a database probe, from the reference's terms: the material, the early sum
// with the trapped kings and the back rank, and the full value.
struct Sums {
    int material, early, full;
};

Sums referencesums(const Position &p, const Reference &r) {
    // Turns Black's view to the side to move. The trapped kings and the positional sum arrive
    // already turned and must not get the sign a second time.
    const int sign = p.side == WHITE ? -1 : 1;
    Sums s = {sign * r.terms.material, 0, 0};
    s.early = s.material + r.terms.selftrap + sign * r.terms.back_rank;
    int e = s.early + r.positional;
    // Halves the entire sum, material included, but only on the full path; the two early exits
    // ignore the flag.
    if (r.halve == 1)
        e /= 2;
    // Half the sum, cut towards zero to an even number. A sum of 103 gives 2 * 25 = 50, and with
    // the flag set 103 becomes 51 and gives 2 * 12 = 24.
    s.full = 2 * (e / 4);
    return s;
}

int referencevalue(const Sums &s, int bound) {
    // Material is tried first with the wider margin, then the early sum. With bound 0, half the
    // material at 201 goes on and 202 leaves; on the low side -200 goes on and -201 leaves.
    if (s.material / 2 > bound + 201 || s.material / 2 < bound - 200)
        return 2 * (s.material / 4);
    if (s.early / 2 > bound + 101 || s.early / 2 < bound - 100)
        return 2 * (s.early / 4);
    return s.full;
}

// Random placements crowded near the home rows, where most patterns live: each square gets a
// piece with odds that depend on its rows (men never on their crowning row, at most twelve
// pieces a side), so corner traps and holds come up often enough to be compared.
std::vector<Position> crowdedpositions(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    // Odds out of 20 for: empty, black man, black king, white man, white king.
    constexpr int BLACK_HOME[5] = {5, 7, 1, 4, 3};
    constexpr int MIDDLE[5] = {12, 3, 1, 3, 1};
    constexpr int WHITE_HOME[5] = {5, 4, 3, 7, 1};
    // The sums must be 20, or the draw below could run past the fifth entry.
    static_assert(std::accumulate(BLACK_HOME, BLACK_HOME + 5, 0) == 20 &&
                  std::accumulate(MIDDLE, MIDDLE + 5, 0) == 20 &&
                  std::accumulate(WHITE_HOME, WHITE_HOME + 5, 0) == 20);
    std::vector<Position> positions;
    for (int i = 0; i < count; i++) {
        Position p = {0, 0, 0, 0, rng() % 2 ? BLACK : WHITE};
        int order[32];
        std::iota(order, order + 32, 0);
        // A random order keeps the limit of twelve from favouring the low squares, which would
        // otherwise be filled first.
        std::shuffle(order, order + 32, rng);
        for (int s : order) {
            const int *odds = s < 12 ? BLACK_HOME : s >= 20 ? WHITE_HOME : MIDDLE;
            int roll = static_cast<int>(rng() % 20), kind = 0;
            // Walks through the odds until the roll fits. With BLACK_HOME a roll of 12 passes
            // empty (12 - 5 = 7) and black man (7 - 7 = 0) and stops at black king.
            while (roll >= odds[kind])
                roll -= odds[kind++];
            const uint32_t bit = 1u << s;
            // Worked out afresh for each square. A piece that has no room, or a man on its
            // crowning row, is not replaced by another: the square stays empty.
            const bool black_room = popcount(p.bm | p.bk) < 12, white_room = popcount(p.wm | p.wk) < 12;
            if (kind == 1 && black_room && s < 28)
                p.bm |= bit;
            else if (kind == 2 && black_room)
                p.bk |= bit;
            else if (kind == 3 && white_room && s > 3)
                p.wm |= bit;
            else if (kind == 4 && white_room)
                p.wk |= bit;
        }
        positions.push_back(p);
    }
    return positions;
}

// Formations the rules look for, from Black's side (the mirror gives White's), laid over a
// random background so that every rule gets its chance; clear removes the kings of Black (1)
// or White (2) first, for the rules that want none.
struct Template {
    // Squares in empty are forced clear, which differs from squares not named at all: those keep
    // whatever the background has there.
    std::initializer_list<int> bm, bk, wm, wk, empty;
    int clear;
};
// The first rows are for refselftrap, then come the corner patterns of refking, the holds and
// runaways, and the king-man rules. The last two, with clear at 3, lose the kings of both sides
// because refcompensation needs a board without any.
const Template TEMPLATES[] = {
    {{1, 3}, {}, {5, 6, 10}, {2}, {}, 0},
    {{0, 2}, {}, {4, 5, 9}, {1}, {}, 0},
    {{1}, {}, {4, 8}, {0}, {}, 0},
    {{1}, {}, {9}, {0, 4}, {}, 0},
    {{2}, {}, {6, 11}, {3, 7}, {}, 0},
    {{2}, {10}, {7}, {3}, {}, 0},
    {{2}, {}, {7}, {3}, {11, 15}, 0},
    {{1}, {}, {}, {0}, {8}, 0},
    {{1, 5}, {}, {8}, {4}, {12}, 0},
    {{1, 5, 8}, {}, {}, {0, 4}, {12}, 0},
    {{1, 3}, {}, {}, {2}, {10}, 0},
    {{0, 2}, {}, {}, {1}, {9}, 0},
    {{4, 8}, {}, {}, {1}, {}, 0},
    {{2, 7}, {}, {}, {3}, {}, 0},
    {{1}, {9}, {8, 16}, {0}, {}, 0},
    {{1}, {13}, {8}, {4}, {}, 0},
    {{1}, {17}, {4, 8}, {}, {}, 2},
    {{2}, {14}, {}, {7}, {15}, 0},
    {{2}, {14}, {7}, {}, {15}, 2},
    {{17, 21}, {}, {24, 29}, {}, {20, 25, 28}, 0},
    {{9, 12, 13, 17}, {}, {16, 20, 24}, {}, {25, 28}, 0},
    {{6, 10, 11, 14}, {}, {15, 19, 23}, {}, {22, 27, 31}, 0},
    {{6, 10, 11, 14}, {}, {15, 19, 23, 22}, {}, {}, 0},
    {{17, 20}, {}, {24, 29}, {}, {}, 0},
    {{8, 12, 16, 17}, {}, {28, 29}, {}, {}, 0},
    {{16, 20}, {}, {28, 29}, {}, {24}, 0},
    {{14, 15, 19}, {}, {23, 26}, {}, {}, 0},
    {{0, 8, 16, 3, 7, 15}, {}, {}, {}, {}, 0},
    {{3}, {}, {7, 11}, {}, {10}, 0},
    {{17}, {}, {24}, {}, {25, 28, 29}, 0},
    {{23, 27}, {}, {29, 30}, {}, {26, 31}, 2},
    {{16, 21}, {}, {29}, {}, {20, 25, 28}, 0},
    {{22, 23}, {}, {}, {}, {26, 27, 29, 31}, 0},
    {{20, 21, 22}, {}, {28, 30}, {}, {24, 25, 26, 27, 29}, 0},
    {{21, 22, 23}, {}, {29, 31}, {}, {25, 26, 27, 30}, 0},
    {{15}, {26}, {19, 22, 23, 27}, {}, {}, 0},
    {{}, {9}, {8, 16}, {}, {0, 4, 12}, 0},
    {{}, {18}, {9, 13}, {}, {}, 0},
    {{1, 2, 3, 24}, {}, {}, {}, {28}, 3},
    {{1, 2, 3, 5, 6, 26}, {}, {}, {}, {29, 30}, 3},
};

std::vector<Position> templatepositions(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    const auto draw = [&rng]() { return static_cast<uint32_t>(rng()); };
    std::vector<Position> positions;
    // Another seed than the draws here, so the backgrounds do not repeat the numbers that choose
    // the templates.
    const std::vector<Position> backgrounds = crowdedpositions(seed + 1, count);
    for (int i = 0; i < count; i++) {
        const Template &t = TEMPLATES[draw() % std::size(TEMPLATES)];
        Position p = backgrounds[static_cast<size_t>(i)];
        // A sparser background now and then, for the endings.
        if (draw() % 3 == 0) {
            // Masking with a random word keeps each man with even odds.
            p.bm &= draw();
            p.wm &= draw();
        }
        if (t.clear & 1)
            p.bk = 0;
        if (t.clear & 2)
            p.wk = 0;
        // Includes the squares that must be empty, so the background is removed there as well
        // before the formation is set.
        const uint32_t area = bits(t.bm) | bits(t.bk) | bits(t.wm) | bits(t.wk) | bits(t.empty);
        p.bm = (p.bm & ~area) | bits(t.bm);
        p.bk = (p.bk & ~area) | bits(t.bk);
        p.wm = (p.wm & ~area) | bits(t.wm);
        p.wk = (p.wk & ~area) | bits(t.wk);
        // Half of them a near miss: one square of the formation changed.
        if (draw() % 2 == 0) {
            uint32_t rest = area;
            // Strips k of the lowest bits so that the lowest one left is a random square of the
            // area. For squares 1, 3 and 5 and k = 1, square 1 goes and 3 is chosen. k is below
            // the number of squares, so one is left.
            for (uint32_t k = draw() % static_cast<uint32_t>(popcount(area)); k > 0; k--)
                rest &= rest - 1;
            const int s = lowestbit(rest);
            const uint32_t bit = 1u << s;
            p.bm &= ~bit, p.bk &= ~bit, p.wm &= ~bit, p.wk &= ~bit;
            // Kind 0 empties the square, and so does a piece not allowed there, including a king
            // that clear has ruled out. The draw can also put the same piece back, which leaves
            // the formation whole.
            const uint32_t kind = draw() % 5;
            if (kind == 1 && s < 28)
                p.bm |= bit;
            else if (kind == 2 && !(t.clear & 1))
                p.bk |= bit;
            else if (kind == 3 && s > 3)
                p.wm |= bit;
            else if (kind == 4 && !(t.clear & 2))
                p.wk |= bit;
        }
        // At most twelve pieces a side: drop background pieces.
        for (uint32_t *set : {&p.bm, &p.bk})
            while (popcount(p.bm | p.bk) > 12 && (*set & ~area) != 0)
                *set &= ~(1u << lowestbit(*set & ~area));
        // Men go first, from the lowest square up, then kings. Squares of the area are spared, so
        // trimming does not break the formation.
        for (uint32_t *set : {&p.wm, &p.wk})
            while (popcount(p.wm | p.wk) > 12 && (*set & ~area) != 0)
                *set &= ~(1u << lowestbit(*set & ~area));
        if (popcount(p.bm | p.bk) > 12 || popcount(p.wm | p.wk) > 12)
            continue;
        positions.push_back(draw() % 2 ? mirrored(p) : p);
    }
    return positions;
}

// Endings with kings as games reach them: a few men and kings of each side placed at random,
// then played on by random legal moves, every other position kept (both sides to move).
std::vector<Position> endingplayouts(uint32_t seed, int games) {
    std::mt19937 rng(seed);
    std::vector<Position> positions;
    for (int game = 0; game < games; game++) {
        Position p = {0, 0, 0, 0, rng() % 2 ? BLACK : WHITE};
        // Three to ten attempts, not pieces: a draw that hits an occupied square, or puts a man on
        // its crowning row, places nothing.
        const int pieces = 3 + static_cast<int>(rng() % 8);
        for (int k = 0; k < pieces; k++) {
            const int bit = static_cast<int>(rng() % 32);
            const uint32_t s = 1u << bit;
            if ((occupied(p) & s) != 0)
                continue;
            const uint32_t kind = rng() % 4;
            if (kind == 0 && bit < 28)
                p.bm |= s;
            else if (kind == 1)
                p.bk |= s;
            else if (kind == 2 && bit > 3)
                p.wm |= s;
            else if (kind == 3)
                p.wk |= s;
        }
        for (int ply = 0; ply < 40; ply++) {
            MoveList list;
            const int n = legalmoves(p, list);
            if (n == 0)
                break;
            makemove(p, list.moves[rng() % n]);
            // After two moves the turn is back with the side that began, so both sides to move
            // come from the random start rather than from the play-out. A game gives at most 20
            // positions.
            if (ply % 2 == 1)
                positions.push_back(p);
        }
    }
    return positions;
}

// Every bound at which one of the two exits starts or stops being taken: each exit leaves
// when half the sum is more than `above` over the bound or more than `below` under it.
std::vector<int> exitedges(const Sums &s) {
    // For material 400, half is 200 and the edges are -1 and 400. At bound -1 the exit is not
    // taken and at -2 it is; at 400 it is not and at 401 it is. The neighbours on both sides of
    // each edge are what the caller needs.
    std::vector<int> bounds;
    const struct {
        int sum, above, below;
    } exits[] = {{s.material, 201, 200}, {s.early, 101, 100}};
    for (const auto &x : exits)
        for (int edge : {x.sum / 2 - x.above, x.sum / 2 + x.below})
            for (int bound : {edge - 1, edge, edge + 1})
                bounds.push_back(bound);
    return bounds;
}

class ReferenceTest : public ::testing::Test {
  protected:
    // Both evaluations read eval_tables, so initeval has to come before either is asked for a
    // value.
    void SetUp() override { initeval(); }
};

// Play-outs of the start and of endings with kings, random and crowded placements, and the
// formations laid over random backgrounds, near misses included.
std::vector<Position> comparedpositions() {
    // The seeds and counts are fixed, so both tests see the same list in the same order. The
    // recorded digest depends on it: a change to a generator, a seed, a count or a template moves
    // the digest even if the evaluation is untouched.
    std::vector<Position> positions = randompositions(19731122);
    const std::vector<Position> crowded = crowdedpositions(5, 20000);
    positions.insert(positions.end(), crowded.begin(), crowded.end());
    const std::vector<Position> seeded = templatepositions(11, 30000);
    positions.insert(positions.end(), seeded.begin(), seeded.end());
    const std::vector<Position> endings = endingplayouts(3, 1500);
    positions.insert(positions.end(), endings.begin(), endings.end());
    return positions;
}

TEST_F(ReferenceTest, EngineMatchesThePlainRules) {
    const std::vector<Position> positions = comparedpositions();
    int compared = 0;
    for (const Position &p : positions) {
        const Evaluation a = evaluateterms(p);
        SCOPED_TRACE(testing::Message() << std::hex << "bm " << p.bm << " bk " << p.bk << " wm " << p.wm
                                        << " wk " << p.wk << " side " << p.side);
        const Reference r = reference(p);
        // The single terms come before the total, so a failure names the rule that differs.
        // Material and back rank have no check of their own; they are covered through the values
        // of evaluate below.
        ASSERT_EQ(a.terms.selftrap, r.terms.selftrap);
        ASSERT_EQ(a.terms.men, r.terms.men);
        ASSERT_EQ(a.terms.cramp, r.terms.cramp);
        ASSERT_EQ(a.terms.hold, r.terms.hold);
        ASSERT_EQ(a.terms.runaway, r.terms.runaway);
        ASSERT_EQ(a.terms.king, r.terms.king);
        ASSERT_EQ(a.terms.king_man, r.terms.king_man);
        ASSERT_EQ(a.terms.compensation, r.terms.compensation);
        ASSERT_EQ(a.positional, r.positional);
        ASSERT_EQ(a.halve, r.halve);
        {
            // positional only ever sets the flag; a flag already set stays set.
            EvalTerms terms = {};
            FreeKings free_kings;
            // Fills the free kings that positional takes and reduces further, so it has to run
            // first.
            selftrap(p, countmaterial(p), free_kings);
            int32_t halve = 1;
            ASSERT_EQ(positional(terms, p, countmaterial(p), free_kings, halve), r.positional);
            ASSERT_EQ(halve, 1);
        }
        ASSERT_EQ(a.free_kings.black_count, r.free.bc);
        ASSERT_EQ(a.free_kings.white_count, r.free.wc);
        ASSERT_EQ(a.free_kings.black_kings, r.free.bk);
        ASSERT_EQ(a.free_kings.white_kings, r.free.wk);
        // The whole of evaluate, around the bounds where each exit starts and stops.
        const Sums sums = referencesums(p, r);
        const int full = sums.full;
        std::vector<int> bounds = exitedges(sums);
        // Besides the exit edges, bounds at zero and at several distances around the full value,
        // so the path past both exits is compared as well.
        bounds.insert(bounds.end(), {0, full, full - 60, full + 60, full - 120, full + 120, full - 230, full + 230});
        for (int bound : bounds) {
            Position q = p;
            ASSERT_EQ(evaluate(q, countmaterial(p), bound, 0, 0), referencevalue(sums, bound))
                << "bound " << bound;
        }
        compared++;
    }
    // Fails the test if the generators ever yield too few positions; otherwise a short list would
    // pass with little compared.
    EXPECT_GT(compared, 50000);
}

// White's view is built with byte shuffles where the processor has them: each board must come
// out as the plain bit reversal, in White's order. The constant masks turn by the same rule.
TEST(SideViewTest, TurnedSetsAreTheReversedSets) {
    std::mt19937 rng(29);
    std::vector<uint32_t> boards = {0u, ~0u, 0x80000001u, 0x0000FFFFu, 0x12345678u};
    // One board per single bit shows for each square on its own where it lands.
    for (int bit = 0; bit < 32; bit++)
        boards.push_back(1u << bit);
    for (int i = 0; i < 1000; i++)
        boards.push_back(static_cast<uint32_t>(rng()));
    // A sliding window of four, so a board away from the ends of the list passes through each of
    // the four places. The boards may overlap, which no real position does, but turning treats
    // them separately.
    for (size_t i = 0; i + 3 < boards.size(); i++) {
        const Position p = {boards[i], boards[i + 1], boards[i + 2], boards[i + 3], BLACK};
        const evalbits::TurnedBoards t = evalbits::turnedboards(p);
        ASSERT_EQ(t.wm, reverse32(p.wm)) << std::hex << p.wm;
        ASSERT_EQ(t.wk, reverse32(p.wk)) << std::hex << p.wk;
        ASSERT_EQ(t.bm, reverse32(p.bm)) << std::hex << p.bm;
        ASSERT_EQ(t.bk, reverse32(p.bk)) << std::hex << p.bk;
        ASSERT_EQ(evalbits::turnedmask(boards[i]), reverse32(boards[i])) << std::hex << boards[i];
        const evalbits::TurnedSets s = evalbits::turnedsets(boards[i], boards[i + 1], boards[i + 2], boards[i + 3]);
        ASSERT_EQ(s.a, reverse32(boards[i])) << std::hex << boards[i];
        ASSERT_EQ(s.b, reverse32(boards[i + 1])) << std::hex << boards[i + 1];
        ASSERT_EQ(s.c, reverse32(boards[i + 2])) << std::hex << boards[i + 2];
        ASSERT_EQ(s.d, reverse32(boards[i + 3])) << std::hex << boards[i + 3];
    }
}

// The values the evaluation had when it was last changed on purpose, folded into one digest:
// every line of the report (the total and each term, turned to the side to move) and the
// value at each exit edge, over every compared position. The plain rules above share the
// weights and the tables with the engine; this catches a change in those as well. When the
// comparison above passes and this fails, a table or a weight moved.
constexpr uint64_t RECORDED_DIGEST = 0xEF2687DFC26C1586ull;

// Takes the running digest and returns the next, so the result depends on the order of the calls
// as well as on the bytes.
uint64_t fold(uint64_t digest, const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++)
        digest = (digest ^ bytes[i]) * 0x100000001B3ull; // FNV-1a
    return digest;
}

TEST_F(ReferenceTest, ValuesAsRecorded) {
    uint64_t digest = 0xCBF29CE484222325ull;
    for (const Position &p : comparedpositions()) {
        Position q = p;
        char text[1024];
        evaluationreport(q, text, sizeof text);
        // Not the database line: another test of this program may have loaded a set.
        const char *database = strstr(text, "\nDatabase:");
        // Checked before the subtraction below, which needs a pointer into text.
        ASSERT_NE(database, nullptr);
        digest = fold(digest, text, static_cast<size_t>(database - text));
        // The reference serves only to find the bounds here; the values folded in come from
        // evaluate itself.
        const Sums sums = referencesums(p, reference(p));
        for (int bound : exitedges(sums)) {
            // A fixed width of 32 bits, since the raw bytes of the value go into the digest.
            const int32_t value = evaluate(q, countmaterial(p), bound, 0, 0);
            digest = fold(digest, &value, sizeof value);
        }
    }
    // On a failure the message shows the new digest in hexadecimal, the form in which the constant
    // is written, for use after an intended change of a table or weight.
    EXPECT_EQ(digest, RECORDED_DIGEST) << std::hex << "digest 0x" << digest;
}

} // namespace
} // namespace quor::evaltest
