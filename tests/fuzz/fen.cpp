// The tool's position text. What it accepts is a position a game can hold (disjoint boards,
// no man on its crowning row), and writing it and reading it back gives the same position.
#include "fen.h"
#include "fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    quor::Position p;
    std::string reason;
    if (!quor::tools::parsefen(text.c_str(), p, reason)) {
        FUZZ_CHECK(!reason.empty(), "refused without a reason");
        return 0;
    }
    FUZZ_CHECK(p.side == quor::WHITE || p.side == quor::BLACK, "side %d", p.side);
    const uint32_t boards[] = {p.bm, p.bk, p.wm, p.wk};
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            FUZZ_CHECK((boards[i] & boards[j]) == 0, "boards %d and %d overlap", i, j);
    FUZZ_CHECK((p.bm & quor::BLACK_CROWN_ROW) == 0 && (p.wm & quor::WHITE_CROWN_ROW) == 0, "a man on its crown row");

    quorfuzz::Guarded<char> written(quor::tools::FEN_SIZE);
    quor::tools::writefen(p, written.data());
    quor::Position again;
    FUZZ_CHECK(quor::tools::parsefen(written.data(), again, reason), "%s refused: %s", written.data(), reason.c_str());
    FUZZ_CHECK(quorfuzz::samepieces(p, again) && p.side == again.side, "%s reads back otherwise", written.data());
    return 0;
}
