// Every text the database reader writes where someone outside the engine sees it: the engine
// log, the status reply of an initialisation and the console. Hosts and their users read
// these, so they are kept word for word; the formats are checked against their arguments
// wherever they are used.
#pragma once

namespace quor {

// Bringing the reader up: the folder and its index files (log, and the status reply).
constexpr char DBLOG_SEARCH_PATH[] = "db search path is:";
constexpr char DBLOG_TRYING_TO_PARSE[] = "trying to parse:";
constexpr char DBSTATUS_PARSING[] = "parsing %s";
constexpr char DBLOG_INDEX_FOUND[] = "found an index file:";
constexpr char DBLOG_INDEX_MISSING[] = "could not find the expected index file!";
constexpr char DBLOG_BLOCKS_SO_FAR[] = "  %i blocks";
constexpr char DBLOG_INDEX_PARSED[] = "index files parsed";
constexpr char DBLOG_INDEXING_MEMORY[] = "allocated %i KB for indexing";

// A line of an index file that is dropped or ends the file's reading; each names the file
// and the line.
constexpr char DBLOG_INDEX_INCOMPLETE_HEAD[] = "index file %s line %i: incomplete line head";
constexpr char DBLOG_INDEX_OUT_OF_RANGE[] = "index file %s line %i: numbers out of range, slice rejected";
constexpr char DBLOG_INDEX_INCOMPLETE_PAIR[] = "index file %s line %i: incomplete block pair";
constexpr char DBLOG_INDEX_UNREADABLE_PAIR[] = "index file %s line %i: unreadable block pair, slice rejected";
constexpr char DBLOG_INDEX_UNREADABLE_START[] = "index file %s line %i: unreadable block start";
constexpr char DBLOG_INDEX_TOO_MANY_STARTS[] = "index file %s line %i: more than %i block starts";
constexpr char DBLOG_INDEX_STARTS_NOT_INCREASING[] =
    "index file %s line %i: block starts do not increase, slice rejected";
constexpr char DBLOG_INDEX_OUTSIDE_DATA[] =
    "index file %s line %i: block %i/%i outside the data, slice rejected";
constexpr char DBLOG_INDEX_START_BEYOND_SLICE[] =
    "index file %s line %i: block start beyond the slice, slice rejected";
constexpr char DBLOG_INDEX_UNKNOWN_VALUE[] = "index file %s line %i: unknown slice value";

// The block cache's memory.
constexpr char DBLOG_CACHE_FAILED[] = "\ncould not allocate DB cache (%i KB)";
constexpr char DBLOG_CACHE_ALLOCATED[] = "\nallocated %i KB for DB cache ";
constexpr char DBLOG_POINTERS_FAILED[] = "\ncould not allocate blockpointer array (%i blocks)";
constexpr char DBLOG_POINTERS_ALLOCATED[] = "\nallocated %i KB for block pointer array";
constexpr char DBLOG_LRU_FAILED[] = "\ncould not allocate LRU list (%zi KB)";
constexpr char DBLOG_LRU_ALLOCATED[] = "\nallocated %zi KB for LRU linked list";
constexpr char DBLOG_ERROR_CODE[] = "\nerror code %i";
constexpr char DBSTATUS_NO_CACHE[] = "could not allocate the database cache, running without databases";

// Preloading the cache (the status reply and the console).
constexpr char DBSTATUS_PRELOAD_BLOCK[] = "preload block %i in %s";
constexpr char DBCONSOLE_READING_BLOCK[] = "\nreading block %i";
constexpr char DBCONSOLE_PRELOADING_SET[] = "\npreloading %i-piece db";
constexpr char DBCONSOLE_PRELOADING_FILE[] = "\npreloading %s";

// The data files. A missing data file of the plain sets is logged; one of the eight-piece
// files, which are many and mostly absent, only shows on the console.
constexpr char DBLOG_DATA_FILE_MISSING[] = "\ndbfp[%i] is null! (%s)";
constexpr char DBCONSOLE_DATA_FILE_MISSING[] = "\n%s: dbfp[%i] is null!";
constexpr char DBLOG_DATA_FILE_FOUND[] = "database found:";
constexpr char DBLOG_DATA_FILE_SHORT[] =
    "data file %s is shorter than its index claims: slice %i,%i,%i,%i,%i,%i,%c rejected";
constexpr char DBCONSOLE_READ_FAILED[] = "\ndatabase read failed: block %i of data file %i";

} // namespace quor
