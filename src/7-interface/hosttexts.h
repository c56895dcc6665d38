// Every text the host interface writes where someone outside the engine sees it: the replies
// of getmove and the commands, the status of an initialisation, the engine log and the
// console. Hosts show these and parse some, so they are kept word for word; the formats are
// checked against their arguments wherever they are used. "%s" before "claims" is the engine's
// name.
#pragma once

#include <cinttypes>

namespace quor {

// Every entry point's reply on a processor below the build's level, which is the argument.
constexpr char REPLY_PROCESSOR[] = "this build needs an %s processor; build it with -DQUOR_ARCH= for this one";

// Commands (enginecommand's reply).
constexpr char REPLY_NAME[] = "%s %s";
constexpr char REPLY_EXIT[] = "exit!";
constexpr char REPLY_INITIALIZED[] = "quor is initialized";
constexpr char REPLY_ABOUT[] = "%s %s\nan engine for 8x8 checkers (English draughts)\n\n";
constexpr char REPLY_ABOUT_RUNNING[] = "hash size %i MB (%" PRIu32 " entries in use)\nbook: %i moves\n"
                                       "endgame databases: up to %i pieces, cache %i MB\n%s";
constexpr char REPLY_ABOUT_NOT_READY[] = "Engine not initialized yet!";
constexpr char REPLY_PERFT[] = "Perft returned %i";
constexpr char REPLY_HASHSIZE_SET[] = "hash size set to %i";
constexpr char REPLY_DBMBYTES_SET[] =
    "Message DB cache size set to %i\nYou must restart %s for the\nchange to take effect";
constexpr char REPLY_BOOK_SET[] = "Book set to %i";
constexpr char REPLY_ALLSCORES_SET[] = "Allscores set to %i";
constexpr char REPLY_NO_STORE[] = "Message Cannot access registry!";
constexpr char REPLY_PROTOCOL_VERSION[] = "2";
constexpr char REPLY_GAME_TYPE[] = "21";
constexpr char CONSOLE_TRYING_TABLE[] = "\ntrying to allocate %zu bytes";

// getmove's reply, the book lookup's lines in the log, and the claims added to the reply.
constexpr char LOG_BOOK_LOOKUP[] = "\nbook lookup";
constexpr char LOG_BOOK_SUCCESS[] = "...success";
constexpr char LOG_BOOK_NOT_FOUND[] = "...not found";
constexpr char REPLY_NOT_IN_BOOK[] = "%X %X not found in book\n";
constexpr char REPLY_INTERRUPTED[] = "interrupt: best %s value %i";
constexpr char REPLY_CLAIM_REPETITION[] = " %s claims repetition draw";
constexpr char REPLY_CLAIM_WIN[] = " %s claims a win";
constexpr char REPLY_CLAIM_LOSS[] = " %s claims a loss";
constexpr char REPLY_CLAIM_DATABASE_DRAW[] = " %s claims a database draw";
constexpr char CONSOLE_INITIALIZING[] = "\ninitializing %s";

// Initialisation: the status reply, the log and the console.
constexpr char CONSOLE_INIT_DIRECTORY[] = "initquor with dir %s";
constexpr char LOG_WORKING_DIRECTORY[] = "working directory is:";
constexpr char LOG_DIRECTORY_LENGTH[] = "characters returned: %i \n\n";
constexpr char STATUS_INIT_DATABASE[] = "initializing database";
constexpr char STATUS_LOADING_BOOK[] = "loading book...";
constexpr char STATUS_ALLOCATING_TABLE[] = "allocating hashtable...";
constexpr char STATUS_TABLE_REDUCED[] = "allocating hashtable... reduced to %" PRIu32 " entries";
constexpr char LOG_TABLE_ALLOCATED[] = "\nhashtable allocated with %zi bytes";
constexpr char LOG_TABLE_FAILED[] = "\nhashtable allocation of %zu bytes failed";
constexpr char TABLE_NO_MEMORY[] =
    "malloc failure in initquor (hashtable memory allocation failed)"; // log and status
constexpr char LOG_INIT_DONE[] = "\ninitquor done!";

// analyze and bookgen (the console).
constexpr char CONSOLE_RESETTING_TABLE[] = "\nresetting hashtable";
constexpr char CONSOLE_BOOKGEN_ITERATION[] = "\n";
constexpr char CONSOLE_BOOKGEN_MOVE[] = "[%s %i] ";
constexpr char CONSOLE_BOOKGEN_LINE[] = "\n%s";
constexpr char CONSOLE_BOOKGEN_EARLY_BREAK[] = "\n* early break";
constexpr char CONSOLE_BOARD[] = "%s\n%s to move"; // the board picture, then "black" or "white"
constexpr char CONSOLE_BLACK[] = "black";
constexpr char CONSOLE_WHITE[] = "white";

} // namespace quor
