// Finding the database files: their names, which sets a folder holds, and the limits that
// follow from the largest.
#include <climits>
#include <cstdio>

#include "db/dbreader.h"

namespace quor {

namespace {

// The eight-piece sets, four pieces a side, as black men, black kings, white men, white kings.
struct EightPieceSet {
    int bm, bk, wm, wk;
};
// Numbers the sets by rising black king count, then white, with white never having more kings than
// black: n = 4 passes (0,0), (1,0), (1,1), (2,0) and stops at bk 2, wk 1, giving {2, 2, 3, 1}. An
// n outside 0 to 14 gives all zeros.
constexpr EightPieceSet eightpieceset(int n) {
    for (int bk = 0, i = 0; bk <= 4; bk++)
        for (int wk = 0; wk <= bk; wk++, i++)
            if (i == n)
                return {4 - bk, bk, 4 - wk, wk};
    return {0, 0, 0, 0};
}

} // namespace

// Tests by opening, so a file that can't be opened counts as absent. Pass a reading mode: "w"
// would create or empty the file.
bool fileexists(const char *path, const char *mode) {
    FILE *file = fopen(path, mode);
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

bool dbfilename(char *path, size_t size, const char *folder, int file_number, const char *ext) {
    char name[64];
    if (file_number < 0 || file_number >= CANDIDATE_FILES)
        return false;
    if (file_number < EIGHT_PIECE_FIRST_FILE) {
        snprintf(name, sizeof name, "%s%i.%s", DB_PREFIX, file_number + PLAIN_SET_FIRST, ext);
    } else {
        EightPieceSet set = eightpieceset(file_number - EIGHT_PIECE_FIRST_FILE);
        snprintf(name, sizeof name, "%s%i_%i%i%i%i.%s", DB_PREFIX, 8, set.bm, set.bk, set.wm, set.wk, ext);
    }
    int n = folder[0] == 0 ? snprintf(path, size, "%s", name)
                           : snprintf(path, size, "%s%c%s", folder, PATH_SEPARATOR, name);
    // snprintf returns the full length wanted, so a path cut short to fit is reported as failure.
    return n > 0 && static_cast<size_t>(n) < size;
}

// Plain sets count only up to the first gap, since a missing index file ends the search.
int largestset(const char *folder) {
    char path[DB_PATH_SIZE];
    int largest = 0;
    for (int n = PLAIN_SET_FIRST; n <= PLAIN_SET_LAST; n++) {
        if (!dbfilename(path, sizeof path, folder, n - PLAIN_SET_FIRST, "idx") || !fileexists(path, "r"))
            break;
        largest = n;
    }
    // One eight-piece data file is enough for 8, whatever plain sets were found.
    for (int f = EIGHT_PIECE_FIRST_FILE; f < CANDIDATE_FILES; f++)
        if (dbfilename(path, sizeof path, folder, f, "cpr") && fileexists(path, "rb"))
            largest = 8;
    return largest;
}

DatabaseSizes dbsizes(int largest_set, int dbmbytes) {
    DatabaseSizes s{};
    if (largest_set < PLAIN_SET_FIRST) {
        s = {0, 0, 0, 0, 0};
    } else if (largest_set <= 4) {
        s = {4, 3, 100, 250, 0};
    } else if (largest_set == 5) {
        s = {5, 3, 500, 2000, 0};
    } else if (largest_set == 6) {
        s = {6, 3, 1000, 42000, 0};
    } else if (largest_set == 7) {
        s = {7, 4, 31000, 400000, 0};
    } else {
        s = {8, 4, 44000, 4600000, 0};
    }
    // dbmbytes plays no part below seven pieces.
    if (s.database_pieces < 6) {
        s.cache_blocks = 2000;
    } else if (s.database_pieces == 6) {
        s.cache_blocks = 42000;
    } else {
        // Slot numbers are 32-bit; a larger request is cut to what they can number.
        int64_t blocks = static_cast<int64_t>(dbmbytes) * 1024;
        // The floor also catches zero and negative requests: 64 gives exactly 65536 blocks, 256
        // gives 262144.
        blocks = blocks < 65536 ? 65536 : blocks;
        s.cache_blocks = static_cast<int32_t>(blocks > INT32_MAX / 2 ? INT32_MAX / 2 : blocks);
    }
    return s;
}

} // namespace quor
