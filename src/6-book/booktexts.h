// Every text the opening book writes where someone outside the engine sees it: the engine
// log, the book reply a host shows, and the console. Hosts and their users read these, so
// they are kept word for word; the formats are checked against their arguments wherever they
// are used.
#pragma once

namespace quor {

// Loading the book file (the log; the lines marked so also on the console).
constexpr char BOOKLOG_NOT_FOUND[] = "no opening book detected under %s%cengines%cbook.bin\n";
constexpr char BOOKCONSOLE_LOADING[] = "book found, loading";
constexpr char BOOKCONSOLE_CLAIMED_ENTRIES[] = "book claims to have %i book entries";
constexpr char BOOKLOG_NO_COUNT[] = "book has no readable entry count: no book loaded"; // and console
constexpr char BOOKLOG_BAD_COUNT[] = "book claims %i entries: no book loaded";          // and console
constexpr char BOOKLOG_NO_MEMORY[] = "malloc failure in initquor (book malloc failed)";
constexpr char BOOKLOG_TABLE_MEMORY[] = "allocated %zi KB for book hashtable";         // and console
constexpr char BOOKLOG_TABLE_ENTRIES[] = "book hashtable with %i entries allocated\n"; // and console
constexpr char BOOKLOG_MOVES[] = "%i moves in opening book\n";

// Looking a position up (the log; the probe's outcome also on the console).
constexpr char BOOKLOG_KEYS[] = "hash is %i (key) %i (lock), index is %i, searching through %i book entries";
constexpr char BOOKLOG_INT_SIZE[] = "the size of an int32 is %zi";
constexpr char BOOKLOG_PROBE[] = "iteration %i index %i: %i =? %i";
constexpr char BOOKLOG_POTENTIAL_MATCH[] = "\npotential match in book found";
constexpr char BOOKLOG_NOT_IN_BOOK[] = "position not found in book after %i iterations";
constexpr char BOOKLOG_IN_BOOK[] = "found position in book at index %i";

// The reply: the book's line, best first, or the stored move alone.
constexpr char BOOKREPLY_MOVE[] = "book move: %s v %i d %i";
constexpr char BOOKREPLY_UNKNOWN_MOVE[] = "?";
constexpr char BOOKREPLY_LINE[] = "book  ";
constexpr char BOOKREPLY_LINE_MOVE[] = "%s v%i d%i   ";

} // namespace quor
