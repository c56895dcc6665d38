// The book builder's bookkeeping: which positions are known, which wait for the scorer, and
// the journal that records both. Positions are found breadth first, so a build cut short by
// its position limit covers the first plies of every line before the later ones.
#include "book/bookbuild.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "hash/hashkeys.h"

namespace quor {

namespace {

constexpr const char *JOURNAL_HEADER = "quor book journal 1";
constexpr int MAX_SIDE_PIECES = 12;
constexpr int JOURNAL_LINE_SIZE = 1024;

bool soundposition(const Position &p) {
    if ((p.bm & p.bk) | (p.bm & p.wm) | (p.bm & p.wk) | (p.bk & p.wm) | (p.bk & p.wk) | (p.wm & p.wk))
        return false;
    if (p.side != BLACK && p.side != WHITE)
        return false;
    if ((p.bm & BLACK_CROWN_ROW) != 0 || (p.wm & WHITE_CROWN_ROW) != 0)
        return false;
    return popcount(p.bm | p.bk) <= MAX_SIDE_PIECES && popcount(p.wm | p.wk) <= MAX_SIDE_PIECES;
}

// The node for a position, created (not queued) when it is new.
int32_t findornew(BookBuild &build, const Position &position, int32_t ply, bool &created) {
    auto found = build.index.find(position);
    created = found == build.index.end();
    if (!created)
        return found->second;
    BookNode node;
    memset(&node, 0, sizeof node);
    node.position = position;
    node.ply = ply;
    build.nodes.push_back(node);
    int32_t n = static_cast<int32_t>(build.nodes.size()) - 1;
    build.index.emplace(position, n);
    return n;
}

void enqueue(BookBuild &build, int32_t n) {
    BookNode &node = build.nodes[n];
    if (node.scored || node.queued)
        return;
    node.queued = true;
    build.queue.push_back(n);
}

// Queues the successors a scored node leads to: the moves within the margin of the best, and
// the first move in generator order as a position that is scored but not followed, because
// the engine offers its choice among book moves only when that successor is in the book.
// A position met again closer to a root, or first met as such a side position and now
// reached by a followed move, is expanded again.
void expand(BookBuild &build, int32_t n) {
    const BookNode node = build.nodes[n];
    if (!node.scored || node.side_only || node.ply >= build.settings.plies || node.count == 0)
        return;
    int32_t best = node.values[0];
    for (int i = 1; i < node.count; i++)
        if (node.values[i] > best)
            best = node.values[i];
    MoveList list;
    int count = bookmoves(node.position, list);
    for (int i = 0; i < count && i < node.count; i++) {
        const bool followed = node.values[i] >= best - build.settings.margin;
        if (!followed && i != 0)
            continue;
        Position next = node.position;
        makemove(next, list.moves[i]);
        bool created;
        int32_t s = findornew(build, next, node.ply + 1, created);
        BookNode &successor = build.nodes[s];
        if (created) {
            successor.side_only = !followed;
            enqueue(build, s);
            continue;
        }
        if (!followed)
            continue;
        bool changed = successor.side_only || successor.ply > node.ply + 1;
        successor.side_only = false;
        if (successor.ply > node.ply + 1)
            successor.ply = node.ply + 1;
        if (changed)
            expand(build, s);
    }
}

bool parseposition(const char *&text, Position &p) {
    int used = 0;
    if (sscanf(text, " %" SCNx32 " %" SCNx32 " %" SCNx32 " %" SCNx32 " %" SCNd32 "%n", &p.bm, &p.bk, &p.wm,
               &p.wk, &p.side, &used) != 5)
        return false;
    text += used;
    return soundposition(p);
}

// A node's scores, from the scorer or read back from the journal.
void setscores(BookBuild &build, BookNode &node, int32_t count, const int32_t *values, int32_t depth) {
    node.count = count;
    for (int i = 0; i < count; i++)
        node.values[i] = values[i];
    node.depth = depth;
    node.scored = true;
    build.scored++;
}

} // namespace

void bookbuildinit(BookBuild &build, const BookBuildSettings &settings) {
    build.settings = settings;
    build.nodes.clear();
    build.index.clear();
    build.queue.clear();
    build.scored = 0;
    build.running = 0;
}

bool bookaddroot(BookBuild &build, const Position &position) {
    if (!soundposition(position))
        return false;
    bool created;
    int32_t n = findornew(build, position, 0, created);
    if (!created && (build.nodes[n].ply > 0 || build.nodes[n].side_only)) {
        build.nodes[n].ply = 0;
        build.nodes[n].side_only = false;
        expand(build, n);
    }
    enqueue(build, n);
    return true;
}

int32_t booknextnode(BookBuild &build) {
    if (build.queue.empty())
        return -1;
    if (build.settings.max_positions > 0 && build.scored + build.running >= build.settings.max_positions)
        return -1;
    int32_t n = build.queue.front();
    build.queue.pop_front();
    build.nodes[n].queued = false;
    build.running++;
    return n;
}

bool bookscored(BookBuild &build, int32_t n, int32_t count, const int32_t *values, int32_t depth) {
    BookNode &node = build.nodes[n];
    MoveList list;
    if (count != bookmoves(node.position, list)) {
        bookunscored(build, n);
        return false;
    }
    build.running--;
    setscores(build, node, count, values, depth);
    expand(build, n);
    return true;
}

void bookunscored(BookBuild &build, int32_t n) {
    build.running--;
    build.nodes[n].queued = true;
    build.queue.push_front(n);
}

bool bookbuilddone(const BookBuild &build) {
    return build.queue.empty() && build.running == 0;
}

int32_t bookbestmove(const BookNode &node) {
    int32_t best = -1;
    for (int i = 0; i < node.count && i <= BOOK_MAX_MOVE_INDEX; i++)
        if (best < 0 || node.values[i] > node.values[best])
            best = i;
    return best;
}

std::vector<BookRecord> bookrecords(const BookBuild &build) {
    std::vector<BookRecord> records;
    for (const BookNode &node : build.nodes) {
        int32_t move = node.scored ? bookbestmove(node) : -1;
        if (move < 0)
            continue;
        int32_t value = node.values[move];
        value = value < BOOK_MIN_VALUE ? BOOK_MIN_VALUE : value > BOOK_MAX_VALUE ? BOOK_MAX_VALUE : value;
        int32_t depth = node.depth < 0 ? 0 : node.depth > BOOK_MAX_DEPTH ? BOOK_MAX_DEPTH : node.depth;
        BookRecord record;
        hashkey(node.position, record.key, record.lock);
        record.info = bookinfo(move, value, node.position.side, depth);
        records.push_back(record);
    }
    // The table's layout follows the order of the records; in the order of their keys it
    // depends on what the book holds alone, not on the order the positions were scored in
    // (a resumed build, or several engines at once, score them in another).
    std::sort(records.begin(), records.end(), [](const BookRecord &a, const BookRecord &b) {
        return a.key != b.key ? a.key < b.key : a.lock != b.lock ? a.lock < b.lock : a.info < b.info;
    });
    return records;
}

bool journalheader(FILE *file) {
    return fprintf(file, "%s\n", JOURNAL_HEADER) > 0 && fflush(file) == 0;
}

bool journalroot(FILE *file, const Position &p) {
    return fprintf(file, "root %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %" PRId32 "\n", p.bm,
                   p.bk, p.wm, p.wk, p.side) > 0 &&
           fflush(file) == 0;
}

bool journalscored(FILE *file, const BookNode &node) {
    const Position &p = node.position;
    bool ok = fprintf(file,
                      "scored %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %" PRId32 " %" PRId32
                      " %" PRId32 " %" PRId32,
                      p.bm, p.bk, p.wm, p.wk, p.side, node.ply, node.depth, node.count) > 0;
    for (int i = 0; i < node.count; i++)
        ok = ok && fprintf(file, " %" PRId32, node.values[i]) > 0;
    return ok && fputc('\n', file) != EOF && fflush(file) == 0;
}

bool readjournal(FILE *file, BookBuild &build, std::string &error) {
    char line[JOURNAL_LINE_SIZE];
    int number = 0;
    bool header = false;
    while (fgets(line, sizeof line, file) != nullptr) {
        number++;
        const size_t length = strlen(line);
        const bool complete = length > 0 && line[length - 1] == '\n';
        if (!complete && !feof(file)) {
            error = "line " + std::to_string(number) + " is too long";
            return false;
        }
        // A build killed while writing leaves its last line unfinished: that position is
        // simply scored again.
        if (!complete && header)
            break;
        if (!header) {
            if (strncmp(line, JOURNAL_HEADER, strlen(JOURNAL_HEADER)) != 0) {
                error = "not a book journal";
                return false;
            }
            header = true;
            continue;
        }
        const char *text = line;
        char kind[8] = {};
        int used = 0;
        if (sscanf(text, "%7s%n", kind, &used) != 1) {
            continue; // blank line
        }
        text += used;
        Position p;
        if (!parseposition(text, p)) {
            error = "line " + std::to_string(number) + ": not a sound position";
            return false;
        }
        if (strcmp(kind, "root") == 0) {
            bookaddroot(build, p);
            continue;
        }
        if (strcmp(kind, "scored") != 0) {
            error = "line " + std::to_string(number) + ": unknown record '" + kind + "'";
            return false;
        }
        int32_t ply, depth, count;
        if (sscanf(text, " %" SCNd32 " %" SCNd32 " %" SCNd32 "%n", &ply, &depth, &count, &used) != 3 ||
            ply < 0 || depth < 0 || count < 0 || count > MAXMOVES) {
            error = "line " + std::to_string(number) + ": bad distance, depth or move count";
            return false;
        }
        text += used;
        int32_t values[MAXMOVES];
        for (int i = 0; i < count; i++) {
            if (sscanf(text, " %" SCNd32 "%n", &values[i], &used) != 1) {
                error = "line " + std::to_string(number) + ": missing values";
                return false;
            }
            text += used;
        }
        MoveList list;
        if (count != bookmoves(p, list)) {
            error = "line " + std::to_string(number) + ": the position does not have that many moves";
            return false;
        }
        bool created;
        int32_t n = findornew(build, p, ply, created);
        BookNode &node = build.nodes[n];
        // Whether it is followed is found again from the roots below.
        if (created)
            node.side_only = true;
        if (node.scored)
            continue; // scored twice (two builds sharing a journal): the first one stands
        if (node.ply > ply)
            node.ply = ply;
        setscores(build, node, count, values, depth);
    }
    if (!header) {
        error = "not a book journal";
        return false;
    }
    // Roots queued before their scores were seen come out again; the rest of the queue
    // follows from the scored positions.
    std::deque<int32_t> kept;
    for (int32_t n : build.queue) {
        if (build.nodes[n].scored)
            build.nodes[n].queued = false;
        else
            kept.push_back(n);
    }
    build.queue = kept;
    // Roots are the nodes not marked above; expanding them reaches every followed position
    // again, with this build's ply limit and margin.
    for (int32_t n = 0; n < static_cast<int32_t>(build.nodes.size()); n++)
        if (!build.nodes[n].side_only)
            expand(build, n);
    return true;
}

} // namespace quor
