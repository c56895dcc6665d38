// The static evaluation: a position's value for the side to move.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace quor {

// The evaluation's terms, summed from Black's point of view in internal units (a man is
// about 186); the report shows them from the side to move's point of view.
struct EvalTerms {
    int32_t material;
    int32_t selftrap;
    int32_t men;
    int32_t back_rank;
    int32_t cramp;
    int32_t hold;
    int32_t runaway;
    int32_t king;
    int32_t king_man;
    int32_t compensation;
};

// Kings not shut in: filled by selftrap, reduced by the king terms.
struct FreeKings {
    int32_t black_count;
    int32_t white_count;
    uint32_t black_kings;
    uint32_t white_kings;
};

// Builds the weights and the derived tables; called once by the engine's initialisation
// (and by anything that evaluates without it, such as tools and tests). Returns 1.
int initeval();

// No static value goes beyond this, an even value as every static value is: values past 1900
// belong to wins and losses the search proves. A board a game reaches is far inside;
// material alone passes it only on a host's board with more than twelve pieces of a side.
constexpr int EVAL_LIMIT = 1898;

// The value of position for its side to move. counts must equal the bit counts of the
// bitboards. bound is the caller's null-window bound, around which the lazy exits are taken.
// capture_pending non-zero forbids the database probe; database_pieces is the largest piece
// count the loaded databases cover (0: no probe). position is restored before returning.
int evaluate(Position &position, const MaterialCount &counts, int bound, int capture_pending,
             int database_pieces);

// The value of a position the databases report as won by the side to move.
int winvalue(Position &position, const MaterialCount &counts);

int selftrap(const Position &position, const MaterialCount &counts, FreeKings &free_kings);
int positional(EvalTerms &terms, const Position &position, const MaterialCount &counts, FreeKings &free_kings,
               int32_t &halve);
// The same value without the terms, as the evaluation needs it.
int positionalvalue(const Position &position, const MaterialCount &counts, FreeKings &free_kings, int32_t &halve);

// The static-evaluation report: "evaluation from point of view of side to move is:\nTotal:..."
// with every term and the database result, written into text (at most size characters).
void evaluationreport(Position &position, char *text, int size);

} // namespace quor
