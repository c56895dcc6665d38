// The engine's position string, as the staticevaluation and perft commands read it. Every
// square it fills holds a real code, and a text that it calls well-formed and the tool's
// stricter reader takes as well is the same position to both.
#include "fen.h"
#include "fuzzing.h"
#include "interface/positionstring.h"
#include "quor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    int32_t board[8][8];
    int32_t side = 0;
    const int fault = quor::parsepositionstring(text.c_str(), board, side);
    FUZZ_CHECK(fault >= quor::POSITION_STRING_OK && fault <= quor::POSITION_STRING_MAN_ON_CROWN, "fault %d", fault);
    FUZZ_CHECK(side == quor::WHITE || side == quor::BLACK, "side %d", side);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++) {
            const int code = board[x][y];
            FUZZ_CHECK(code == QUOR_EMPTY || ((x + y) % 2 == 0 && (code == QUOR_WHITE_MAN || code == QUOR_BLACK_MAN ||
                                                                   code == QUOR_WHITE_KING || code == QUOR_BLACK_KING)),
                       "square [%d][%d] holds %d", x, y, code);
        }

    quor::Position engine;
    FUZZ_CHECK(quor::readpositionstring(text.c_str(), engine) == fault, "the two readers disagree");
    if (fault != quor::POSITION_STRING_OK || text.find('\0') != std::string::npos)
        return 0;
    quor::Position tool;
    std::string reason;
    if (!quor::tools::parsefen(text.c_str(), tool, reason))
        return 0;
    FUZZ_CHECK(quorfuzz::samepieces(engine, tool) && engine.side == tool.side, "the tool reads another position");
    return 0;
}
