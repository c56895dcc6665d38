// Growing a book: the positions to score, their results, and the journal that lets an
// interrupted build go on where it stopped.
//
// A build starts from root positions and scores one position at a time with the engine's
// book scorer (values for every move in generator order). A scored position whose distance
// from its root is below the build's ply limit queues the successors of its best move and of
// every move within the margin of the best, and the successor of its first move in generator
// order (scored, not followed: the engine offers a choice only when that one is in the book). The caller
// drives the loop: take a position with booknextnode, score it, hand the values back with bookscored (or
// bookunscored when the scorer failed); several callers may share a build when they take turns under one
// lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/position.h"
#include "book/bookwrite.h"

namespace quor {

struct BookBuildSettings {
    int32_t plies;         // positions at most this many plies from a root are scored
    int32_t margin;        // moves within this of the best are followed as well
    int32_t max_positions; // stop handing out positions once this many are scored; 0: no limit
};

struct BookNode {
    Position position;
    int32_t ply;   // plies from the nearest root
    int32_t depth; // search depth of the values, plies
    int32_t count; // moves in generator order
    int32_t values[MAXMOVES];
    bool scored;
    bool queued;
    bool side_only; // reached only as a first move outside the margin: scored, not followed
};

struct BookPositionHash {
    size_t operator()(const Position &p) const {
        uint64_t h = (static_cast<uint64_t>(p.bm) << 32 | p.wm) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<uint64_t>(p.bk) << 32 | p.wk) + static_cast<uint64_t>(p.side) + (h >> 29);
        return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
};
struct BookPositionEqual {
    bool operator()(const Position &a, const Position &b) const {
        return a.bm == b.bm && a.bk == b.bk && a.wm == b.wm && a.wk == b.wk && a.side == b.side;
    }
};

struct BookBuild {
    BookBuildSettings settings;
    std::vector<BookNode> nodes;
    std::unordered_map<Position, int32_t, BookPositionHash, BookPositionEqual> index;
    std::deque<int32_t> queue; // nodes waiting to be scored, nearest the roots first
    int32_t scored;            // nodes with values
    int32_t running;           // nodes handed out and not yet returned
};

void bookbuildinit(BookBuild &build, const BookBuildSettings &settings);

// Adds a root (distance 0); false when the position is not a sound one (overlapping
// bitboards, a bad side, men on their crowning row).
bool bookaddroot(BookBuild &build, const Position &position);

// The next node to score, or -1 when the queue is empty or the position limit is reached
// (counting the nodes still being scored).
int32_t booknextnode(BookBuild &build);

// Records the scorer's values for a node handed out by booknextnode and queues what follows
// from it. False, and the node goes back to the queue, when count is not the number of the
// position's moves (the scorer and this build disagree about the move list).
bool bookscored(BookBuild &build, int32_t node, int32_t count, const int32_t *values, int32_t depth);
// Returns a node whose scoring failed to the front of the queue.
void bookunscored(BookBuild &build, int32_t node);

// True when nothing is queued or running: the build is complete.
bool bookbuilddone(const BookBuild &build);

// The best move of a scored node: the first highest value among the moves a book entry can
// name (indices up to BOOK_MAX_MOVE_INDEX); -1 when it has none.
int32_t bookbestmove(const BookNode &node);

// One record for every scored node that has a move.
std::vector<BookRecord> bookrecords(const BookBuild &build);

// The journal is a text file: a header line, then "root" lines and "scored" lines, each a
// position (four bitboards in hexadecimal and the side) and, for scored lines, the distance,
// the depth and the values. Lines are appended and flushed as the build goes, so a build that
// is killed loses at most the positions being scored.
bool journalheader(FILE *file);
bool journalroot(FILE *file, const Position &position);
bool journalscored(FILE *file, const BookNode &node);

// Replays a journal into a build made by bookbuildinit: its roots are added, its scored
// positions restored, and the queue rebuilt from them with the build's own settings (so a
// build may resume with a larger ply limit or margin). False with a reason naming the line
// when the journal is malformed; the build is then incomplete and should be dropped.
bool readjournal(FILE *file, BookBuild &build, std::string &error);

} // namespace quor
