// Hash keys and locks: the XOR of fixed random values of every piece on its square. The
// values are part of the opening book's file format.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor {

// Entry kind * 32 + bit is the key value, 128 + kind * 32 + bit the lock value, of a piece of
// kind 0 black man, 1 black king, 2 white man, 3 white king.
constexpr int HASH_KEY_COUNT = 256;
constexpr int HASH_LOCK_OFFSET = 128;
constexpr int HASH_KIND_BLACK_MAN = 0;
constexpr int HASH_KIND_BLACK_KING = 1;
constexpr int HASH_KIND_WHITE_MAN = 2;
constexpr int HASH_KIND_WHITE_KING = 3;
extern const uint32_t HASH_KEY_TABLE[HASH_KEY_COUNT];
// The working copy that all hashing reads, installed by the engine's initialisation: for each
// kind * 32 + bit, the key value in the low half and the lock value in the high half, so that
// one load and one XOR update both.
constexpr int HASH_PAIR_COUNT = HASH_LOCK_OFFSET;
extern uint64_t hash_pairs[HASH_PAIR_COUNT];
void installhashkeys();

// The key and lock of a position; the side to move is not part of either.
void hashkey(const Position &position, uint32_t &key, uint32_t &lock);

// XORs the values of the given squares of one kind into a key and lock held as one pair.
[[gnu::always_inline]] inline void xorsquares(uint32_t squares, int kind, uint64_t &pair) {
    const uint64_t *pairs = hash_pairs + kind * 32;
    while (squares != 0) {
        pair ^= pairs[lowestbit(squares)];
        squares &= squares - 1;
    }
}

// XORs in the values of every square a move changes: turns a position's pair into the pair
// after the move, and back again. Inline, since the search calls it for every child.
[[gnu::always_inline]] inline void hashupdate(const Move &move, uint32_t &key, uint32_t &lock) {
    uint64_t pair = key | static_cast<uint64_t>(lock) << 32;
    xorsquares(move.bm, HASH_KIND_BLACK_MAN, pair);
    xorsquares(move.bk, HASH_KIND_BLACK_KING, pair);
    xorsquares(move.wm, HASH_KIND_WHITE_MAN, pair);
    xorsquares(move.wk, HASH_KIND_WHITE_KING, pair);
    key = static_cast<uint32_t>(pair);
    lock = static_cast<uint32_t>(pair >> 32);
}

} // namespace quor
