// The static-evaluation report: the total and every term, from the side to move's point of
// view, with the database's result for the position.
#include <cstdio>

#include "db/database.h"
#include "eval/evaltables.h"
#include "eval/evaluate.h"

namespace quor {

namespace {

constexpr const char *REPORT_FORMAT = "evaluation from point of view of side to move is:\n"
                                      "Total:\t%i\n"
                                      "Material:\t%i\n"
                                      "Men:\t%i\n"
                                      "Back Rank:\t%i\n"
                                      "Runaway:\t%i\n"
                                      "Cramp:\t%i\n"
                                      "Hold:\t%i\n"
                                      "King:\t%i\n"
                                      "Selftrap:\t%i\n"
                                      "King-Man:\t%i\n"
                                      "Compensation:\t%i\n"
                                      "Database:\t%i";

} // namespace

void evaluationreport(Position &position, char *text, int size) {
    if (text == nullptr || size <= 0)
        return;
    const MaterialCount counts = countmaterial(position);

    // The total as the search sees it, without a database probe.
    const int total = evaluate(position, counts, 0, 0, 0);

    // The terms, Black's point of view except Selftrap.
    EvalTerms terms = {};
    FreeKings free_kings;
    terms.material = materialvalue(counts);
    terms.selftrap = selftrap(position, counts, free_kings);
    terms.back_rank = eval_tables.back_rank_value_black[position.bm & 0xFFu] -
                      eval_tables.back_rank_value_white[position.wm >> 24];
    int32_t halve = 0;
    positional(terms, position, counts, free_kings, halve);

    if (position.side == WHITE) {
        terms.material = -terms.material;
        terms.men = -terms.men;
        terms.back_rank = -terms.back_rank;
        terms.runaway = -terms.runaway;
        terms.cramp = -terms.cramp;
        terms.hold = -terms.hold;
        terms.king = -terms.king;
        terms.king_man = -terms.king_man;
        terms.compensation = -terms.compensation;
    }

    const int database = dblookup(position, 0, counts);
    snprintf(text, static_cast<size_t>(size), REPORT_FORMAT, total, terms.material, terms.men,
             terms.back_rank, terms.runaway, terms.cramp, terms.hold, terms.king, terms.selftrap,
             terms.king_man, terms.compensation, database);
}

} // namespace quor
