// The files of a build and the order of its materials.
#include "dbgen/build.h"

#include "db/database.h"

#include <algorithm>
#include <filesystem>

#include "dbgen/results.h"
#include "dbgen/setwriter.h"
#include "dbgen/solve.h"

namespace quor::dbgen {

namespace {

// The seven-piece set has four pieces a side, so its captures lead to the smaller materials
// with four pieces on one side (four against one or two). The smaller files keep three a side
// as they always had; those materials go into the seven-piece file, where the reader finds
// them by their slice numbers once it allows four pieces a side.
constexpr int SMALL_SIDE_LIMIT = 3;
constexpr int LARGE_SIDE_LIMIT = 4;

void visit(const MaterialCount &c, int file, std::vector<bool> &seen, std::vector<SolveStep> &out) {
    const int id = materialid(c);
    if (seen[id])
        return;
    seen[id] = true;
    for (const MaterialCount &e : exits(c))
        visit(e, file, seen, out);
    out.push_back({c, file});
}

} // namespace

std::string materialname(const MaterialCount &c) {
    return std::to_string(c.bm) + std::to_string(c.bk) + std::to_string(c.wm) + std::to_string(c.wk);
}

std::string workfolder(const DbGenOptions &options) {
    return (std::filesystem::path(options.folder) / DBGEN_WORK_FOLDER).string();
}

void fillone(ResultStore::Entry &e) {
    e.results.assign(e.layout.size);
    for (const Segment &s : e.layout.segments)
        for (uint32_t i = 0; i < s.size; i++)
            e.results.set(s.offset + i, s.key.side == 0 ? DB_WIN : DB_LOSS);
    e.complete = true;
}

uint64_t resultbytes(const MaterialCount &c) {
    return (layout(c).size + RESULTS_PER_BYTE - 1) / RESULTS_PER_BYTE;
}

uint64_t solvebytes(const MaterialCount &c) {
    uint64_t bytes = resultbytes(c) + solveworkbytes(layout(c));
    for (const MaterialCount &e : exits(c))
        bytes += resultbytes(e);
    return bytes;
}

bool makebuild(const DbGenOptions &options, Build &build, std::string &error) {
    build = {};
    const int last = options.last_pieces;
    if (last < DBGEN_FIRST_PIECES || last > DBGEN_LAST_PIECES) {
        error = "piece counts run from " + std::to_string(DBGEN_FIRST_PIECES) + " to " +
                std::to_string(DBGEN_LAST_PIECES);
        return false;
    }
    if (last <= DBGEN_LAST_PLAIN) {
        const int plain_side = last >= DBGEN_LAST_PLAIN ? LARGE_SIDE_LIMIT : SMALL_SIDE_LIMIT;
        for (int n = DBGEN_FIRST_PIECES; n <= last; n++) {
            FileSpec f{n, setfile(n, {}), n < DBGEN_LAST_PLAIN ? SMALL_SIDE_LIMIT : plain_side,
                       "db" + std::to_string(n), {}};
            if (n < DBGEN_LAST_PLAIN) {
                f.members = materials(n, SMALL_SIDE_LIMIT);
                // The files have always held the pieces of one side alone too: won for it
                // when it is to move, lost for the other side.
                if (n <= SMALL_SIDE_LIMIT)
                    for (int bk = 0; bk <= n; bk++)
                        f.members.push_back({n - bk, bk, 0, 0});
                std::sort(f.members.begin(), f.members.end(), [](const MaterialCount &a, const MaterialCount &b) {
                    return materialid(a) < materialid(b);
                });
            } else {
                for (int id = 0; id < MATERIAL_COUNT; id++) {
                    const MaterialCount c = materialof(id);
                    const int pieces = piecesof(c);
                    if (pieces > n || materialid(canonicalmaterial(c)) != id || c.bm + c.bk == 0 ||
                        c.wm + c.wk == 0 || largerside(c) > LARGE_SIDE_LIMIT)
                        continue;
                    if (pieces == n || largerside(c) == LARGE_SIDE_LIMIT)
                        f.members.push_back(c);
                }
            }
            build.files.push_back(f);
        }
    } else {
        const MaterialCount &c = options.eight;
        const int file = c.bm + c.bk == 4 && c.wm + c.wk == 4 ? setfile(8, c) : -1;
        if (file < 0) {
            error = "eight pieces are built one four-against-four material at a time, such as --material 0404 "
                    "(black men, black kings, white men, white kings, with as many kings for black as for white "
                    "or more)";
            return false;
        }
        build.files.push_back({8, file, LARGE_SIDE_LIMIT, "db8_" + materialname(c), {c}});
    }
    std::vector<bool> seen(MATERIAL_COUNT, false);
    for (size_t f = 0; f < build.files.size(); f++)
        for (const MaterialCount &c : build.files[f].members)
            if (!islone(c))
                visit(c, static_cast<int>(f), seen, build.solves);
    return true;
}

} // namespace quor::dbgen
