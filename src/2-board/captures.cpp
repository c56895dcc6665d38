// Capture generation: every complete jump sequence of the side to move, in a fixed order
// (the stored formats address moves by their index in it), with ordering values.
//
// Order: the first jumps are taken group by group (men before kings; one direction and one
// row parity to a group; landing squares ascending inside a group), and each sequence is
// followed depth first, trying at every square the directions of the moving piece in its
// fixed order. Sequences that take the same pieces along different routes and end on the
// same square are listed once per route.
#include <cstdint>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/movegen.h"

namespace quor {
namespace {

using namespace board;

// Per-man and per-king ordering terms of a finished sequence.
constexpr int32_t CAPTURED_MAN_VALUE = 10;
constexpr int32_t CAPTURED_KING_VALUE = 13;
constexpr int32_t MAN_CENTRE_BONUS = 1;
constexpr int32_t KING_CENTRE_BONUS = 2;
constexpr int32_t CROWNING_BONUS = 3;

enum class Store { FULL, MOVES, COUNT };

// Where a list goes. The walks pass the count along and return it, so that it stays in a
// register rather than being stored and read back at every sequence.
struct CaptureSink {
    Move *moves;
    int32_t *values;
};

constexpr bool full(int count) {
    return count >= MOVELIST_BOUND;
}

// What every sequence of one position reads: the opponent's boards, the squares empty before
// the first jump, and the mover's men with the landings from which a man could jump again.
struct Walk {
    uint32_t own_men, own_kings, opp_men, opp_kings, opp, empty, again;
};

// Shifts by a signed bit offset known at compile time.
template <int OFFSET> constexpr uint32_t shiftedby(uint32_t x) {
    return OFFSET > 0 ? x << OFFSET : x >> -OFFSET;
}

// The bit offset of one diagonal step from a square of each row parity (even, odd), by
// direction: up-left, up-right, down-left, down-right. A jump is two steps, one from each parity.
enum Direction { UP_LEFT, UP_RIGHT, DOWN_LEFT, DOWN_RIGHT, DIRECTIONS };
constexpr int STEP_OFFSET[DIRECTIONS][2] = {{3, 4}, {4, 5}, {-5, -4}, {-4, -3}};
static_assert(STEP_OFFSET[UP_LEFT][0] + STEP_OFFSET[UP_LEFT][1] == JUMP_UP_LEFT);
static_assert(STEP_OFFSET[UP_RIGHT][0] + STEP_OFFSET[UP_RIGHT][1] == JUMP_UP_RIGHT);
static_assert(STEP_OFFSET[DOWN_LEFT][0] + STEP_OFFSET[DOWN_LEFT][1] == JUMP_DOWN_LEFT);
static_assert(STEP_OFFSET[DOWN_RIGHT][0] + STEP_OFFSET[DOWN_RIGHT][1] == JUMP_DOWN_RIGHT);

// A finished sequence: the mover's masks, the pieces taken (a square a host gave both a man
// and a king counts as the man first, as it is the man a jump over it takes), and the value.
template <int32_t SIDE, bool KING, Store STORE>
[[gnu::always_inline]] inline int appendcapture(const CaptureSink &sink, int n, uint32_t own_men,
                                                uint32_t own_kings, uint32_t taken_men, uint32_t taken_kings,
                                                uint32_t at) {
    if (STORE != Store::COUNT)
        sink.moves[n] = SIDE == BLACK ? Move{own_men, own_kings, taken_men, taken_kings}
                                      : Move{taken_men, taken_kings, own_men, own_kings};
    if (STORE == Store::FULL) {
        // The bonuses are added without a branch: whether a sequence ends in the centre or
        // crowns is a coin toss for the predictor.
        constexpr int32_t CENTRE_BONUS = KING ? KING_CENTRE_BONUS : MAN_CENTRE_BONUS;
        int32_t value =
            CAPTURED_MAN_VALUE * popcount(taken_men) + CAPTURED_KING_VALUE * popcount(taken_kings);
        value += CENTRE_BONUS * static_cast<int32_t>((at & CENTRE) != 0);
        if (!KING)
            value += CROWNING_BONUS * static_cast<int32_t>(own_kings != 0);
        sink.values[n] = value;
    }
    return n + 1;
}

// The end of a man's sequence on `at`, having taken `taken`. A man crowned on arrival ends
// there: from the crowning row it has no square ahead.
template <int32_t SIDE, Store STORE>
[[gnu::always_inline]] inline int manend(const Walk &w, const CaptureSink &sink, int n, uint32_t origin,
                                         uint32_t at, uint32_t taken) {
    const uint32_t crowned = at & crownrow<SIDE>();
    return appendcapture<SIDE, false, STORE>(sink, n, origin | (at ^ crowned), crowned, taken & w.opp_men,
                                             taken & ~w.opp_men, at);
}

// A man on `at`: its jumps, left before right, each followed to its end. Everything it
// reads lies ahead of it, where nothing has changed since the first jump (the squares it
// left and the pieces it took lie behind), so the starting boards serve throughout.
template <int32_t SIDE, Store STORE>
int manwalk(const Walk &w, const CaptureSink &sink, int n, uint32_t origin, uint32_t at, uint32_t taken) {
    const uint32_t over_left = forwardleft<SIDE>(at) & w.opp;
    const uint32_t over_right = forwardright<SIDE>(at) & w.opp;
    const uint32_t left = forwardleft<SIDE>(over_left) & w.empty;
    const uint32_t right = forwardright<SIDE>(over_right) & w.empty;
    if ((left | right) == 0)
        return manend<SIDE, STORE>(w, sink, n, origin, at, taken);
    if (left != 0) {
        n = manwalk<SIDE, STORE>(w, sink, n, origin, left, taken | over_left);
        if (full(n))
            return n;
    }
    if (right != 0)
        n = manwalk<SIDE, STORE>(w, sink, n, origin, right, taken | over_right);
    return n;
}

// A king on `at`, having left `origin`: its jumps in direction order, each followed to its
// end. The pieces it took leave at once, so a later jump may pass over or land on their
// squares but never take them again; the square it left is empty unless a man of its own
// shares it. `others` holds the mover's pieces that stay put.
template <int32_t SIDE, Store STORE>
int kingwalk(const Walk &w, const CaptureSink &sink, int n, uint32_t origin, uint32_t others, uint32_t at,
             uint32_t taken_men, uint32_t taken_kings) {
    const uint32_t live_men = w.opp_men & ~taken_men;
    const uint32_t live = live_men | (w.opp_kings & ~taken_kings);
    const uint32_t empty = ~(others | live);
    const uint32_t over_ul = stepupleft(at) & live, over_ur = stepupright(at) & live;
    const uint32_t over_dl = stepdownleft(at) & live, over_dr = stepdownright(at) & live;
    const uint32_t ul = stepupleft(over_ul) & empty, ur = stepupright(over_ur) & empty;
    const uint32_t dl = stepdownleft(over_dl) & empty, dr = stepdownright(over_dr) & empty;
    if ((ul | ur | dl | dr) == 0)
        return appendcapture<SIDE, true, STORE>(sink, n, 0, origin ^ at, taken_men, taken_kings, at);
    const auto follow = [&](uint32_t land, uint32_t over) __attribute__((always_inline)) {
        n = kingwalk<SIDE, STORE>(w, sink, n, origin, others, land, taken_men | (over & live_men),
                                  taken_kings | (over & ~live_men));
        return full(n);
    };
    if (ul != 0 && follow(ul, over_ul))
        return n;
    if (ur != 0 && follow(ur, over_ur))
        return n;
    if (dl != 0 && follow(dl, over_dl))
        return n;
    if (dr != 0)
        follow(dr, over_dr);
    return n;
}

// The sequences whose first jump, in direction D by a piece on a row of the given parity,
// lands on one of `landings` (the landings of every parity may be given), in ascending order.
// A man's landing from which it cannot go on ends its sequence at once.
template <int32_t SIDE, bool KING, Store STORE, Direction D, int PARITY>
[[gnu::always_inline]] inline int firstjumps(const Walk &w, const CaptureSink &sink, int n,
                                             uint32_t landings) {
    constexpr int JUMP = STEP_OFFSET[D][0] + STEP_OFFSET[D][1];
    for (landings &= PARITY != 0 ? ODD_ROWS : EVEN_ROWS; landings != 0 && !full(n);
         landings &= landings - 1) {
        const uint32_t to = landings & (0u - landings);
        const uint32_t from = shiftedby<-JUMP>(to);
        const uint32_t over = shiftedby<STEP_OFFSET[D][PARITY]>(from);
        if (KING)
            n = kingwalk<SIDE, STORE>(w, sink, n, from, w.own_men | (w.own_kings & ~from), to,
                                      over & w.opp_men, over & ~w.opp_men);
        else if ((to & w.again) == 0)
            n = manend<SIDE, STORE>(w, sink, n, from, to, over);
        else
            n = manwalk<SIDE, STORE>(w, sink, n, from, to, over);
    }
    return n;
}

// Every sequence of the side to move in generator order, listed after the n given; with MEN
// false, the kings' alone. Returns the count.
template <int32_t SIDE, Store STORE, bool MEN = true>
int capturesof(uint32_t men, uint32_t kings, uint32_t opp_men, uint32_t opp_kings, const CaptureSink &sink,
               int n) {
    const uint32_t opp = opp_men | opp_kings;
    const uint32_t empty = ~(men | kings | opp);
    Walk w{men, kings, opp_men, opp_kings, opp, empty, 0};
    if (MEN) {
        const uint32_t left = manjumpsleft<SIDE>(men, opp, empty);
        const uint32_t right = manjumpsright<SIDE>(men, opp, empty);
        if ((left | right) != 0) {
            w.again = manjumpsfrom<SIDE>(opp, empty);
            if (SIDE == BLACK) {
                n = firstjumps<SIDE, false, STORE, UP_LEFT, 1>(w, sink, n, left);
                n = firstjumps<SIDE, false, STORE, UP_LEFT, 0>(w, sink, n, left);
                n = firstjumps<SIDE, false, STORE, UP_RIGHT, 1>(w, sink, n, right);
                n = firstjumps<SIDE, false, STORE, UP_RIGHT, 0>(w, sink, n, right);
            } else {
                n = firstjumps<SIDE, false, STORE, DOWN_LEFT, 0>(w, sink, n, left);
                n = firstjumps<SIDE, false, STORE, DOWN_LEFT, 1>(w, sink, n, left);
                n = firstjumps<SIDE, false, STORE, DOWN_RIGHT, 0>(w, sink, n, right);
                n = firstjumps<SIDE, false, STORE, DOWN_RIGHT, 1>(w, sink, n, right);
            }
        }
    }
    if (kings == 0)
        return n;
    const uint32_t ul = landupleft(kings) & stepupleft(opp) & empty;
    const uint32_t ur = landupright(kings) & stepupright(opp) & empty;
    const uint32_t dl = landdownleft(kings) & stepdownleft(opp) & empty;
    const uint32_t dr = landdownright(kings) & stepdownright(opp) & empty;
    if ((ul | ur | dl | dr) == 0)
        return n;
    n = firstjumps<SIDE, true, STORE, UP_LEFT, 0>(w, sink, n, ul);
    n = firstjumps<SIDE, true, STORE, UP_LEFT, 1>(w, sink, n, ul);
    n = firstjumps<SIDE, true, STORE, UP_RIGHT, 0>(w, sink, n, ur);
    n = firstjumps<SIDE, true, STORE, UP_RIGHT, 1>(w, sink, n, ur);
    n = firstjumps<SIDE, true, STORE, DOWN_LEFT, 0>(w, sink, n, dl);
    n = firstjumps<SIDE, true, STORE, DOWN_LEFT, 1>(w, sink, n, dl);
    n = firstjumps<SIDE, true, STORE, DOWN_RIGHT, 0>(w, sink, n, dr);
    return firstjumps<SIDE, true, STORE, DOWN_RIGHT, 1>(w, sink, n, dr);
}

// The men's sequences of the whole side: first landings for all men at once, and only the
// landings from which a man can jump again are followed one by one.
template <int32_t SIDE> int mensequences(uint32_t men, uint32_t opp, uint32_t empty) {
    const uint32_t left = manjumpsleft<SIDE>(men, opp, empty);
    const uint32_t right = manjumpsright<SIDE>(men, opp, empty);
    if ((left | right) == 0)
        return 0;
    const uint32_t again = manjumpsfrom<SIDE>(opp, empty);
    int n = popcount(left & ~again) + popcount(right & ~again);
    for (uint32_t x = left & again; x != 0; x &= x - 1)
        n += mansequences<SIDE>(x & (0u - x), opp, empty);
    for (uint32_t x = right & again; x != 0; x &= x - 1)
        n += mansequences<SIDE>(x & (0u - x), opp, empty);
    return n;
}

template <int32_t SIDE>
int countcaptures(uint32_t men, uint32_t kings, uint32_t opp_men, uint32_t opp_kings) {
    const uint32_t opp = opp_men | opp_kings;
    const uint32_t empty = ~(men | kings | opp);
    int n = mensequences<SIDE>(men, opp, empty);
    const CaptureSink nowhere{nullptr, nullptr};
    if (kings != 0 && !full(n))
        n = capturesof<SIDE, Store::COUNT, false>(men, kings, opp_men, opp_kings, nowhere, n);
    return n < MOVELIST_BOUND ? n : MOVELIST_BOUND;
}

template <Store STORE> int captures(const Position &p, const CaptureSink &sink) {
    return p.side == BLACK ? capturesof<BLACK, STORE>(p.bm, p.bk, p.wm, p.wk, sink, 0)
                           : capturesof<WHITE, STORE>(p.wm, p.wk, p.bm, p.bk, sink, 0);
}

} // namespace

int generatecaptures(const Position &position, MoveList &list, int32_t *values, int recommended) {
    const CaptureSink sink{list.moves, values};
    const int count = captures<Store::FULL>(position, sink);
    board::addrecommendedbonus(values, recommended);
    return count;
}

int board::capturemoves(const Position &position, Move *moves) {
    return captures<Store::MOVES>(position, CaptureSink{moves, nullptr});
}

int board::capturecount(const Position &position) {
    if (position.side == BLACK)
        return countcaptures<BLACK>(position.bm, position.bk, position.wm, position.wk);
    return countcaptures<WHITE>(position.wm, position.wk, position.bm, position.bk);
}

int cancapture(const Position &position) {
    return board::sidecancapture(position.side, position.bm, position.bk, position.wm, position.wk) ? 1 : 0;
}

} // namespace quor
