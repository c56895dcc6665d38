/*
 * Checks option values, loads an engine and words its replies, and carries Ctrl-C to running
 * searches. The readers store a result only on success. A variation is replayed on a copy of the
 * position, so each move is judged where it would be played. The interrupt handler shares its
 * atomics with the functions that register flags and messages, and acts only once catchstoprequest
 * has installed it.
 */
#include "hostargs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation.h"
#include "system/console.h"
#include "system/files.h"
#include "system/library.h"

namespace quor::tools {

namespace {
// Exclusive: 1900 still prints as +1900, while 1901 reads as a win in 99 plies.
constexpr int DECISIVE_VALUE = 1900; // beyond it the search has seen the end of the game
constexpr int NO_MOVE_VALUE = 2000;  // a side without a move scores ply - 2000
constexpr int VARIATION_MOVES = 40;
} // namespace

bool readseconds(const char *text, double &seconds) {
    if (text == nullptr || text[0] == 0)
        return false;
    char *end = nullptr;
    errno = 0;
    const double value = strtod(text, &end);
    // The end test refuses 5s, errno an overflow, and isfinite the words inf and nan, which strtod
    // accepts.
    if (*end != 0 || errno != 0 || !std::isfinite(value) || value <= 0.0 || value > MAX_SECONDS)
        return false;
    seconds = value;
    return true;
}

bool readcount(const char *text, long low, long high, long &value) {
    // strtol would read empty text as 0 and skip a leading blank, so both are refused beforehand.
    if (text == nullptr || text[0] == 0 || text[0] == ' ')
        return false;
    char *end = nullptr;
    errno = 0;
    const long number = strtol(text, &end, 10);
    if (*end != 0 || errno != 0 || number < low || number > high)
        return false;
    value = number;
    return true;
}

bool openengine(const char *command, const char *path, EngineLibrary &engine) {
    // Declared out here because path may point into it until the library is loaded.
    char found[ENGINE_PATH_SIZE];
    if (path == nullptr) {
        if (!defaultenginepath(found, sizeof found)) {
            fprintf(stderr, "quor %s: no engine library %s beside the tool; name one with --engine\n", command,
                    ENGINE_LIBRARY_FILE);
            return false;
        }
        path = found;
    }
    char error[ENGINE_ERROR_SIZE];
    if (!loadengine(path, engine, error, sizeof error)) {
        fprintf(stderr, "quor %s: %s\n", command, error);
        return false;
    }
    return true;
}

std::string enginename(const EngineLibrary &engine) {
    char reply[ENGINE_REPLY_SIZE];
    if (enginecommandtext(engine, "name", reply) && reply[0] != 0) {
        std::string name(reply);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
            name.pop_back();
        if (!name.empty())
            return name;
    }
    return lastcomponent(engine.path);
}

std::string valuetext(int value) {
    char text[48];
    // 1993 gives win in 7 plies, and -1999 gives loss in 1 ply.
    if (value > DECISIVE_VALUE)
        snprintf(text, sizeof text, "win in %d %s", NO_MOVE_VALUE - value, NO_MOVE_VALUE - value == 1 ? "ply" : "plies");
    else if (value < -DECISIVE_VALUE)
        snprintf(text, sizeof text, "loss in %d %s", NO_MOVE_VALUE + value, NO_MOVE_VALUE + value == 1 ? "ply" : "plies");
    else
        snprintf(text, sizeof text, "%+d", value);
    return text;
}

std::string variationtext(const Position &position, const char *reply, const Move *first) {
    const char *pv = strstr(reply, " pv ");
    if (pv == nullptr)
        return "";
    pv += 4;
    Position current = position;
    std::string line;
    int number = 1;
    for (int n = 0; n < VARIATION_MOVES; n++) {
        // The engine writes every move as "%2i%c%2i", so blanks may stand inside a move.
        char token[NOTATION_SIZE];
        int length = 0;
        while (*pv == ' ')
            pv++;
        while (*pv != 0 && length + 1 < NOTATION_SIZE) {
            const bool digit = *pv >= '0' && *pv <= '9';
            if (!digit && *pv != '-' && *pv != 'x' && *pv != ' ')
                break;
            if (*pv == ' ') {
                // A blank ends the move unless it pads the arrival square, as in "14- 9".
                if (length == 0 || (token[length - 1] != '-' && token[length - 1] != 'x'))
                    break;
                pv++;
                continue;
            }
            token[length++] = *pv++;
        }
        token[length] = 0;
        if (length == 0)
            break;
        Move move{};
        Move fits[MAXMOVES];
        const int count = fittingmoves(current, token, fits, MAXMOVES);
        // A single fit is taken as it is. Of several, first decides only for the opening move and
        // only if it is among them; the count is compared with MAXMOVES beforehand so that the
        // lookup stays inside the array.
        if (count == 1)
            move = fits[0];
        else if (n == 0 && first != nullptr && count > 1 && count <= MAXMOVES &&
                 std::find(fits, fits + count, *first) != fits + count)
            move = *first;
        else
            break;
        char text[NOTATION_SIZE];
        notatemove(current, move, text);
        char label[16];
        // With White to move first the line begins 1... 23-19 2. 8-11: the number rises after
        // White's move, and Black's next move prints it.
        if (current.side == BLACK || n == 0) {
            snprintf(label, sizeof label, current.side == BLACK ? "%d. " : "%d... ", number);
            if (!line.empty())
                line += ' ';
            line += label;
        } else {
            line += ' ';
        }
        line += text;
        if (current.side == WHITE)
            number++;
        makemove(current, move);
    }
    return line;
}

namespace {
std::atomic<int> interrupt_count{0};
std::atomic<int *> stop_flags[STOP_FLAG_SLOTS];
std::atomic<const char *> exit_message{nullptr};
constexpr int INTERRUPTED_STATUS = 130;

void oninterrupt() {
    // fetch_add returns the old count: 0 for the first Ctrl-C, which goes on, and 1 for the
    // second, which ends the process. Counting before the slots are read pairs with watchstopflag,
    // which fills its slot before it reads the count, so a flag being registered meanwhile is
    // still raised.
    if (interrupt_count.fetch_add(1) > 0)
        endbyinterrupt();
    if (const char *message = exit_message.load(); message != nullptr)
        exitfrominterrupt(message, INTERRUPTED_STATUS);
    // The engine polls the flag while it searches; it is one aligned int, as the interface
    // promises, and a lock-free atomic store is safe in a signal handler.
    for (std::atomic<int *> &slot : stop_flags)
        if (int *flag = slot.load(); flag != nullptr)
            std::atomic_ref<int>(*flag).store(1, std::memory_order_relaxed);
}
} // namespace

void catchstoprequest() { setinterrupthandler(oninterrupt); }

bool stoprequested() { return interrupt_count.load() > 0; }

void watchstopflag(int *flag) {
    for (std::atomic<int *> &slot : stop_flags) {
        // A failed exchange overwrites this with the slot's content, so it has to be null again
        // for each slot.
        int *empty = nullptr;
        if (slot.compare_exchange_strong(empty, flag))
            break;
    }
    // A Ctrl-C that came just before the call stops it as well.
    if (stoprequested())
        std::atomic_ref<int>(*flag).store(1, std::memory_order_relaxed);
}

void unwatchstopflag(int *flag) {
    // Call this before the flag's int goes away, since the handler writes through the stored
    // pointer. For a flag that found no slot, nothing changes.
    for (std::atomic<int *> &slot : stop_flags) {
        int *mine = flag;
        if (slot.compare_exchange_strong(mine, nullptr))
            break;
    }
}

// Only the pointer is kept, so the text has to outlive its use; null lifts it again.
void exitoninterrupt(const char *message) { exit_message.store(message); }

double nowseconds() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only differences between two calls mean
    // anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace quor::tools
