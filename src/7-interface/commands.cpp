#include "interface/commands.h"

#include <bit>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/movegen.h"
#include "common/diagnostic.h"
#include "common/text.h"
#include "db/database.h"
#include "eval/evaluate.h"
#include "hash/table.h"
#include "interface/engine.h"
#include "interface/hostboard.h"
#include "interface/hosttexts.h"
#include "interface/positionstring.h"
#include "platform/platform.h"

namespace quor {

namespace {

// Names of the stored values.
constexpr const char *VALUE_HASHSIZE = "Hashsize";
constexpr const char *VALUE_DBMBYTES = "DBcachesize";
constexpr const char *VALUE_BOOK = "Use Book";
constexpr const char *VALUE_ALLSCORES = "All Scores";
constexpr const char *VALUE_DBPATH = "DBpath";
constexpr const char *VALUE_VERSION = "Version";

constexpr int WORD_SIZE = 256;
constexpr int COMMAND_WORDS = 3;
// "set dbpath " is 11 characters: the path is the rest of the line, blanks included.
constexpr int DBPATH_OFFSET = 11;

struct Words {
    char word[COMMAND_WORDS][WORD_SIZE];
};

// Splits the command at white space into its first three words; a longer word is cut to
// WORD_SIZE - 1 characters and the rest of it skipped, a missing word is empty.
Words splitcommand(const char *command) {
    Words words{};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(command);
    for (int w = 0; w < COMMAND_WORDS; w++) {
        while (*p != 0 && isspace(*p))
            p++;
        int length = 0;
        while (*p != 0 && !isspace(*p)) {
            if (length < WORD_SIZE - 1)
                words.word[w][length++] = static_cast<char>(*p);
            p++;
        }
        words.word[w][length] = 0;
    }
    return words;
}

// A decimal number as "%d" reads it: blanks, a sign, digits; 0 when there is none, and the
// nearest int when it does not fit.
int32_t decimal(const char *text) {
    char *end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool storenumber(const char *name, int32_t value) {
    SettingsKey key;
    bool created = false;
    if (!settingsopen(key, created))
        return false;
    const bool ok = settingswritenumber(key, name, value);
    settingsclose(key);
    return ok;
}

bool storestring(const char *name, const char *value) {
    SettingsKey key;
    bool created = false;
    if (!settingsopen(key, created))
        return false;
    const bool ok = settingswritestring(key, name, value);
    settingsclose(key);
    return ok;
}

// The table for "set hashsize": the request made a power of two within the bounds, then
// halved while memory is short. Every attempt is reported on standard output.
void resizetable(int32_t megabytes) {
    struct Shown final : HashAttempts {
        void trying(uint32_t entries) override {
            diagnostic(CONSOLE_TRYING_TABLE, hashtablebytes(entries));
            flushdiagnostics();
        }
    } shown;
    // With no table at all the search runs without one.
    const uint32_t entries = hashallocate(hashsizeentries(megabytes), &shown);
    // With no table at all, the next initialisation tries the asked size again.
    engine.hash_entries = entries != 0 ? entries : hashsizeentries(megabytes);
    settings.hashsize = static_cast<int32_t>(entries / HASH_ENTRIES_PER_MBYTE);
}

// "set NAME VALUE". Returns the command's result.
int setcommand(const Words &words, const char *command, char *reply) {
    const char *name = words.word[1];
    const int32_t value = decimal(words.word[2]);
    bool stored = true;
    int result = 1;
    if (strcmp(name, "dbpath") == 0) {
        const size_t length = strnlen(command, DBPATH_OFFSET + 1);
        copytext(settings.dbpath, DBPATH_SIZE, length > DBPATH_OFFSET ? command + DBPATH_OFFSET : "");
        stored = storestring(VALUE_DBPATH, settings.dbpath);
    } else if (strcmp(name, "hashsize") == 0) {
        resizetable(value);
        settext(reply, REPLY_SIZE, REPLY_HASHSIZE_SET, settings.hashsize);
        stored = storenumber(VALUE_HASHSIZE, settings.hashsize);
    } else if (strcmp(name, "dbmbytes") == 0) {
        if (value == settings.dbmbytes)
            return 1;
        settings.dbmbytes = value;
        settext(reply, REPLY_SIZE, REPLY_DBMBYTES_SET, value, ENGINE_NAME);
        stored = storenumber(VALUE_DBMBYTES, value);
    } else if (strcmp(name, "book") == 0) {
        settings.book = value;
        settext(reply, REPLY_SIZE, REPLY_BOOK_SET, value);
        stored = storenumber(VALUE_BOOK, value);
    } else if (strcmp(name, "allscores") == 0) {
        settings.allscores = value;
        settext(reply, REPLY_SIZE, REPLY_ALLSCORES_SET, value);
        stored = storenumber(VALUE_ALLSCORES, value);
        result = 0; // what hosts have always been told for this one
    } else {
        return 0;
    }
    if (!stored) {
        copytext(reply, REPLY_SIZE, REPLY_NO_STORE);
        return 0;
    }
    return result;
}

// "get NAME". Returns the command's result.
int getcommand(const Words &words, char *reply) {
    const char *name = words.word[1];
    if (strcmp(name, "dbpath") == 0)
        settext(reply, REPLY_SIZE, "%s", settings.dbpath);
    else if (strcmp(name, "hashsize") == 0)
        settext(reply, REPLY_SIZE, "%i", settings.hashsize);
    else if (strcmp(name, "dbmbytes") == 0)
        settext(reply, REPLY_SIZE, "%i", database_summary.cache_kbytes / 1024);
    else if (strcmp(name, "book") == 0)
        settext(reply, REPLY_SIZE, "%i", settings.book);
    else if (strcmp(name, "allscores") == 0)
        settext(reply, REPLY_SIZE, "%i", settings.allscores);
    else if (strcmp(name, "protocolversion") == 0)
        copytext(reply, REPLY_SIZE, REPLY_PROTOCOL_VERSION);
    else if (strcmp(name, "gametype") == 0)
        copytext(reply, REPLY_SIZE, REPLY_GAME_TYPE);
    else
        return 0;
    return 1;
}

// "about": what the engine is and, once it has played, what it runs with. The database list
// can be long; the reply is cut at its capacity.
void aboutcommand(char *reply) {
    settext(reply, REPLY_SIZE, REPLY_ABOUT, ENGINE_NAME, ENGINE_VERSION);
    if (!engine.getmove_started) {
        appendtext(reply, REPLY_SIZE, REPLY_ABOUT_NOT_READY);
        return;
    }
    appendtext(reply, REPLY_SIZE, REPLY_ABOUT_RUNNING, settings.hashsize, transposition_table.hash_entries,
               engine.book.book_moves, dbpieces(), database_summary.cache_kbytes / 1024,
               database_summary.database_details);
}

Position parseposition(const char *text) {
    HostBoard board = {};
    int32_t side = BLACK;
    parsepositionstring(text, board, side);
    Position position{};
    readhostboard(board, position);
    position.side = side;
    return position;
}

void perftcommand(const Words &words, char *reply) {
    Position position = parseposition(words.word[1]);
    const int32_t depth = decimal(words.word[2]);
    SearchContext ctx{};
    if (depth >= 1)
        perft(ctx.nodes, position, depth);
    settext(reply, REPLY_SIZE, REPLY_PERFT, static_cast<int>(ctx.nodes));
}

} // namespace

unsigned hashsizeentries(int megabytes) {
    if (megabytes < HASHSIZE_MIN_MBYTES)
        megabytes = HASHSIZE_MIN_MBYTES;
    if (megabytes > HASHSIZE_MAX_MBYTES)
        megabytes = HASHSIZE_MAX_MBYTES;
    return std::bit_floor(static_cast<unsigned>(megabytes)) * HASH_ENTRIES_PER_MBYTE;
}

void loadsettings() {
    engine.settings_loaded = true; // whatever happens, the store is read once per process
    SettingsKey key;
    bool created = false;
    if (!settingsopen(key, created))
        return;
    if (!created) {
        settingsreadnumber(key, VALUE_HASHSIZE, settings.hashsize);
        settingsreadnumber(key, VALUE_DBMBYTES, settings.dbmbytes);
        settingsreadnumber(key, VALUE_BOOK, settings.book);
        settingsreadnumber(key, VALUE_ALLSCORES, settings.allscores);
        settingsreadstring(key, VALUE_DBPATH, settings.dbpath, DBPATH_SIZE);
    } else {
        settingswritenumber(key, VALUE_HASHSIZE, settings.hashsize);
        settingswritenumber(key, VALUE_DBMBYTES, settings.dbmbytes);
        settingswritenumber(key, VALUE_BOOK, settings.book);
        settingswritenumber(key, VALUE_ALLSCORES, settings.allscores);
        settingswritestring(key, VALUE_DBPATH, settings.dbpath);
    }
    settingswritestring(key, VALUE_VERSION, ENGINE_VERSION);
    settingsclose(key);
}

int enginecommandtext(const char *command, char *reply) {
    if (!engine.settings_loaded)
        loadsettings();
    char scratch[REPLY_SIZE];
    if (reply == nullptr)
        reply = scratch;
    if (command == nullptr)
        return 0;
    const Words words = splitcommand(command);
    const char *first = words.word[0];

    if (strcmp(first, "name") == 0) {
        settext(reply, REPLY_SIZE, REPLY_NAME, ENGINE_NAME, ENGINE_VERSION);
    } else if (strcmp(first, "exit") == 0) {
        releaseengine();
        copytext(reply, REPLY_SIZE, REPLY_EXIT);
    } else if (strcmp(first, "initquor") == 0) {
        char status[REPLY_SIZE];
        if (initengine(status))
            copytext(reply, REPLY_SIZE, REPLY_INITIALIZED);
        else
            copytext(reply, REPLY_SIZE, status);
    } else if (strcmp(first, "about") == 0) {
        aboutcommand(reply);
    } else if (strcmp(first, "help") == 0) {
        copytext(reply, REPLY_SIZE, HELP_FILE);
    } else if (strcmp(first, "staticevaluation") == 0) {
        Position position = parseposition(words.word[1]);
        ensureevaltables();
        evaluationreport(position, reply, REPLY_SIZE);
    } else if (strcmp(first, "perft") == 0) {
        perftcommand(words, reply);
    } else if (strcmp(first, "set") == 0) {
        return setcommand(words, command, reply);
    } else if (strcmp(first, "get") == 0) {
        return getcommand(words, reply);
    } else {
        return 0;
    }
    return 1;
}

} // namespace quor
