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

struct CaptureSink {
    Move *moves;
    int32_t *values;
    int count;
};

// A sequence in progress, with the mover's and the opponent's boards kept apart so that one
// body serves both colours. The position with the jumps so far applied, and the XOR of all
// the changes so far (so that the starting position XOR move is the working position).
struct Jumping {
    uint32_t own_men, own_kings, opp_men, opp_kings;
    uint32_t move_own_men, move_own_kings, move_opp_men, move_opp_kings;
};

bool sinkfull(const CaptureSink &sink) {
    return sink.count >= MOVELIST_BOUND;
}

// One jump from `from` over `over` to `land`. The captured piece leaves at once, so a later
// jump of the same sequence may pass over or land on its square but never take it again.
template <int32_t SIDE, bool KING>
inline void makejump(Jumping &w, uint32_t from, uint32_t over, uint32_t land) {
    if (w.opp_men & over) {
        w.opp_men ^= over;
        w.move_opp_men ^= over;
    } else {
        w.opp_kings ^= over;
        w.move_opp_kings ^= over;
    }
    if (KING) {
        w.own_kings ^= from | land;
        w.move_own_kings ^= from | land;
    } else if (land & crownrow<SIDE>()) {
        // Crowned on arrival; the man's sequence ends here.
        w.own_men ^= from;
        w.move_own_men ^= from;
        w.own_kings ^= land;
        w.move_own_kings ^= land;
    } else {
        w.own_men ^= from | land;
        w.move_own_men ^= from | land;
    }
}

template <int32_t SIDE, bool KING, Store STORE>
inline void appendcapture(const Jumping &w, CaptureSink &sink, uint32_t square) {
    if (STORE != Store::COUNT) {
        Move &m = sink.moves[sink.count];
        if (SIDE == BLACK)
            m = {w.move_own_men, w.move_own_kings, w.move_opp_men, w.move_opp_kings};
        else
            m = {w.move_opp_men, w.move_opp_kings, w.move_own_men, w.move_own_kings};
    }
    if (STORE == Store::FULL) {
        int32_t value =
            CAPTURED_MAN_VALUE * popcount(w.move_opp_men) + CAPTURED_KING_VALUE * popcount(w.move_opp_kings);
        if (square & CENTRE)
            value += KING ? KING_CENTRE_BONUS : MAN_CENTRE_BONUS;
        if (!KING && w.move_own_kings != 0)
            value += CROWNING_BONUS;
        sink.values[sink.count] = value;
    }
    sink.count++;
}

// The recursive step of one sequence, for the piece standing on `square`: follow every jump
// it has, in its directions' order, each from the same working position; append when it has
// none. One instance per colour and piece kind (the row parity only changes the offsets,
// which the tables hold). Stops once the list is full.
template <int32_t SIDE, bool KING, Store STORE>
void continuecapture(const Jumping &w, CaptureSink &sink, int square) {
    // Kings try all four directions in table order; men their two forward ones.
    constexpr int first = KING || SIDE == BLACK ? UP_LEFT : DOWN_LEFT;
    constexpr int last = KING || SIDE == WHITE ? DOWN_RIGHT : UP_RIGHT;

    const uint32_t opp = w.opp_men | w.opp_kings;
    const uint32_t empty = ~(w.own_men | w.own_kings | opp);
    bool jumped = false;
    for (int d = first; d <= last; d++) {
        const uint32_t over = JUMPS.over[d][square];
        const uint32_t land = JUMPS.land[d][square];
        if ((over & opp) == 0 || (land & empty) == 0)
            continue;
        jumped = true;
        Jumping next = w;
        makejump<SIDE, KING>(next, 1u << square, over, land);
        continuecapture<SIDE, KING, STORE>(next, sink, lowestbit(land));
        if (sinkfull(sink))
            return;
    }
    if (!jumped)
        appendcapture<SIDE, KING, STORE>(w, sink, 1u << square);
}

// The sequences that start with the jumps landing on `landings`, in ascending order.
template <int32_t SIDE, bool KING, Store STORE>
inline void firstjumps(const Jumping &start, CaptureSink &sink, uint32_t landings, Direction d, int offset) {
    for (; landings != 0 && !sinkfull(sink); landings &= landings - 1) {
        const int land = lowestbit(landings);
        const int from = land - offset;
        Jumping w = start;
        makejump<SIDE, KING>(w, 1u << from, JUMPS.over[d][from], 1u << land);
        continuecapture<SIDE, KING, STORE>(w, sink, land);
    }
}

template <int32_t SIDE, Store STORE, bool MEN = true>
void capturesof(uint32_t men, uint32_t kings, uint32_t opp_men, uint32_t opp_kings, CaptureSink &sink) {
    const Jumping start{men, kings, opp_men, opp_kings, 0, 0, 0, 0};
    const uint32_t opp = opp_men | opp_kings;
    const uint32_t empty = ~(men | kings | opp);
    if (!MEN) {
    } else if (SIDE == BLACK) {
        firstjumps<SIDE, false, STORE>(start, sink, jumpsupleft_odd(men, opp, empty), UP_LEFT, JUMP_UP_LEFT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsupleft_even(men, opp, empty), UP_LEFT, JUMP_UP_LEFT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsupright_odd(men, opp, empty), UP_RIGHT,
                                       JUMP_UP_RIGHT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsupright_even(men, opp, empty), UP_RIGHT,
                                       JUMP_UP_RIGHT);
    } else {
        firstjumps<SIDE, false, STORE>(start, sink, jumpsdownleft_even(men, opp, empty), DOWN_LEFT,
                                       JUMP_DOWN_LEFT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsdownleft_odd(men, opp, empty), DOWN_LEFT,
                                       JUMP_DOWN_LEFT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsdownright_even(men, opp, empty), DOWN_RIGHT,
                                       JUMP_DOWN_RIGHT);
        firstjumps<SIDE, false, STORE>(start, sink, jumpsdownright_odd(men, opp, empty), DOWN_RIGHT,
                                       JUMP_DOWN_RIGHT);
    }
    if (kings == 0)
        return;
    firstjumps<SIDE, true, STORE>(start, sink, jumpsupleft_even(kings, opp, empty), UP_LEFT, JUMP_UP_LEFT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsupleft_odd(kings, opp, empty), UP_LEFT, JUMP_UP_LEFT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsupright_even(kings, opp, empty), UP_RIGHT, JUMP_UP_RIGHT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsupright_odd(kings, opp, empty), UP_RIGHT, JUMP_UP_RIGHT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsdownleft_even(kings, opp, empty), DOWN_LEFT,
                                  JUMP_DOWN_LEFT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsdownleft_odd(kings, opp, empty), DOWN_LEFT,
                                  JUMP_DOWN_LEFT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsdownright_even(kings, opp, empty), DOWN_RIGHT,
                                  JUMP_DOWN_RIGHT);
    firstjumps<SIDE, true, STORE>(start, sink, jumpsdownright_odd(kings, opp, empty), DOWN_RIGHT,
                                  JUMP_DOWN_RIGHT);
}

// The men's sequences of the whole side: first landings for all men at once, and only the
// landings from which a man can jump again are followed one by one.
template <int32_t SIDE> int mensequences(uint32_t men, uint32_t opp, uint32_t empty) {
    const uint32_t left = forwardleft<SIDE>(forwardleft<SIDE>(men) & opp) & empty;
    const uint32_t right = forwardright<SIDE>(forwardright<SIDE>(men) & opp) & empty;
    if ((left | right) == 0)
        return 0;
    const uint32_t again =
        backleft<SIDE>(backleft<SIDE>(empty) & opp) | backright<SIDE>(backright<SIDE>(empty) & opp);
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
    CaptureSink sink{nullptr, nullptr, mensequences<SIDE>(men, opp, empty)};
    if (kings != 0 && !sinkfull(sink))
        capturesof<SIDE, Store::COUNT, false>(men, kings, opp_men, opp_kings, sink);
    return sink.count < MOVELIST_BOUND ? sink.count : MOVELIST_BOUND;
}

// The jumps of the men of one direction and row parity that end their sequences at once,
// written in ascending order of landing square, with their ordering values when `values` is
// given (the same as the full walk gives them: one piece taken, the landing square, a crown).
template <int32_t SIDE>
int writesinglejumps(uint32_t landings, int offset, Direction d, uint32_t opp_kings, Move *moves,
                     int32_t *values, int n) {
    for (; landings != 0 && n < MOVELIST_BOUND; landings &= landings - 1) {
        const int land = lowestbit(landings);
        const int from = land - offset;
        const uint32_t over = JUMPS.over[d][from];
        const uint32_t to = 1u << land;
        const bool crowns = (to & crownrow<SIDE>()) != 0;
        const uint32_t men = (1u << from) | (crowns ? 0 : to);
        const uint32_t kings = crowns ? to : 0;
        const uint32_t taken_men = over & ~opp_kings;
        const uint32_t taken_kings = over & opp_kings;
        if (values != nullptr)
            values[n] = (taken_kings != 0 ? CAPTURED_KING_VALUE : CAPTURED_MAN_VALUE) +
                        ((to & CENTRE) != 0 ? MAN_CENTRE_BONUS : 0) + (crowns ? CROWNING_BONUS : 0);
        moves[n++] = SIDE == BLACK ? Move{men, kings, taken_men, taken_kings}
                                   : Move{taken_men, taken_kings, men, kings};
    }
    return n;
}

// The common case, where every capture is a single jump by a man: the list in generator
// order without copying working positions, or -1 when a king can capture or a man can go on.
template <int32_t SIDE>
int singlejumps(uint32_t men, uint32_t kings, uint32_t opp_men, uint32_t opp_kings, Move *moves,
                int32_t *values) {
    const uint32_t opp = opp_men | opp_kings;
    const uint32_t empty = ~(men | kings | opp);
    const uint32_t left = forwardleft<SIDE>(forwardleft<SIDE>(men) & opp) & empty;
    const uint32_t right = forwardright<SIDE>(forwardright<SIDE>(men) & opp) & empty;
    const uint32_t again =
        backleft<SIDE>(backleft<SIDE>(empty) & opp) | backright<SIDE>(backright<SIDE>(empty) & opp);
    if (((left | right) & again) != 0)
        return -1;
    if (kings != 0 && ((stepupleft(stepupleft(kings) & opp) | stepupright(stepupright(kings) & opp) |
                        stepdownleft(stepdownleft(kings) & opp) | stepdownright(stepdownright(kings) & opp)) &
                       empty) != 0)
        return -1;
    // A man on a square the host also gives a king would be two pieces; leave it to the full walk.
    if ((men & kings) != 0 || (opp_men & opp_kings) != 0)
        return -1;
    int n = 0;
    if (SIDE == BLACK) {
        n = writesinglejumps<SIDE>(left & ODD_ROWS, JUMP_UP_LEFT, UP_LEFT, opp_kings, moves, values, n);
        n = writesinglejumps<SIDE>(left & EVEN_ROWS, JUMP_UP_LEFT, UP_LEFT, opp_kings, moves, values, n);
        n = writesinglejumps<SIDE>(right & ODD_ROWS, JUMP_UP_RIGHT, UP_RIGHT, opp_kings, moves, values, n);
        n = writesinglejumps<SIDE>(right & EVEN_ROWS, JUMP_UP_RIGHT, UP_RIGHT, opp_kings, moves, values, n);
    } else {
        n = writesinglejumps<SIDE>(left & EVEN_ROWS, JUMP_DOWN_LEFT, DOWN_LEFT, opp_kings, moves, values, n);
        n = writesinglejumps<SIDE>(left & ODD_ROWS, JUMP_DOWN_LEFT, DOWN_LEFT, opp_kings, moves, values, n);
        n = writesinglejumps<SIDE>(right & EVEN_ROWS, JUMP_DOWN_RIGHT, DOWN_RIGHT, opp_kings, moves, values,
                                   n);
        n = writesinglejumps<SIDE>(right & ODD_ROWS, JUMP_DOWN_RIGHT, DOWN_RIGHT, opp_kings, moves, values,
                                   n);
    }
    return n;
}

int quickcaptures(const Position &p, Move *moves, int32_t *values) {
    return p.side == BLACK ? singlejumps<BLACK>(p.bm, p.bk, p.wm, p.wk, moves, values)
                           : singlejumps<WHITE>(p.wm, p.wk, p.bm, p.bk, moves, values);
}

template <Store STORE> int captures(const Position &p, CaptureSink &sink) {
    if (p.side == BLACK)
        capturesof<BLACK, STORE>(p.bm, p.bk, p.wm, p.wk, sink);
    else
        capturesof<WHITE, STORE>(p.wm, p.wk, p.bm, p.bk, sink);
    return sink.count;
}

} // namespace

int generatecaptures(const Position &position, MoveList &list, int32_t *values, int recommended) {
    int count = quickcaptures(position, list.moves, values);
    if (count < 0) {
        CaptureSink sink{list.moves, values, 0};
        count = captures<Store::FULL>(position, sink);
    }
    board::addrecommendedbonus(values, recommended);
    return count;
}

int board::capturemoves(const Position &position, Move *moves) {
    const int quick = quickcaptures(position, moves, nullptr);
    if (quick >= 0)
        return quick;
    CaptureSink sink{moves, nullptr, 0};
    return captures<Store::MOVES>(position, sink);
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
