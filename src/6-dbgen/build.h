// What a build makes: the file pairs in order, the materials each one holds, and the order in
// which the materials are solved. Shared by the local driver and the job graph.
#pragma once

#include <string>
#include <vector>

#include "dbgen/dbgen.h"
#include "dbgen/materials.h"
#include "dbgen/results.h"

namespace quor::dbgen {

struct FileSpec {
    int pieces;      // the set's piece count (the reader's limits follow from it)
    int file;        // candidate file number
    int side_limit;  // the most pieces a side has in the file
    std::string name; // "db7", "db8_0404"
    std::vector<MaterialCount> members; // in increasing material number, the file's order
};

struct SolveStep {
    MaterialCount material;
    int file; // the file (in Build::files) during whose building it is solved
};

struct Build {
    std::vector<FileSpec> files;
    std::vector<SolveStep> solves; // every material before the materials that read it
};

bool makebuild(const DbGenOptions &options, Build &build, std::string &error);

// Black pieces alone: no table, every result follows from the side to move.
inline bool islone(const MaterialCount &c) {
    return c.wm + c.wk == 0;
}
// The results of a lone material: black to move has won, white to move has lost.
void fillone(ResultStore::Entry &e);

// Bytes of one material's packed results.
uint64_t resultbytes(const MaterialCount &c);
// What solving c holds at its peak: its results, those of its exits, its working entries.
uint64_t solvebytes(const MaterialCount &c);

std::string materialname(const MaterialCount &c);
std::string workfolder(const DbGenOptions &options);

} // namespace quor::dbgen
