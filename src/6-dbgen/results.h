// Finished results, two bits a position: DB_WIN, DB_LOSS, DB_DRAW for the side to move, and
// NO_RESULT where an index names no position or the result is not known yet. Each material's
// results are kept in a file of their own in the work folder, which is what a build resumes
// from and what later materials read their exits from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbgen/materials.h"

namespace quor::dbgen {

constexpr uint8_t NO_RESULT = 0;
constexpr int RESULTS_PER_BYTE = 4;

// Indices narrow to size_t safely: a build whose arrays would not fit the address space is
// refused before anything is allocated.
struct PackedResults {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    void assign(uint64_t entries) {
        size = entries;
        bytes.assign(static_cast<size_t>((entries + RESULTS_PER_BYTE - 1) / RESULTS_PER_BYTE), 0);
    }
    uint8_t get(uint64_t i) const { return (bytes[static_cast<size_t>(i / RESULTS_PER_BYTE)] >> (2 * (i % RESULTS_PER_BYTE))) & 3u; }
    // Not atomic: writers of one array keep to their own bytes.
    void set(uint64_t i, uint8_t v) {
        uint8_t &b = bytes[static_cast<size_t>(i / RESULTS_PER_BYTE)];
        const int shift = static_cast<int>(2 * (i % RESULTS_PER_BYTE));
        b = static_cast<uint8_t>((b & ~(3u << shift)) | (static_cast<unsigned>(v) << shift));
    }
};

// The results file of a material in a work folder.
std::string resultspath(const std::string &work, const MaterialCount &c);
bool saveresults(const std::string &path, const MaterialCount &c, const PackedResults &results,
                 std::string &error);
// False when the file is missing or does not hold this material's results in full.
bool loadresults(const std::string &path, const MaterialCount &c, uint64_t size, PackedResults &results);
bool resultsexist(const std::string &path, const MaterialCount &c, uint64_t size);

// The materials a solver or the writer reads, each with its layout and results.
class ResultStore {
  public:
    struct Entry {
        MaterialLayout layout;
        PackedResults results;
        bool complete = false;
    };
    // The result of any position whose material is held (either orientation), DB_LOSS for a
    // side to move without pieces, DB_WIN when the opponent has none, NO_RESULT otherwise.
    uint8_t value(const Position &position) const;
    Entry *find(const MaterialCount &c) const { return held[materialid(c)].get(); }
    Entry &add(const MaterialCount &c);
    void drop(const MaterialCount &c) { held[materialid(c)].reset(); }
    // Drops every material except those listed.
    void keeponly(const std::vector<MaterialCount> &keep);
    uint64_t bytes() const;

  private:
    std::unique_ptr<Entry> held[MATERIAL_COUNT];
};

} // namespace quor::dbgen
