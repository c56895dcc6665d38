// Writing a database file pair (db<N>, or one eight-piece db8_<material>) in the reader's
// format, material by material in slice order, as each material is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/dbstate.h"
#include "dbgen/results.h"

namespace quor::dbgen {

// What one file pair holds; positions are those the files describe (colour-exchanged twins
// counted once).
struct SetCounts {
    uint64_t positions = 0;
    uint64_t wins = 0, draws = 0, losses = 0; // for the side to move
    uint64_t index_bytes = 0, data_bytes = 0;
};

// The data file number of a set of pieces pieces, or of the eight-piece material c; -1 when
// the reader has no such file.
int setfile(int pieces, const MaterialCount &c);

class SetWriter {
  public:
    // Opens the pair for candidate file file_number under temporary names; sizes are the
    // reader's limits for the largest set (they bound a slice's block starts).
    bool open(const std::string &folder, int file_number, int largest_set, std::string &error);
    // Appends the slices of a material that belong to the file: pieces on the board, at most
    // side_limit a side, in the stored orientation. Materials come in increasing number.
    bool add(const ResultStore::Entry &material, int side_limit, std::string &error);
    // Closes the files and gives them their names; the counts are then final.
    bool finish(std::string &error);
    // Closes and removes the temporary files.
    void abandon();
    ~SetWriter() { abandon(); }
    const SetCounts &counts() const { return totals; }

  private:
    bool slice(const SliceKey &k, const ResultStore::Entry &material, std::string &error);
    void flush();
    void emit(unsigned char code, uint32_t index);
    void encode();

    FILE *idx = nullptr, *cpr = nullptr;
    std::string idx_path, cpr_path, idx_temp, cpr_temp;
    DatabaseSizes limits{};
    unsigned char block[DB_BLOCK_SIZE] = {};
    int used = 0;
    int32_t number = 0; // of the block being filled
    bool failed = false;
    std::vector<uint8_t> values;
    std::vector<uint32_t> starts;
    SetCounts totals;
};

} // namespace quor::dbgen
