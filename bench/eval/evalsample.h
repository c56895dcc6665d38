// Quiet positions (no capture pending, as at the search's leaves) from random games, split
// into middle games and endings, for timing the evaluation. Fixed seed: every run and every
// benchmark program sees the same sample.
#pragma once

#include <random>
#include <vector>

#include "board/movegen.h"
#include "eval/evaluate.h"

namespace quor::evalsample {

constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};
constexpr size_t SAMPLE_SIZE = 1024;
constexpr int MIDDLE_GAME_MIN_PIECES = 14;
constexpr int ENDGAME_MAX_PIECES = 10;

struct Probe {
    Position position;
    MaterialCount counts;
    int value; // a bound at which evaluate takes no exit (or its own result)
};

struct Sample {
    std::vector<Probe> middle, ending;
};

// Needs initeval() first.
inline const Sample &sample() {
    static const Sample s = [] {
        Sample out;
        std::mt19937 rng(7);
        while (out.middle.size() < SAMPLE_SIZE || out.ending.size() < SAMPLE_SIZE) {
            Position p = START;
            for (int ply = 0; ply < 200; ply++) {
                MoveList list;
                const int n = legalmoves(p, list);
                if (n == 0)
                    break;
                const int pieces = popcount(occupied(p));
                if (!cancapture(p)) {
                    Probe probe = {p, countmaterial(p), 0};
                    probe.value = evaluate(probe.position, probe.counts, 0, 0, 0);
                    probe.value = evaluate(probe.position, probe.counts, probe.value, 0, 0);
                    if (pieces >= MIDDLE_GAME_MIN_PIECES && out.middle.size() < SAMPLE_SIZE)
                        out.middle.push_back(probe);
                    else if (pieces <= ENDGAME_MAX_PIECES && out.ending.size() < SAMPLE_SIZE)
                        out.ending.push_back(probe);
                }
                makemove(p, list.moves[rng() % n]);
            }
        }
        return out;
    }();
    return s;
}

} // namespace quor::evalsample
