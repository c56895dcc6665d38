// Game files. Every game read is written and read back: the same start, moves and result,
// and writing it again gives the same text, so a file the tool writes is one it reads.
#include "fuzzing.h"
#include "pdn.h"

namespace {

bool samegame(const quor::tools::PdnGame &a, const quor::tools::PdnGame &b) {
    if (!quorfuzz::samepieces(a.start, b.start) || a.start.side != b.start.side || a.result != b.result ||
        a.moves.size() != b.moves.size())
        return false;
    for (size_t i = 0; i < a.moves.size(); i++)
        if (a.moves[i].bm != b.moves[i].bm || a.moves[i].bk != b.moves[i].bk || a.moves[i].wm != b.moves[i].wm ||
            a.moves[i].wk != b.moves[i].wk)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<quor::tools::PdnGame> games;
    std::string error;
    if (!quor::tools::pdnread(text, games, error))
        FUZZ_CHECK(error.find("line ") != std::string::npos, "a refusal without its place: %s", error.c_str());
    for (const quor::tools::PdnGame &game : games) {
        const std::string written = quor::tools::pdnwrite(game);
        std::vector<quor::tools::PdnGame> again;
        FUZZ_CHECK(quor::tools::pdnread(written, again, error), "written game refused: %s\n%s", error.c_str(),
                   written.c_str());
        FUZZ_CHECK(again.size() == 1, "%zu games read back", again.size());
        FUZZ_CHECK(samegame(game, again[0]), "the game reads back otherwise:\n%s", written.c_str());
        FUZZ_CHECK(quor::tools::pdnwrite(again[0]) == written, "written twice, two texts:\n%s", written.c_str());
    }
    return 0;
}
