// The static-evaluation report: its exact text, and the terms turned to the side to move.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "eval/evaltables.h"
#include "evalfixtures.h"

namespace quor::evaltest {
namespace {

constexpr const char *NAMES[] = {"Total", "Material", "Men",      "Back Rank", "Runaway",      "Cramp",
                                 "Hold",  "King",     "Selftrap", "King-Man",  "Compensation", "Database"};
constexpr int LINES = 12;

// The values of the report in the order of NAMES; fails the test on any other layout.
void readreport(const char *text, int (&values)[LINES]) {
    const char *header = "evaluation from point of view of side to move is:\n";
    ASSERT_EQ(strncmp(text, header, strlen(header)), 0) << text;
    const char *at = text + strlen(header);
    for (int i = 0; i < LINES; i++) {
        const std::string label = std::string(NAMES[i]) + ":\t";
        ASSERT_EQ(strncmp(at, label.c_str(), label.size()), 0) << at;
        at += label.size();
        int used = 0;
        ASSERT_EQ(sscanf(at, "%i%n", &values[i], &used), 1);
        at += used;
        if (i + 1 < LINES) {
            ASSERT_EQ(*at, '\n');
            at++;
        }
    }
    EXPECT_EQ(*at, '\0') << "nothing after the database line";
}

TEST(EvaluationReportTest, TermsFromTheSideToMove) {
    initeval();
    // A trapped white king (selftrap 460 for Black), a runaway and kings on both sides.
    Position p = makeposition({{1, 3, 24}, {14}, {5, 6, 10, 20}, {2, 31}});
    const Evaluation terms = evaluateterms(p);
    const MaterialCount counts = countmaterial(p);

    char text[1024];
    int black[LINES], white[LINES];
    evaluationreport(p, text, sizeof text);
    readreport(text, black);
    EXPECT_EQ(black[0], evaluate(p, counts, 0, 0, 0));
    EXPECT_EQ(black[1], materialvalue(counts));
    EXPECT_EQ(black[2], terms.terms.men);
    EXPECT_EQ(black[4], terms.terms.runaway);
    EXPECT_EQ(black[7], terms.terms.king);
    EXPECT_EQ(black[8], 460);
    EXPECT_EQ(black[11], 0); // no databases

    p.side = WHITE;
    evaluationreport(p, text, sizeof text);
    readreport(text, white);
    EXPECT_EQ(white[0], evaluate(p, counts, 0, 0, 0));
    for (int i = 1; i <= 10; i++) {
        if (i == 8)
            EXPECT_EQ(white[i], -460) << "Selftrap is the trap seen by the side to move";
        else
            EXPECT_EQ(white[i], -black[i]) << NAMES[i];
    }
}

TEST(EvaluationReportTest, ShortBufferIsCutNotOverrun) {
    initeval();
    Position p = makeposition({{1, 2, 3}, {}, {29, 30}, {}});
    char text[24];
    memset(text, 'x', sizeof text);
    evaluationreport(p, text, 16);
    EXPECT_EQ(strlen(text), 15u);
    EXPECT_EQ(text[16], 'x');
    evaluationreport(p, nullptr, 16); // nothing to write into: nothing happens
}

// A host may send boards no game reaches: more than twelve pieces a side, men on the row where
// they would have crowned, every square taken. The report and the evaluation still read only
// inside their tables (the sanitizer build checks that) and give a whole report.
TEST(EvaluationReportTest, BoardsNoGameReaches) {
    initeval();
    const Position boards[] = {
        {0xFFFFFFFFu, 0, 0, 0, BLACK},           // 32 black men, 8 of them on the crowning row
        {0, 0, 0, 0xFFFFFFFFu, WHITE},           // 32 white kings
        {0x0000FFFFu, 0, 0xFFFF0000u, 0, BLACK}, // 16 men a side
        {0xF0000000u, 0x0FFF0000u, 0x0000000Fu, 0x0000FFF0u, WHITE},
        {0x55555555u, 0, 0, 0xAAAAAAAAu, BLACK},
    };
    for (const Position &board : boards) {
        Position p = board;
        char text[1024];
        int values[LINES];
        evaluationreport(p, text, sizeof text);
        readreport(text, values);
        EXPECT_EQ(values[0], evaluate(p, countmaterial(p), 0, 0, 0)) << text;
        EXPECT_EQ(values[0] % 2, 0);
        EXPECT_EQ(values[1], (p.side == WHITE ? -1 : 1) * materialvalue(countmaterial(p)));
    }
}

} // namespace
} // namespace quor::evaltest
