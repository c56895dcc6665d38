// Laying out and writing book files. The reader probes BOOK_PROBES slots from a position's
// home and never checks how full the table is, so the writer's job is to keep every entry
// inside that window and the table sparse enough that the windows stay short.
#include "book/bookwrite.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace quor {

namespace {

// Occupancy at most two-thirds: N is at least one and a half times the slots in use.
constexpr int32_t LOAD_NUMERATOR = 3;
constexpr int32_t LOAD_DENOMINATOR = 2;
constexpr int32_t MIN_SLOTS = 2;
// How many neighbouring sizes to try in the hope that slot 0 can hold a real record.
constexpr int32_t SLOT0_SEARCH = 256;
// When some window overflows, the table grows by a sixteenth and placement starts again;
// after this many rounds what still does not fit is dropped.
constexpr int GROWTH_ROUNDS = 48;
constexpr int32_t MAX_SLOTS = 0x7FFFFFFF / 2;
// The filler's move index lies beyond every move list, so the driver plays nothing from it.
constexpr uint32_t FILLER_INFO = static_cast<uint32_t>(BOOK_MAX_MOVE_INDEX);

bool isdigitbyte(uint32_t byte) {
    return byte >= '0' && byte <= '9';
}

char lastdigit(int32_t slots) {
    return std::to_string(slots).back();
}

// A record may sit in slot 0 when its lock's lowest byte is the count's last digit and the
// byte after it is no digit (else the reader would take it as part of the count), and slot 0
// lies inside its window.
bool fitsslot0(const BookRecord &record, int32_t slots) {
    if ((record.lock & 0xFFu) != static_cast<unsigned char>(lastdigit(slots)) ||
        isdigitbyte((record.lock >> 8) & 0xFFu))
        return false;
    uint32_t home = record.key % static_cast<uint32_t>(slots);
    return home == 0 || static_cast<uint32_t>(slots) - home < static_cast<uint32_t>(BOOK_PROBES);
}

int32_t slot0candidate(const std::vector<BookRecord> &records, const std::vector<int32_t> &hopefuls,
                       int32_t slots) {
    for (int32_t r : hopefuls)
        if (fitsslot0(records[r], slots))
            return r;
    return -1;
}

// Places every record with a non-zero lock; false when one finds its window full and drop is
// off. With drop on such records are counted and left out.
bool place(const std::vector<BookRecord> &records, int32_t slots, int32_t first, bool drop,
           BookTable &table) {
    if (slots < MIN_SLOTS)
        return false;
    table.slots.assign(static_cast<size_t>(slots), BookEntry{0, 0});
    std::vector<char> used(static_cast<size_t>(slots), 0);
    table.placed = 0;
    table.dropped = 0;
    used[0] = 1;
    if (first >= 0) {
        table.slots[0] = {records[first].lock, records[first].info};
        table.placed = 1;
        table.filler = false;
    } else {
        table.slots[0] = {static_cast<unsigned char>(lastdigit(slots)), FILLER_INFO};
        table.filler = true;
    }
    for (int32_t r = 0; r < static_cast<int32_t>(records.size()); r++) {
        const BookRecord &record = records[r];
        if (r == first)
            continue;
        if (record.lock == 0) {
            table.dropped++; // indistinguishable from an empty slot
            continue;
        }
        int32_t i = static_cast<int32_t>(record.key % static_cast<uint32_t>(slots));
        int t = 0;
        while (used[i] && t < BOOK_PROBES) {
            i = i + 1 == slots ? 0 : i + 1;
            t++;
        }
        if (t == BOOK_PROBES) {
            if (!drop)
                return false;
            table.dropped++;
            continue;
        }
        used[i] = 1;
        table.slots[i] = {record.lock, record.info};
        table.placed++;
    }
    return true;
}

void appendword(std::vector<unsigned char> &bytes, uint32_t word) {
    for (int k = 0; k < 4; k++)
        bytes.push_back(static_cast<unsigned char>(word >> (8 * k)));
}

} // namespace

BookTable placebook(const std::vector<BookRecord> &records) {
    BookTable table = {{}, 0, 0, false};
    // Only records whose lock could begin the file are worth scanning for slot 0.
    std::vector<int32_t> hopefuls;
    for (int32_t r = 0; r < static_cast<int32_t>(records.size()); r++)
        if (records[r].lock != 0 && isdigitbyte(records[r].lock & 0xFFu) &&
            !isdigitbyte((records[r].lock >> 8) & 0xFFu))
            hopefuls.push_back(r);

    // One slot more than the records, for a filler in slot 0.
    int64_t wanted = (static_cast<int64_t>(records.size()) + 1) * LOAD_NUMERATOR;
    wanted = (wanted + LOAD_DENOMINATOR - 1) / LOAD_DENOMINATOR;
    int32_t base = static_cast<int32_t>(wanted < MIN_SLOTS   ? MIN_SLOTS
                                        : wanted > MAX_SLOTS ? MAX_SLOTS
                                                             : wanted);
    for (int round = 0; round < GROWTH_ROUNDS; round++) {
        for (int32_t k = 0; k < SLOT0_SEARCH && !hopefuls.empty() && base + k <= MAX_SLOTS; k++) {
            int32_t first = slot0candidate(records, hopefuls, base + k);
            if (first >= 0 && place(records, base + k, first, false, table))
                return table;
        }
        if (place(records, base, -1, false, table))
            return table;
        if (base >= MAX_SLOTS)
            break;
        base = base + base / 16 + 1 > MAX_SLOTS ? MAX_SLOTS : base + base / 16 + 1;
    }
    place(records, base, slot0candidate(records, hopefuls, base), true, table);
    return table;
}

std::vector<unsigned char> bookfilebytes(const BookTable &table) {
    std::string count = std::to_string(table.slots.size());
    std::vector<unsigned char> bytes(count.begin(), count.end() - 1);
    bytes.reserve(bytes.size() + table.slots.size() * BOOK_ENTRY_BYTES);
    for (const BookEntry &slot : table.slots) {
        appendword(bytes, slot.lock);
        appendword(bytes, slot.info);
    }
    return bytes;
}

bool writebookfile(const char *path, const BookTable &table) {
    std::vector<unsigned char> bytes = bookfilebytes(table);
    std::string temporary = std::string(path) + ".partial";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int saved = errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // The old book stays whole until the new one takes its place.
    if (ok && !replacefile(temporary.c_str(), path)) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        remove(temporary.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace quor
