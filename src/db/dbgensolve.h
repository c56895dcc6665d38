// The generator's steps, shared by its driver and the tests.
#pragma once

#include <cstddef>

#include "db/dbgen.h"
#include "db/dbgentables.h"

namespace quor::dbgen {

// Computes every result of a material whose exits (captures, crownings) lead to finished
// tables. False when such a table is missing.
bool solvematerial(Tables &tables, MaterialTable &table, int threads);

// Fills a material's table from the files the reader has loaded. False when the reader does
// not answer every position of it exactly.
bool loadmaterial(MaterialTable &table, int threads);

// Writes db<pieces>.idx and db<pieces>.cpr from the tables (sides of at most side_limit pieces),
// and counts what they hold.
bool writeset(const Tables &tables, int pieces, int side_limit, const char *folder, int threads,
              DbGenReport &report, char *error, size_t error_size);

// Counts the positions and results of a set as writeset would, without writing.
bool countset(const Tables &tables, int pieces, int side_limit, int threads, DbGenReport &report, char *error,
              size_t error_size);

} // namespace quor::dbgen
