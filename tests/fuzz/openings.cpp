// Opening lists. Every opening read is a legal line from the initial position, within the
// room the record has, and ends on the position it claims.
#include "fen.h"
#include "fuzzing.h"
#include "openings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = quorfuzz::sandbox().root + "/openings.txt";
    quorfuzz::writefile(path, data, size);
    std::vector<quor::tools::Opening> openings;
    std::string error;
    // The parity of the first byte picks the kinds, and that byte stays in the file: '1' (49)
    // gives "XM", as does empty input.
    const char *kinds = size > 0 && data[0] % 2 == 0 ? "" : "XM";
    if (!quor::tools::loadopenings(path.c_str(), kinds, openings, error)) {
        FUZZ_CHECK(!error.empty(), "refused without a reason");
        return 0;
    }
    for (const quor::tools::Opening &o : openings) {
        // Must hold before the loop, which indexes moves and texts up to this count.
        FUZZ_CHECK(o.move_count >= 0 && o.move_count <= quor::tools::OPENING_MOVES_MAX, "%d moves", o.move_count);
        quor::Position p = quor::tools::INITIAL_POSITION;
        for (int i = 0; i < o.move_count; i++) {
            quor::Position next = p;
            quor::makemove(next, o.moves[i]);
            // The getmove check relies on legalsuccessor accepting an unchanged board when no move
            // exists, so samepieces is needed to insist that each move changes something.
            FUZZ_CHECK(quorfuzz::legalsuccessor(p, next) && !quorfuzz::samepieces(p, next), "opening %d move %d",
                       o.number, i + 1);
            FUZZ_CHECK(memchr(o.texts[i], 0, quor::tools::NOTATION_SIZE) != nullptr, "move text not terminated");
            p = next;
        }
        // p has now played the whole line; with no moves it is still the initial position.
        FUZZ_CHECK(quorfuzz::samepieces(p, o.position) && p.side == o.position.side, "opening %d ends elsewhere",
                   o.number);
    }
    return 0;
}
