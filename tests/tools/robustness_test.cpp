// Texts from users and files of unknown origin: mangled games, positions and moves get an
// answer, never a crash or a read past the text (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fen.h"
#include "notation.h"
#include "pdn.h"

using namespace quor;
using namespace quor::tools;

TEST(Robustness, MangledTextsGetAnAnswer) {
    const std::string game = "[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"W:WK14,32:B5,9,27\"]\n"
                             "1... 32x23 {forced} (1... 14-10) 2. 9x18x27 $2 ; done\n1-0\n";
    const std::string alphabet = "0123456789-x:,.WBK[]{}()\"\\;$% \n\t*/!?";
    std::mt19937 random(7);
    int games_read = 0;
    for (int round = 0; round < 3000; round++) {
        std::string text = game;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; e++) {
            const size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = c;
            }
        }
        if (round % 500 == 0 && text.size() > 1)
            text.resize(1 + random() % (text.size() - 1)); // cut short
        std::vector<PdnGame> games;
        std::string error;
        if (pdnread(text, games, error)) {
            games_read++;
        } else {
            EXPECT_TRUE(error.rfind("game ", 0) == 0 || error.rfind("line ", 0) == 0) << error;
        }

        // The same noise as a position and as a move.
        const std::string word = text.empty() ? text : text.substr(random() % text.size(), 1 + random() % 24);
        Position position{};
        std::string reason;
        if (!parsefen(word.c_str(), position, reason)) {
            EXPECT_FALSE(reason.empty()) << word;
        }
        Move move{};
        parsemove(initialposition(), word.c_str(), move);
    }
    EXPECT_GT(games_read, 100); // many mangled games are still games
}
