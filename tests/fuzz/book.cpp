// The opening book file. Whatever the file holds, loading it and looking up the positions of
// a few random lines from the initial position stays inside the book's memory and the reply,
// leaves the position as it was, and a move it picks is one of the position's moves.
#include <random>

#include "book/book.h"
#include "fuzzing.h"

namespace {

constexpr int LINES = 6;
constexpr int PLIES = 10;
constexpr int BOOK_SETTINGS = 5;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &root = quorfuzz::sandbox().root;
    const std::string path = root + "/book.bin";
    quorfuzz::writefile(path, data, size);
    quor::OpeningBook book = quor::loadbookfile(path.c_str(), root.c_str(), nullptr);

    std::mt19937 random(static_cast<uint32_t>(size) * 2654435761u ^ (size > 0 ? data[size - 1] : 0));
    for (int line = 0; line < LINES; line++) {
        quor::Position p{0x00000FFFu, 0, 0xFFF00000u, 0, quor::BLACK};
        for (int ply = 0; ply < PLIES; ply++) {
            const quor::Position before = p;
            quorfuzz::Guarded<char> reply(quorfuzz::REPLY_BYTES);
            reply.data()[0] = 0;
            int value = 0, depth = 0, index = -1;
            const int setting = static_cast<int>(random() % BOOK_SETTINGS);
            const int found = quor::booklookup(p, &value, &depth, &index, reply.data(), nullptr, book, setting);
            FUZZ_CHECK(found == 0 || found == 1, "lookup gave %d", found);
            FUZZ_CHECK(quorfuzz::samepieces(p, before) && p.side == before.side, "the lookup moved the position");
            FUZZ_CHECK(quorfuzz::terminated(reply.data(), quorfuzz::REPLY_BYTES), "reply not terminated");
            quor::MoveList list;
            const int moves = quor::bookmoves(p, list);
            FUZZ_CHECK(moves == static_cast<int>(quorfuzz::legalmoves(p).size()), "%d book moves", moves);
            if (moves == 0)
                break;
            quor::makemove(p, list.moves[random() % static_cast<uint32_t>(moves)]);
        }
    }
    quor::freebook(book);
    return 0;
}
