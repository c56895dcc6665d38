/* Quor, an engine for 8x8 checkers (English draughts): the interface a host program
 * loads and calls. Every function may be called from any one thread at a time; the host
 * must not call two of them concurrently. The only value shared with a running search is
 * the host's stop flag, which the host may set from another thread.
 *
 * Every reply buffer passed in must hold QUOR_REPLY_SIZE characters; the engine never
 * writes more than that, terminating zero included.
 *
 * The library is compiled for one processor level. On a processor below it every function
 * refuses, its reply (where it has one) naming the level: getmove leaves the board and
 * returns QUOR_RESULT_NONE, enginecommand, analyze and bookgen return 0, bookgen with no
 * moves. */
#ifndef QUOR_H
#define QUOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the library's module definition file names the exports, undecorated; marking
 * the functions for export as well would add the decorated 32-bit names beside them. */
#if defined(_WIN32)
#define QUOR_API
#else
#define QUOR_API __attribute__((visibility("default")))
#endif

/* The calling convention of the four functions below. A 32-bit Windows host must call them
 * as stdcall (WINAPI, the convention of the Windows API: the function removes its arguments
 * from the stack) and declare its function pointers so; they are exported under their plain
 * names all the same. 64-bit Windows and other systems have one C convention only. */
#if defined(_WIN32) && !defined(_WIN64)
#define QUOR_CALL __stdcall
#else
#define QUOR_CALL
#endif

#define QUOR_REPLY_SIZE 1024

/* Sides. */
#define QUOR_WHITE 1
#define QUOR_BLACK 2

/* Square codes of the host board: board[x][y], x the column 0..7, y the row 0..7; only
 * squares with x + y even are played on. Row 0 is Black's back row. */
#define QUOR_EMPTY 0
#define QUOR_MAN 4
#define QUOR_KING 8
#define QUOR_WHITE_MAN (QUOR_WHITE + QUOR_MAN)
#define QUOR_BLACK_MAN (QUOR_BLACK + QUOR_MAN)
#define QUOR_WHITE_KING (QUOR_WHITE + QUOR_KING)
#define QUOR_BLACK_KING (QUOR_BLACK + QUOR_KING)

/* getmove's search_flags. */
#define QUOR_RESET_HISTORY 1   /* forget the game's earlier positions */
#define QUOR_EXACT_LIMIT 2     /* hard time limit = time_budget (default 2.5 times it) */
#define QUOR_ALL_SCORES 8      /* score every root move */
#define QUOR_EXTENDED_LIMIT 16 /* hard time limit = 10 times time_budget */

/* getmove's results: the engine's claim after its move. */
#define QUOR_RESULT_DRAW 0
#define QUOR_RESULT_WIN 1
#define QUOR_RESULT_LOSS 2
#define QUOR_RESULT_NONE 3

/* A position as four bitboards: bit b is row b / 4, column 2 * (b % 4) + (row % 2). */
typedef struct Position {
    uint32_t bm;  /* black men */
    uint32_t bk;  /* black kings */
    uint32_t wm;  /* white men */
    uint32_t wk;  /* white kings */
    int32_t side; /* QUOR_BLACK or QUOR_WHITE */
} Position;

/* Plays one move for side_to_move on board within about time_budget seconds and writes the
 * board after it back. reply receives the search-information line and any claim text; the
 * engine clears *stop_flag at its start, stops as soon as it becomes non-zero, and sets it
 * when its hard time limit passes. Returns a QUOR_RESULT_ code. */
QUOR_API int QUOR_CALL getmove(int board[8][8], int side_to_move, double time_budget, char *reply,
                               int *stop_flag, int search_flags);

/* A text command ("name", "about", "help", "initquor", "exit", "staticevaluation FEN",
 * "perft FEN DEPTH", "set NAME VALUE", "get NAME"); the reply goes into reply. Returns 1
 * when the command was handled, else 0; "set allscores" always returns 0, and so does a "set"
 * whose value cannot be stored (reply "Message Cannot access registry!").
 * "set hashsize N" sizes the transposition table to N megabytes rounded down to a power of two
 * from 1 to 2048, halved further while memory is short; its reply and "get hashsize" give the
 * size in force. */
QUOR_API int QUOR_CALL enginecommand(const char *command, char *reply);

/* The search value of position for its side to move and (in *static_eval) its static
 * evaluation. mode 0: within time_budget seconds (an iteration still running at 2.5 times
 * the budget is cut and the last completed one answers); 1: to maxdepth plies; other: until
 * a decisive value. Values lie within -2000..2000. The second argument is not used. */
QUOR_API int QUOR_CALL analyze(Position position, int unused, int mode, int maxdepth, double time_budget,
                               int *static_eval);

/* Scores every legal move of position for side_to_move: values[i] (room for 28 entries, 64
 * for positions with more moves) receives the value of move i in generator order,
 * *move_count their number; mode, maxdepth and time_budget as for analyze. Returns the best
 * of the values, -2000 when there is no move. */
QUOR_API int QUOR_CALL bookgen(Position position, int side_to_move, int *move_count, int *values, int mode,
                               int maxdepth, double time_budget);

#ifdef __cplusplus
}
#endif

#endif
