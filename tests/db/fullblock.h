// The lookups held against the plainest decoding there is: each block a slice uses read from
// its data file and expanded code by code into one value per position, then the slice's
// indices looked up through the engine's cache (which decodes from restart points) and
// compared with the expansion.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/position.h"
#include "db/database.h"
#include "db/dbstate.h"

namespace quortest {

// The values (CODE_WIN, CODE_LOSS, CODE_DRAW) of the count positions the slice codes in block lo,
// from the slice's first code there; fewer when the block's codes end first.
inline std::vector<int8_t> expandblock(const unsigned char *block, int valid, const quor::DbSlice &slice,
                                       int32_t lo, uint32_t count) {
    constexpr int FOUR_POSITIONS = 4;
    std::vector<int8_t> values;
    for (int at = lo == 0 ? slice.start_byte : 0; at < valid && values.size() < count; at++) {
        const int code = block[at];
        if (code >= quor::FIRST_RUN_CODE) {
            values.insert(values.end(), quor::code_span[code], static_cast<int8_t>(quor::run_value[code]));
            continue;
        }
        for (int i = 0, rest = code; i < FOUR_POSITIONS; i++, rest /= 3)
            values.push_back(static_cast<int8_t>(rest % 3));
    }
    if (values.size() > count)
        values.resize(count);
    return values;
}

struct LookupCheck {
    uint64_t compared = 0;
    uint64_t mismatches = 0;
};

// Every stride-th index (from offset) of each block-coded slice of first .. last pieces in the
// loaded databases, looked up through dblookup in slice and index order, against its block's
// expansion. The databases must have been started by the caller.
inline LookupCheck checklookups(int first, int last, uint32_t stride = 1, uint32_t offset = 0) {
    using namespace quor;
    LookupCheck check;
    const DatabaseState &db = database_state;
    std::vector<unsigned char> block(DB_BLOCK_SIZE);
    for (int n = 0; n < SLICE_COUNT; n++) {
        const SliceKey k = slicekey(n);
        const int pieces = k.bm + k.bk + k.wm + k.wk;
        const DbSlice &slice = db.slice_table[n];
        if (!slice.present || slice.value != 0 || pieces < first || pieces > last)
            continue;
        char path[DB_PATH_SIZE];
        EXPECT_TRUE(dbfilename(path, sizeof path, db.folder, slice.file_number, "cpr"));
        FILE *file = fopen(path, "rb");
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr)
            return check;
        for (int32_t lo = 0; lo < slice.start_count; lo++) {
            const uint32_t low = slice.block_starts[lo];
            const uint32_t end = lo + 1 < slice.start_count ? slice.block_starts[lo + 1] : slicesize(k);
            fseek(file, static_cast<long>(slice.first_block + lo) * DB_BLOCK_SIZE, SEEK_SET);
            const int valid = static_cast<int>(fread(block.data(), 1, DB_BLOCK_SIZE, file));
            const std::vector<int8_t> values = expandblock(block.data(), valid, slice, lo, end - low);
            EXPECT_EQ(values.size(), end - low) << "slice " << n << " block " << lo << " codes too few";
            uint32_t x = low + (stride - (low % stride) + offset) % stride;
            for (; x < end && x - low < values.size(); x += stride) {
                Position p;
                if (!dbposition(k, x, p))
                    continue;
                const int got = dblookup(p, 0, countmaterial(p));
                check.compared++;
                if (got == values[x - low] + 1)
                    continue;
                if (check.mismatches++ == 0)
                    ADD_FAILURE() << "slice " << n << " index " << x << " (block " << lo << "): lookup "
                                  << got << ", block " << values[x - low] + 1;
            }
        }
        fclose(file);
    }
    return check;
}

} // namespace quortest
