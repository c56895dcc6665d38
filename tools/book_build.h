// quor book build: grows an opening book with the engine's book scorer (bookgen) and writes
// it in the engine's book file format.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "book/bookbuild.h"

namespace quor::tools {

struct BookBuildOptions {
    BookBuildSettings settings;
    int depth;      // search depth per position in plies; 0 when timed
    double seconds; // thinking time per position when depth is 0
    int threads;    // engine instances scoring at once
    std::string output;
    const char *engine; // library path, or null for the shipped one
    bool resume;
    std::vector<Position> roots;
};

// The depth in plies that bookgen's values have after a call in fixed-depth mode with this
// maxdepth: its iterations run 1, 3, 5, ... plies and the check starts at the second.
int bookgendepth(int maxdepth);

// Runs the build; returns the process's exit status.
int runbookbuild(const BookBuildOptions &options);

} // namespace quor::tools
