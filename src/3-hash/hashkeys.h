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
// The working copy that all hashing reads, installed by the engine's initialisation.
extern uint32_t hash_keys[HASH_KEY_COUNT];
void installhashkeys();

// The key and lock of a position; the side to move is not part of either.
void hashkey(const Position &position, uint32_t &key, uint32_t &lock);

// XORs the values of the given squares of one kind into a key and lock.
[[gnu::always_inline]] inline void xorsquares(uint32_t squares, int kind, uint32_t &key, uint32_t &lock) {
    const uint32_t *keys = hash_keys + kind * 32;
    const uint32_t *locks = hash_keys + HASH_LOCK_OFFSET + kind * 32;
    while (squares != 0) {
        const int bit = lowestbit(squares);
        squares &= squares - 1;
        key ^= keys[bit];
        lock ^= locks[bit];
    }
}

// XORs in the values of every square a move changes: turns a position's pair into the pair
// after the move, and back again. Inline, since the search calls it for every child.
[[gnu::always_inline]] inline void hashupdate(const Move &move, uint32_t &key, uint32_t &lock) {
    xorsquares(move.bm, HASH_KIND_BLACK_MAN, key, lock);
    xorsquares(move.bk, HASH_KIND_BLACK_KING, key, lock);
    xorsquares(move.wm, HASH_KIND_WHITE_MAN, key, lock);
    xorsquares(move.wk, HASH_KIND_WHITE_KING, key, lock);
}

} // namespace quor
