#include <algorithm>

#include "eval/evaluate.h"
#include "search/node.h"
#include "search/search.h"

namespace quor {

namespace {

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

// Built into alphabeta, its only caller, in the link-time build: out of line the node's facts
// and depths go through memory, which costs the whole search about 5 % more instructions. The
// attribute is on the definition alone, so builds without link-time optimisation call it as
// usual; the compiler's warning that such a function might not be inlinable is expected there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] bool staticphase(SearchContext &ctx, Position &position, int depth, int gamma, int iid,
                                        NodeFacts &facts, int &effective_depth, int &carry_big,
                                        int &carry_small, int &value) {
    const int database_pieces = ctx.database_pieces;
    // The principal variation is searched half a ply deeper.
    int f = facts.pv_mark ? depth + HALF_PLY : depth;

    // Depth follows the distance of the static value from the window.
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

    // In endings without kings a side short of safe moves may be in zugzwang.
    int mobility = MOBILITY_UNKNOWN;
    if (!facts.has_capture && (position.bk | position.wk) == 0 && facts.static_value > gamma)
        mobility = safemoves(position);

    // Static cutoff far above the bound.
    if (!facts.pv_mark && !facts.has_capture && !facts.threatened && mobility >= MIN_MOBILITY &&
        depth < CUT_MAX_DEPTH && facts.static_value != NO_STATIC &&
        facts.static_value - (CUT_BASE + CUT_PER_DEPTH * std::max(depth, 0)) > gamma) {
        value = facts.static_value;
        return true;
    }

    // Depth used up. Captures are always resolved, and so are threats near the bound.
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
#pragma GCC diagnostic pop

namespace {

// One diagonal step of every square of a set at once, up being towards higher rows. On even
// rows bit b lies left of the square above it, on odd rows right of it, so the shift depends
// on the row; squares that would leave the board are dropped first.
constexpr uint32_t EVEN_ROWS = 0x0F0F0F0Fu;
constexpr uint32_t ODD_ROWS = 0xF0F0F0F0u;
constexpr uint32_t LEFT_FILE = 0x11111111u;  // bit % 4 == 0: column 0 on even rows
constexpr uint32_t RIGHT_FILE = 0x88888888u; // bit % 4 == 3: column 7 on odd rows
constexpr uint32_t ROW_6 = 0x0F000000u;

constexpr uint32_t upleft(uint32_t x) {
    return ((x & EVEN_ROWS & ~LEFT_FILE) << 3) | ((x & ODD_ROWS) << 4);
}
constexpr uint32_t upright(uint32_t x) {
    return ((x & EVEN_ROWS) << 4) | ((x & ODD_ROWS & ~RIGHT_FILE) << 5);
}
constexpr uint32_t downleft(uint32_t x) {
    return ((x & EVEN_ROWS & ~LEFT_FILE) >> 5) | ((x & ODD_ROWS) >> 4);
}
constexpr uint32_t downright(uint32_t x) {
    return ((x & EVEN_ROWS) >> 4) | ((x & ODD_ROWS & ~RIGHT_FILE) >> 3);
}

static_assert(upleft(1u << 9) == 1u << 12 && upright(1u << 9) == 1u << 13);
static_assert(upleft(1u << 12) == 1u << 16 && upright(1u << 12) == 1u << 17 && upright(1u << 15) == 0);
static_assert(downleft(1u << 29) == 1u << 25 && downright(1u << 29) == 1u << 26);
static_assert(downleft(1u << 24) == 0 && downright(1u << 24) == 1u << 20);

} // namespace

// A man step from s to d is safe when, after it, no enemy man can jump the man on d (from
// either square in front of d, landing behind it, which may be s itself), nor jump the own
// man on s's other forward square landing on s. Only men matter: the count is used in
// endings without kings. Each direction is counted for all men at once: the bad target
// squares are found from the enemy men, then mapped back to the men that would step there.
int safemoves(const Position &position) {
    const uint32_t empty = ~occupied(position);
    if (position.side == BLACK) {
        const uint32_t own = position.bm, enemy = position.wm;
        // Up-left: a jump from up-right lands down-left of d; one from up-left lands on s.
        const uint32_t bad_left = (downleft(enemy) & upright(empty)) | downright(enemy);
        const uint32_t safe_left =
            own & downright(empty) & ~downright(bad_left) & ~(downleft(own) & downleft(downleft(enemy)));
        const uint32_t bad_right = downleft(enemy) | (downright(enemy) & upleft(empty));
        const uint32_t safe_right =
            own & downleft(empty) & ~downleft(bad_right) & ~(downright(own) & downright(downright(enemy)));
        return popcount(safe_left) + popcount(safe_right);
    }
    const uint32_t own = position.wm, enemy = position.bm;
    // Not counted, as this engine has always counted it: a White man stepping down-left from
    // the back rank, and the Black man below that could jump it and crown.
    const uint32_t bad_left = (upleft(enemy) & downright(empty) & ~ROW_6) | upright(enemy);
    const uint32_t safe_left =
        own & upright(empty) & ~upright(bad_left) & ~(upleft(own) & upleft(upleft(enemy)));
    const uint32_t bad_right = upleft(enemy) | (upright(enemy) & downleft(empty));
    const uint32_t safe_right =
        own & upleft(empty) & ~upleft(bad_right) & ~(upright(own) & upright(upright(enemy)));
    return popcount(safe_left) + popcount(safe_right);
}

} // namespace quor
