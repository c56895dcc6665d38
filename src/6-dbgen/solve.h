// Solving one material by retrograde analysis, one pair of ranks at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dbgen/results.h"

namespace quor::dbgen {

// Called after each pair of ranks with the entries of the material finished so far.
using SolveProgress = std::function<void(uint64_t done)>;

// Fills the store's entry for c with its final results. Every exit of c must be held by the
// store; false (with the reason) when a move leads to a result that is not known.
bool solvematerial(ResultStore &store, const MaterialCount &c, int threads, const SolveProgress &progress,
                   std::string &error);

// Bytes a solve of c needs besides the results themselves: the working entries of its
// largest pair of ranks.
uint64_t solveworkbytes(const MaterialLayout &layout);

} // namespace quor::dbgen
