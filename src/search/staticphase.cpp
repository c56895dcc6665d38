#include <algorithm>

#include "db/database.h"
#include "eval/evaluate.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

namespace {

// Margins from the window that give back or take away depth.
constexpr int MARGIN_CLOSE = 30;   // give back everything taken
constexpr int MARGIN_MEDIUM = 100; // give back the large reductions, take a little
constexpr int MEDIUM_DIVISOR = 16; // 31..100 takes 1 to 6 quarter plies
constexpr int MARGIN_CAP = 144;
constexpr int LARGE_DIVISOR = 12; // 101..144 and beyond take 8 to 12

// Static cutoffs: 40 plus 8 per remaining ply above the bound, below ten plies of depth.
constexpr int CUT_BASE = 40;
constexpr int CUT_PER_DEPTH = 2;
constexpr int CUT_MAX_DEPTH = 40;

// A quiet leaf this far below the bound may still be saved by a tactic.
constexpr int TACTIC_WINDOW = 150;
// A threatened leaf is settled statically outside this window around the bound.
constexpr int THREAT_ABOVE = 201;
constexpr int THREAT_BELOW = 60;

// Fewer safe moves than this in an ending without kings: never trust the static value.
constexpr int MIN_MOBILITY = 3;
constexpr int MOBILITY_UNKNOWN = 16;

// Two positions where a side's kings are shut in behind their own men: the search must see
// deeper than the evaluation to judge them.
constexpr uint32_t JAM_BLACK_KINGS = 0xF0000000u;
constexpr uint32_t JAM_BLACK_MEN = 0x0E000000u;
constexpr uint32_t JAM_BLACK_SQUARE = 1u << 24;
constexpr uint32_t JAM_WHITE_KINGS = 0x0000000Fu;
constexpr uint32_t JAM_WHITE_MEN = 0x00000070u;
constexpr uint32_t JAM_WHITE_SQUARE = 1u << 7;

} // namespace

bool jammed(const Position &p) {
    const uint32_t all = occupied(p);
    if (p.bk == JAM_BLACK_KINGS && (p.bm & JAM_BLACK_MEN) == JAM_BLACK_MEN && (all & JAM_BLACK_SQUARE))
        return true;
    return p.wk == JAM_WHITE_KINGS && (p.wm & JAM_WHITE_MEN) == JAM_WHITE_MEN && (all & JAM_WHITE_SQUARE);
}

// Close to the window every reduction taken higher up is given back; a little further away
// the large ones come back and a small one is taken; far away a large one is taken.
void adjustdepth(int margin, int &f, int &carry_big, int &carry_small) {
    if (margin <= MARGIN_MEDIUM) {
        f += carry_big;
        carry_big = 0;
        if (margin <= MARGIN_CLOSE) {
            f += carry_small;
            carry_small = 0;
        } else {
            const int r = margin / MEDIUM_DIVISOR;
            carry_small += r;
            f -= r;
        }
    } else {
        const int r = std::min(margin, MARGIN_CAP) / LARGE_DIVISOR;
        carry_big += r;
        f -= r;
    }
}

bool staticphase(SearchContext &ctx, Position &position, int depth, int gamma, int iid, NodeFacts &facts,
                 int &effective_depth, int &carry_big, int &carry_small, int &value) {
    const int database_pieces = database_summary.database_pieces;
    // Step 1: the principal variation is searched half a ply deeper.
    int f = facts.pv_mark ? depth + HALF_PLY : depth;

    // Step 2: depth follows the distance of the static value from the window.
    if (!facts.has_capture && !facts.pv_mark && !facts.db_range) {
        facts.static_value =
            evaluate(position, ctx.material, gamma, facts.threatened ? 1 : 0, database_pieces);
        const int margin = std::max(gamma - facts.static_value, facts.static_value - gamma - 1);
        if (jammed(position))
            f += HALF_PLY; // the carries stay as they were
        else
            adjustdepth(margin, f, carry_big, carry_small);
    }
    effective_depth = f;

    // Step 3: in endings without kings a side short of safe moves may be in zugzwang.
    int mobility = MOBILITY_UNKNOWN;
    if (!facts.has_capture && (position.bk | position.wk) == 0 && facts.static_value > gamma)
        mobility = safemoves(position);

    // Step 4: static cutoff far above the bound.
    if (!facts.pv_mark && !facts.has_capture && !facts.threatened && mobility >= MIN_MOBILITY &&
        depth < CUT_MAX_DEPTH && facts.static_value != NO_STATIC &&
        facts.static_value - (CUT_BASE + CUT_PER_DEPTH * std::max(depth, 0)) > gamma) {
        value = facts.static_value;
        return true;
    }

    // Step 5: depth used up. Captures are always resolved, and so are threats near the bound.
    if (f > 0 || mobility < MIN_MOBILITY || facts.has_capture || iid != 0)
        return false;
    if (!facts.threatened) {
        ctx.max_ply = std::max(ctx.max_ply, ctx.ply);
        ctx.leaf_count += 1;
        ctx.leaf_ply_sum += static_cast<uint32_t>(ctx.ply);
        if (facts.static_value == NO_STATIC)
            facts.static_value = evaluate(position, ctx.material, gamma, 0, database_pieces);
        if (facts.static_value > gamma || facts.static_value < gamma - TACTIC_WINDOW) {
            value = facts.static_value;
            return true;
        }
        value = std::max(facts.static_value, tacticsearch(ctx, position, gamma, gamma + 1));
        return true;
    }
    if (facts.db_range)
        return false;
    if (facts.static_value == NO_STATIC)
        facts.static_value = evaluate(position, ctx.material, gamma, 1, database_pieces);
    if (facts.static_value > gamma + THREAT_ABOVE || facts.static_value < gamma - THREAT_BELOW) {
        ctx.leaf_count += 1;
        ctx.leaf_ply_sum += static_cast<uint32_t>(ctx.ply);
        value = facts.static_value;
        return true;
    }
    return false;
}

namespace {

constexpr int BOARD_ROWS = 8;

// The square one diagonal step from bit s, or -1 off the board.
inline int step(int s, int drow, int dcol) {
    const int row = rowof(s) + drow;
    const int col = columnof(s) + dcol;
    if (row < 0 || row >= BOARD_ROWS || col < 0 || col >= BOARD_ROWS)
        return -1;
    return 4 * row + col / 2;
}

inline bool holds(uint32_t set, int s) {
    return s >= 0 && (set >> s & 1u) != 0;
}

} // namespace

// A man step is safe when, after it, no enemy man can jump the man that moved, nor jump the
// own man beside its old square by landing there. Only men matter: the count is used in
// endings without kings.
int safemoves(const Position &position) {
    const bool black = position.side == BLACK;
    const uint32_t own = black ? position.bm : position.wm;
    const uint32_t enemy = black ? position.wm : position.bm;
    const int forward = black ? 1 : -1;
    int count = 0;
    for (uint32_t men = own; men != 0; men &= men - 1) {
        const int s = lowestbit(men);
        for (int dcol = -1; dcol <= 1; dcol += 2) {
            const int d = step(s, forward, dcol);
            if (d < 0 || holds(occupied(position), d))
                continue;
            const uint32_t empty = ~(occupied(position) ^ (1u << s) ^ (1u << d));
            bool safe = true;
            // An enemy man in front of d jumping it backwards for us, forwards for it.
            for (int side = -1; side <= 1 && safe; side += 2) {
                const int attacker = step(d, forward, -side);
                const int landing = step(d, -forward, side);
                // Not counted, as this engine has always counted it: a White man stepping down
                // from the back rank, and the Black man two rows below that could jump it
                // and crown.
                if (!black && s >= 28 && d == s - 4 && attacker == s - 8 && landing == s - 1)
                    continue;
                if (holds(enemy, attacker) && holds(empty, landing))
                    safe = false;
            }
            // An enemy man jumping the own man on s's other forward square, landing on s.
            const int other = step(s, forward, -dcol);
            if (safe && holds(own, other) && holds(enemy, step(other, forward, -dcol)))
                safe = false;
            count += safe ? 1 : 0;
        }
    }
    return count;
}

} // namespace quor
