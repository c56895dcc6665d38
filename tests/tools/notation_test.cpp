// Move texts against the generators: every legal move has a text that reads back as itself,
// and the forms people type (short captures, end squares, full jump paths) find the right move.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/movegen.h"
#include "fen.h"
#include "fenfixture.h"
#include "notation.h"
#include "pdn.h"

using namespace quor;
using namespace quor::tools;

namespace {

std::string fulltext(const Position &position, const Move &move) {
    MovePath path;
    if (!movepath(position, move, path))
        return "no path";
    char text[NOTATION_SIZE];
    pathtext(path, true, text);
    return text;
}

} // namespace

TEST(Notation, ReadsTypedMoves) {
    const char *const START = "B:W21-32:B1-12";
    const char *const DOUBLE_JUMP = "B:W14,23:B9";      // 9x18x27 takes both white men
    const char *const TWO_ROUTES = "B:W14,15,22,23:B10"; // 10x17x26 and 10x19x26
    const struct {
        const char *fen;
        const char *text;
        MoveParse parse;
        const char *path; // the move found, with every landing square
    } CASES[] = {
        {START, "11-15", MOVE_FOUND, "11-15"},
        {START, "11x15", MOVE_FOUND, "11-15"}, // either separator names the one legal kind
        {START, "15", MOVE_AMBIGUOUS, ""},     // 10-15 and 11-15
        {START, "11-17", MOVE_ILLEGAL, ""},
        {START, "1-5", MOVE_ILLEGAL, ""},
        {START, "23-19", MOVE_ILLEGAL, ""}, // not White's turn
        {START, "", MOVE_SYNTAX, ""},
        {START, "eleven", MOVE_SYNTAX, ""},
        {START, "33-29", MOVE_SYNTAX, ""},
        {START, "0-4", MOVE_SYNTAX, ""},
        {START, "11--15", MOVE_SYNTAX, ""},
        {START, "11-15-19", MOVE_SYNTAX, ""},
        {START, "011-15", MOVE_SYNTAX, ""},
        {START, "11-15 ", MOVE_SYNTAX, ""},
        {DOUBLE_JUMP, "9x27", MOVE_FOUND, "9x18x27"},
        {DOUBLE_JUMP, "27", MOVE_FOUND, "9x18x27"},
        {DOUBLE_JUMP, "9x18x27", MOVE_FOUND, "9x18x27"},
        {DOUBLE_JUMP, "9-27", MOVE_FOUND, "9x18x27"},
        {DOUBLE_JUMP, "9x18", MOVE_ILLEGAL, ""}, // a jump must be finished
        {DOUBLE_JUMP, "9-13", MOVE_ILLEGAL, ""}, // and taking is compulsory
        {DOUBLE_JUMP, "9x19x27", MOVE_ILLEGAL, ""},
        {TWO_ROUTES, "10x26", MOVE_AMBIGUOUS, ""},
        {TWO_ROUTES, "26", MOVE_AMBIGUOUS, ""},
        {TWO_ROUTES, "10x17x26", MOVE_FOUND, "10x17x26"},
        {TWO_ROUTES, "10x19x26", MOVE_FOUND, "10x19x26"},
        {TWO_ROUTES, "10x18x26", MOVE_ILLEGAL, ""},
    };
    for (const auto &c : CASES) {
        const Position position = fromfen(c.fen);
        Move move{};
        const MoveParse parse = parsemove(position, c.text, move);
        EXPECT_EQ(parse, c.parse) << c.fen << " \"" << c.text << "\"";
        if (parse == MOVE_FOUND && c.parse == MOVE_FOUND) {
            EXPECT_EQ(fulltext(position, move), c.path) << c.fen << " \"" << c.text << "\"";
        }
    }
}

TEST(Notation, WritesLandingSquaresOnlyWhenNeeded) {
    char text[NOTATION_SIZE];
    const Position single = fromfen("B:W14,23:B9");
    MoveList list;
    ASSERT_EQ(legalmoves(single, list), 1);
    ASSERT_TRUE(notatemove(single, list.moves[0], text));
    EXPECT_STREQ(text, "9x27");

    const Position routes = fromfen("B:W14,15,22,23:B10");
    const int count = legalmoves(routes, list);
    ASSERT_EQ(count, 2);
    std::string both;
    for (int i = 0; i < count; i++) {
        ASSERT_TRUE(notatemove(routes, list.moves[i], text));
        both += std::string(text) + " ";
    }
    EXPECT_TRUE(both == "10x17x26 10x19x26 " || both == "10x19x26 10x17x26 ") << both;

    // A move of another position is refused rather than written.
    EXPECT_FALSE(notatemove(initialposition(), list.moves[0], text));
    EXPECT_STREQ(text, "");
}

// Random games from the initial position and from king endings: every legal move's text,
// short or full, reads back as exactly that move.
TEST(Notation, EveryLegalMoveReadsBackAsItself) {
    const char *const STARTS[] = {"B:W21-32:B1-12", "W:WK14,K23,K30,18:BK9,K10,K27,6,7"};
    std::mt19937 random(6);
    int checked = 0;
    for (const char *start : STARTS) {
        for (int game = 0; game < 40; game++) {
            Position position = fromfen(start);
            for (int ply = 0; ply < 120; ply++) {
                MoveList list;
                const int count = legalmoves(position, list);
                if (count == 0)
                    break;
                for (int i = 0; i < count; i++) {
                    char text[NOTATION_SIZE];
                    ASSERT_TRUE(notatemove(position, list.moves[i], text));
                    const std::string full = fulltext(position, list.moves[i]);
                    for (const std::string &form : {std::string(text), full}) {
                        Move back{};
                        ASSERT_EQ(parsemove(position, form.c_str(), back), MOVE_FOUND) << form;
                        ASSERT_TRUE(back == list.moves[i]) << form;
                    }
                    checked++;
                }
                makemove(position, list.moves[random() % static_cast<unsigned>(count)]);
            }
        }
    }
    EXPECT_GT(checked, 5000);
}
