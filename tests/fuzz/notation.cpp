// Move text against a position: "<position text>\n<move text>". A move the reader finds is a
// legal move, and the text written for it reads back to the same move.
#include "fen.h"
#include "fuzzing.h"
#include "notation.h"

namespace {

// Equality needs all four fields to match; one differing field makes two moves different.
bool samemove(const quor::Move &a, const quor::Move &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t line = text.find('\n');
    quor::Position p = quor::tools::INITIAL_POSITION;
    std::string reason;
    // Without a newline the position stays the initial one and the whole input is move text, so
    // "11-15" alone is tried from the start. A position that does not parse ends the run.
    if (line != std::string::npos && !quor::tools::parsefen(text.substr(0, line).c_str(), p, reason))
        return 0;
    const std::string movetext = line == std::string::npos ? text : text.substr(line + 1);

    int squares[quor::tools::MAX_PATH_SQUARES];
    bool capture = false;
    const int count = quor::tools::parsesquares(movetext.c_str(), squares, quor::tools::MAX_PATH_SQUARES, capture);
    // Checked before the loop, which trusts count as its bound into squares.
    FUZZ_CHECK(count >= 0 && count <= quor::tools::MAX_PATH_SQUARES, "%d squares", count);
    for (int i = 0; i < count; i++)
        FUZZ_CHECK(squares[i] >= 1 && squares[i] <= 32, "square %d", squares[i]);

    quor::Move move{};
    const quor::tools::MoveParse result = quor::tools::parsemove(p, movetext.c_str(), move);
    // Comes before the early return so that failed parses must have a text too.
    FUZZ_CHECK(quor::tools::moveparsetext(result) != nullptr, "no text for %d", result);
    if (result != quor::tools::MOVE_FOUND)
        return 0;
    bool legal = false;
    for (const quor::Move &m : quorfuzz::legalmoves(p))
        legal = legal || samemove(m, move);
    FUZZ_CHECK(legal, "%s is not a legal move", movetext.c_str());

    quorfuzz::Guarded<char> written(quor::tools::NOTATION_SIZE);
    FUZZ_CHECK(quor::tools::notatemove(p, move, written.data()), "no text for a legal move");
    quor::Move again{};
    // The moves are compared, not the strings, since the input may spell a move differently from
    // the written text. Both parses start from the same p, so a difference comes from the text.
    FUZZ_CHECK(quor::tools::parsemove(p, written.data(), again) == quor::tools::MOVE_FOUND && samemove(move, again),
               "%s does not read back", written.data());
    return 0;
}
