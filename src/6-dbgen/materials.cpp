// Materials: their order, their exits and their layout.
#include "dbgen/materials.h"

#include <algorithm>
#include <bit>

namespace quor::dbgen {

// Numbers materials, picks one orientation of each colour-exchanged pair and maps positions to
// entry numbers. Both the list of materials to build and the exits a solve depends on go through
// the same canonical form, so they name a material by the same number. The layout puts slices end
// to end, and an entry is the start of the position's slice plus its index there.
MaterialCount materialof(int id) {
    MaterialCount c{};
    c.wk = id % 5;
    id /= 5;
    c.wm = id % 5;
    id /= 5;
    c.bk = id % 5;
    c.bm = id / 5;
    return c;
}

// A piece of difference weighs 4096 and a king 16 more, so kings decide only equal totals: two
// black men against a white man and king give 4112 - 4096 = 16, so the sides are swapped. A tie
// stays unswapped.
MaterialCount canonicalmaterial(const MaterialCount &c) {
    // The material part of the reader's orientation key: more pieces, then more kings.
    if ((c.wk - c.bk) * 4112 + (c.wm - c.bm) * 4096 > 0)
        return {c.wm, c.wk, c.bm, c.bk};
    return c;
}

std::vector<MaterialCount> materials(int pieces, int side_limit) {
    std::vector<MaterialCount> list;
    for (int id = 0; id < MATERIAL_COUNT; id++) {
        const MaterialCount c = materialof(id);
        const int black = c.bm + c.bk, white = c.wm + c.wk;
        if (black + white != pieces || black == 0 || white == 0 || black > side_limit || white > side_limit)
            continue;
        if (materialid(canonicalmaterial(c)) != id)
            continue;
        list.push_back(c);
    }
    return list;
}

// Two black men against one white man have four exits: 1010, 1110, 2001 and, after swapping 1001,
// 0110.
std::vector<MaterialCount> exits(const MaterialCount &c) {
    std::vector<int> ids;
    auto add = [&](int mm, int mk, int om, int ok, bool black) {
        if (om + ok == 0)
            return; // the opponent has no piece left: a loss for him, no table
        const MaterialCount r = black ? MaterialCount{mm, mk, om, ok} : MaterialCount{om, ok, mm, mk};
        const int id = materialid(canonicalmaterial(r));
        if (id != materialid(canonicalmaterial(c)))
            ids.push_back(id);
    };
    for (int black = 0; black < 2; black++) {
        const int m = black ? c.bm : c.wm, k = black ? c.bk : c.wk;
        const int om = black ? c.wm : c.bm, ok = black ? c.wk : c.bk;
        // A move crowns at most one man, with or without a capture.
        for (int crown = 0; crown <= (m > 0 ? 1 : 0); crown++)
            for (int a = 0; a <= om; a++)
                for (int b = 0; b <= ok; b++)
                    if (a + b > 0 || crown > 0)
                        add(m - crown, k + crown, om - a, ok - b, black != 0);
    }
    // Duplicates must be adjacent for unique: with one man each, either side's crowning ends in
    // 0110.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<MaterialCount> list;
    for (int id : ids)
        list.push_back(materialof(id));
    return list;
}

MaterialLayout layout(const MaterialCount &c) {
    MaterialLayout t;
    t.counts = c;
    uint64_t offset = 0;
    for (int side = 0; side < 2; side++)
        for (int rb = 0; rb < (c.bm > 0 ? DB_RANKS : 1); rb++)
            for (int rw = 0; rw < (c.wm > 0 ? DB_RANKS : 1); rw++) {
                const SliceKey key{c.bm, c.bk, c.wm, c.wk, rb, rw, side};
                const uint32_t size = slicesize(key);
                // Set for empty slices too, though they get no segment and take no entries.
                t.offsets[rb][rw][side] = offset;
                if (size == 0)
                    continue;
                t.segments.push_back({key, offset, size});
                offset += size;
            }
    t.size = offset;
    return t;
}

// The highest bit decides: bit 8 gives rank 2. No men gives 0, the one rank that layout visits
// then.
int blackrank(uint32_t bm) {
    return bm == 0 ? 0 : (31 - std::countl_zero(bm)) / 4;
}
int whiterank(uint32_t wm) {
    return wm == 0 ? 0 : (31 - lowestbit(wm)) / 4;
}

uint64_t entryof(const MaterialLayout &t, const Position &position) {
    const SliceKey key = positionslice(position, t.counts);
    return t.offsets[key.rb][key.rw][key.side] + sliceindex(position, key);
}

} // namespace quor::dbgen
