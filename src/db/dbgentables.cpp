// The generator's material tables: layout, and the way from a position to its entry and back.
#include <algorithm>

#include "db/dbgentables.h"

namespace quor::dbgen {

// Offsets are a running sum with side outermost, so all slices of side 0 come before those of side
// 1. A colour without men has no rank to vary and gets the single rank 0.
void layout(MaterialTable &table, const MaterialCount &c) {
    table.counts = c;
    table.segments.clear();
    uint64_t offset = 0;
    for (int side = 0; side < 2; side++)
        for (int rb = 0; rb < (c.bm > 0 ? DB_RANKS : 1); rb++)
            for (int rw = 0; rw < (c.wm > 0 ? DB_RANKS : 1); rw++) {
                const SliceKey key{c.bm, c.bk, c.wm, c.wk, rb, rw, side};
                const uint32_t size = slicesize(key);
                table.offsets[rb][rw][side] = offset;
                // An empty slice gets no segment, so segment offsets strictly increase, as the
                // binary search in entryposition needs.
                if (size == 0)
                    continue;
                table.segments.push_back({key, offset, size});
                offset += size;
            }
    table.size = offset;
}

bool entryposition(const MaterialTable &table, uint64_t i, Position &position) {
    // Finds the first segment starting beyond i and steps back one: with offsets 0, 10 and 25, i =
    // 10 gives the second segment at local index 0. i must be below table.size.
    auto after = std::upper_bound(table.segments.begin(), table.segments.end(), i,
                                  [](uint64_t x, const Segment &s) { return x < s.offset; });
    const Segment &s = *(after - 1);
    return dbposition(s.key, static_cast<uint32_t>(i - s.offset), position);
}

// Inverse of entryposition; the position must have exactly the table's piece counts.
uint64_t entryof(const MaterialTable &table, const Position &position) {
    const SliceKey key = positionslice(position, table.counts);
    return table.offsets[key.rb][key.rw][key.side] + sliceindex(position, key);
}

uint8_t tablevalue(const Tables &tables, const Position &position) {
    const MaterialCount c = countmaterial(position);
    const int black = c.bm + c.bk, white = c.wm + c.wk;
    if ((position.side == BLACK ? black : white) == 0)
        return DB_LOSS;
    if ((position.side == BLACK ? white : black) == 0)
        return DB_WIN;
    // materialid gives each count one base-5 digit, so a count of 5 would alias another material:
    // 0,0,0,5 and 0,0,1,0 both give 5.
    if (black > DB_MAX_COUNT || white > DB_MAX_COUNT)
        return UNKNOWN;
    const MaterialTable *t = tables.material[materialid(c)];
    if (t != nullptr && t->ready)
        return t->value[entryof(*t, position)];
    // The colour-exchanged twin: the same player is to move, so the result stands as it is.
    const Position twin{rev32(position.wm), rev32(position.wk), rev32(position.bm), rev32(position.bk),
                        position.side ^ SIDE_FLIP};
    // One man against two is found here, for example, since the driver keeps only the material
    // whose black side is ahead.
    t = tables.material[materialid(c.wm, c.wk, c.bm, c.bk)];
    if (t != nullptr && t->ready)
        return t->value[entryof(*t, twin)];
    return UNKNOWN;
}

} // namespace quor::dbgen
