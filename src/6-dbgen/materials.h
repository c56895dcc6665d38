// The generator's unit of work: a material (the numbers of black men, black kings, white men
// and white kings), laid out as the slices the reader uses, with both sides to move, in the
// material's own orientation. One of each colour-exchanged pair is built: the canonical one,
// whose black side is ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "db/positionindex.h"

namespace quor::dbgen {

constexpr int MATERIAL_COUNT = 5 * 5 * 5 * 5;

constexpr int materialid(int bm, int bk, int wm, int wk) {
    return ((bm * 5 + bk) * 5 + wm) * 5 + wk;
}
inline int materialid(const MaterialCount &c) {
    return materialid(c.bm, c.bk, c.wm, c.wk);
}
MaterialCount materialof(int id);
inline int piecesof(const MaterialCount &c) {
    return c.bm + c.bk + c.wm + c.wk;
}
inline int largerside(const MaterialCount &c) {
    return c.bm + c.bk > c.wm + c.wk ? c.bm + c.bk : c.wm + c.wk;
}

// The colour-exchanged material when c is not the stored one.
MaterialCount canonicalmaterial(const MaterialCount &c);

// The canonical materials of one piece count with at most side_limit pieces a side and a piece
// on each side, in increasing material number. The number follows the slice order of the
// files, and every crowning leads to a material of lower number, so this is also an order in
// which each material's crownings are finished before it.
std::vector<MaterialCount> materials(int pieces, int side_limit);

// The canonical materials, each side with a piece, that one move from a position of c can
// reach (captures and crownings), c itself excluded: what solving c reads.
std::vector<MaterialCount> exits(const MaterialCount &c);

// One slice of a material: the positions with the same ranks and side to move.
struct Segment {
    SliceKey key;
    uint64_t offset; // of the slice's index 0 in the material's entries
    uint32_t size;
};

struct MaterialLayout {
    MaterialCount counts{};
    std::vector<Segment> segments;
    uint64_t size = 0;
    uint64_t offsets[DB_RANKS][DB_RANKS][2] = {};
};

MaterialLayout layout(const MaterialCount &counts);

// The entry of a position of the layout's material (in the layout's orientation).
uint64_t entryof(const MaterialLayout &layout, const Position &position);

// The ranks of a position (rows of the most advanced man of each side).
int blackrank(uint32_t bm);
int whiterank(uint32_t wm);

} // namespace quor::dbgen
