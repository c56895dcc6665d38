// Game files: what the writer produces, what the reader accepts from other programs, and
// write-then-read of whole games.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "fen.h"
#include "fenfixture.h"
#include "notation.h"
#include "pdn.h"
#include "referee.h"

using namespace quor;
using namespace quor::tools;

namespace {

// Plays the move texts out from the set-up. Each text is read in the position the earlier moves
// left, so parsemove must come before makemove, and both legal short and full capture forms will
// do. The result is stored as given, not worked out from the final position.
PdnGame gamefrom(const char *fen, const std::vector<const char *> &moves, GameResult result) {
    PdnGame game;
    game.start = fromfen(fen);
    game.result = result;
    Position position = game.start;
    for (const char *text : moves) {
        Move move{};
        EXPECT_EQ(parsemove(position, text, move), MOVE_FOUND) << text;
        pdnaddmove(game, move, "");
        makemove(position, move);
    }
    return game;
}

// A text that does not read is a non-fatal failure, so the caller still gets a vector and has to
// assert its size before indexing into it.
std::vector<PdnGame> readall(const std::string &text) {
    std::vector<PdnGame> games;
    std::string error;
    EXPECT_TRUE(pdnread(text, games, error)) << error << "\n" << text;
    return games;
}

// The side to move counts too: the same pieces with the other side to move are a different
// position.
bool sameposition(const Position &a, const Position &b) {
    return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk && a.side == b.side;
}

} // namespace

TEST(Pdn, WritesTagsSetupNumberedMovesAndResult) {
    // White's 32x23 takes the man on 27, then 9x18x27 takes those on 14 and 23, which leaves White
    // without a piece.
    PdnGame game = gamefrom("W:W14,32:B5,9,27", {"32x23", "9x18x27"}, BLACK_WINS);
    pdnsettag(game, "Event", "a \"quoted\" name");
    // Comments run parallel to the moves, so index 1 is the note on Black's jump and replaces the
    // empty one from gamefrom.
    game.comments[1] = "White has no move";
    const std::string text = pdnwrite(game);
    EXPECT_NE(text.find("[Event \"a \\\"quoted\\\" name\"]\n"), std::string::npos) << text;
    // Black's score stands first, so a win for Black is 1-0 and one for White 0-1.
    EXPECT_NE(text.find("[Result \"1-0\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[GameType \"21\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[SetUp \"1\"]\n[FEN \"W:W14,32:B5,9,27\"]\n"), std::string::npos) << text;
    // White moves first here, so the numbering opens with "1..." and Black's reply is already move
    // 2. The jump was entered as 9x18x27 but comes out as 9x27, since no other capture joins those
    // squares.
    EXPECT_NE(text.find("1... 32x23 2. 9x27 {White has no move} 1-0\n"), std::string::npos) << text;

    // From the initial position there is no set-up; the other results.
    const struct {
        GameResult result;
        const char *text;
    } RESULTS[] = {{WHITE_WINS, "0-1"}, {DRAWN, "1/2-1/2"}, {UNFINISHED, "*"}};
    for (const auto &r : RESULTS) {
        const std::string plain = pdnwrite(gamefrom("B:W21-32:B1-12", {"11-15", "23-19"}, r.result));
        EXPECT_EQ(plain.find("FEN"), std::string::npos) << plain;
        EXPECT_EQ(plain.find("SetUp"), std::string::npos) << plain;
        EXPECT_NE(plain.find(std::string("1. 11-15 23-19 ") + r.text + "\n"), std::string::npos) << plain;
        EXPECT_NE(plain.find(std::string("[Result \"") + r.text + "\"]"), std::string::npos) << plain;
    }
}

// What other programs write: both capture forms, comments anywhere, "1..." numbering,
// variations and move marks, the short result forms.
TEST(Pdn, ReadsOtherProgramsGames) {
    // The third game starts at its first tag right after the previous result, with no blank line
    // or Event tag. The variation is passed over without a legality check: 14-10 could not be
    // played where 32x23 is compulsory.
    const std::string text = "[Event \"club\"]\n"
                             "[SetUp \"1\"]\n"
                             "[FEN \"W:W14,32:B5,9,27\"]\n"
                             "{a comment before the moves}\n"
                             "1... 32x23 {forced;\n over two lines} (1... 14-10 5x14) 2. 9x18x27! 2-0\n"
                             "\n"
                             "[Event \"second\"]\n"
                             "1.11-15 23-19 {centre} 2. 8-11 $1 22-17 ; rest of line\n"
                             "3. 4-8 17-13 4. 15-18 1/2-1/2\n"
                             "[GameType \"21\"]\n"
                             "1. 11-15 22-18 2. 15x22 25x18 *\n";
    const std::vector<PdnGame> games = readall(text);
    ASSERT_EQ(games.size(), 3u);
    EXPECT_STREQ(pdntag(games[0], "Event"), "club");
    EXPECT_TRUE(sameposition(games[0].start, fromfen("W:W14,32:B5,9,27")));
    // Two moves, because those inside the parentheses are not part of the game.
    ASSERT_EQ(games[0].moves.size(), 2u);
    // The line break and the blank after it come back as one space.
    EXPECT_EQ(games[0].comments[0], "forced; over two lines");
    EXPECT_EQ(games[0].result, BLACK_WINS);
    EXPECT_TRUE(sameposition(games[1].start, initialposition()));
    EXPECT_EQ(games[1].moves.size(), 7u);
    EXPECT_EQ(games[1].result, DRAWN);
    EXPECT_EQ(games[2].moves.size(), 4u);
    EXPECT_EQ(games[2].result, UNFINISHED);

    // The short and the full form of a multi-jump are the same move.
    const std::vector<PdnGame> shortform = readall("[FEN \"B:W14,23:B9\"]\n1. 9x27 1-0\n");
    const std::vector<PdnGame> fullform = readall("[FEN \"B:W14,23:B9\"]\n1. 9x18x27 1-0\n");
    ASSERT_EQ(shortform.size(), 1u);
    ASSERT_EQ(fullform.size(), 1u);
    EXPECT_TRUE(shortform[0].moves[0] == fullform[0].moves[0]);
}

TEST(Pdn, RefusesBrokenGamesWithTheirPlace) {
    using namespace std::string_literals;
    const struct {
        // A std::string rather than a C string, because one case holds a NUL character; with the s
        // suffix the literal keeps its full length instead of ending at the NUL.
        std::string text;
        const char *where;
    } CASES[] = {
        {"[Event \"x\"]\n1. 11-15 23-19\n2. 8-11 23-18 *\n", "line 3"}, // 23 is empty now
        {"1. 11-15 {never closed\n23-19 *\n", "line 1"},
        {"[Event \"x\n1. 11-15 *\n", "line 1"},
        {"[GameType \"20\"]\n1. 32-28 *\n", "GameType"},
        {"[FEN \"W:W33:B1\"]\n*\n", "FEN"},
        {"1. 9x18 *\n", "move 1"},
        {"1. 11-15 (23-19 *\n", "variation"},
        // Tag names are printable: a control character in one could not be written back.
        {"[\0\"\"]\n*\n"s, "a tag is written"},
        {"[Ev\x01nt \"x\"]\n*\n", "a tag is written"},
        {"[Event\x7f \"x\"]\n*\n", "a tag is written"},
    };
    for (const auto &c : CASES) {
        std::vector<PdnGame> games;
        std::string error;
        EXPECT_FALSE(pdnread(c.text, games, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

// Random games, written and read back: the same start, moves and result; jumps of several
// pieces get written in whichever form is needed.
TEST(Pdn, WrittenGamesReadBack) {
    // The second start has kings on both sides, which gives backward moves and longer jumps than
    // the opening does.
    const char *const STARTS[] = {"B:W21-32:B1-12", "W:WK14,K23,K30,18,19:BK9,K10,K27,6,7"};
    // Results are dealt out by g % 4, six games each, whatever the board says at the end, so the
    // reader has to take the result from the text.
    const GameResult RESULTS[] = {BLACK_WINS, WHITE_WINS, DRAWN, UNFINISHED};
    // The fixed seed makes every run play the same games.
    std::mt19937 random(21);
    std::string file;
    std::vector<PdnGame> written;
    for (int g = 0; g < 24; g++) {
        PdnGame game;
        game.start = fromfen(STARTS[g % 2]);
        game.result = RESULTS[g % 4];
        pdnsettag(game, "Round", std::to_string(g + 1));
        Position position = game.start;
        for (int ply = 0; ply < 150; ply++) {
            MoveList list;
            const int count = legalmoves(position, list);
            if (count == 0)
                break;
            // count is above zero here, so the remainder is defined and the index stays inside the
            // list.
            const Move move = list.moves[random() % static_cast<unsigned>(count)];
            // Plies 3, 20, 37 and so on carry a note with braces, the characters that delimit
            // comments in the file. They must not upset the reading of the moves that follow; the
            // note's own text is not compared below.
            pdnaddmove(game, move, ply % 17 == 3 ? "a {braced} note" : "");
            makemove(position, move);
        }
        // All games go into one text, so the reader also has to find where each ends.
        file += pdnwrite(game);
        written.push_back(game);
    }
    const std::vector<PdnGame> games = readall(file);
    ASSERT_EQ(games.size(), written.size());
    for (size_t g = 0; g < games.size(); g++) {
        EXPECT_TRUE(sameposition(games[g].start, written[g].start)) << g;
        EXPECT_EQ(games[g].result, written[g].result) << g;
        // Checked fatally before the loop, which indexes both move lists by the same i.
        ASSERT_EQ(games[g].moves.size(), written[g].moves.size()) << g;
        for (size_t i = 0; i < games[g].moves.size(); i++)
            ASSERT_TRUE(games[g].moves[i] == written[g].moves[i]) << "game " << g << " move " << i;
        // The round number shows that the games come back in the order they were written.
        EXPECT_STREQ(pdntag(games[g], "Round"), std::to_string(g + 1).c_str());
    }
}
