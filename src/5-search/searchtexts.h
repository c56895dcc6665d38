// Every text the search writes into the host's reply: the line of each finished test, the
// principal variation and the all-scores line. Hosts show them and parse some, so they are kept
// word for word; the formats are checked against their arguments wherever they are used.
#pragma once

namespace quor {

// The value a null-window test found: below, above, or (once the window closed) the value.
constexpr char SEARCHTEXT_VALUE_BELOW[] = "value<%i";
constexpr char SEARCHTEXT_VALUE_ABOVE[] = "value>%i";
constexpr char SEARCHTEXT_VALUE[] = "value=%i";
// depth/deepest ply/average leaf ply, time, value, nodes, speed, database hits, first-move
// cutoffs, the variation.
constexpr char SEARCHTEXT_INFO[] =
    "depth %i/%i/%.1f  time %.2fs  %s  nodes %u  %ikN/s  db %.0f%c cut %.1f%c %s";
constexpr char SEARCHTEXT_PV[] = "pv ";
constexpr char SEARCHTEXT_PV_MOVE[] = "%s ";
// All scores: the depth, then each root move with this iteration's score, or the previous
// one's in parentheses while it is not yet searched again.
constexpr char SEARCHTEXT_ALLSCORES_DEPTH[] = "d%i  ";
constexpr char SEARCHTEXT_ALLSCORES_NEW[] = "%s: %i   ";
constexpr char SEARCHTEXT_ALLSCORES_OLD[] = "%s:(%i)  ";

} // namespace quor
