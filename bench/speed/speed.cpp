// The speed figures that judge the engine's speed work, printed in one run: the counting perft
// against a bare perft written here as a fixed reference, evaluation nanoseconds, and, by
// running quor binaries, `quor bench` nodes per second and the time to a depth from the start.
// Every figure is the median of several runs; the machine may be shared, so compare ratios
// taken in the same run rather than figures taken on different days.
//
//   bench_speed [--runs N] [--perft-depth D] [--quor PATH] [--baseline PATH] [--search-depth D]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../eval/evalsample.h"
#include "board/movegen.h"
#include "eval/evaluate.h"

namespace {

using namespace quor;
using Clock = std::chrono::steady_clock;

constexpr Position START{0x00000FFF, 0, 0xFFF00000, 0, BLACK};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The bare reference: a plain bitboard perft with bulk counting at the last ply, sharing no
// code with the engine's generators. Squares as the engine numbers them (bit 4 * row + column
// / 2, Black's men moving to higher rows); one count per capture route; a man that reaches
// the last row is crowned and ends its move.
namespace bare {

// One step of every square at once; origins without a neighbour that way are masked off.
constexpr uint32_t upleft(uint32_t x) {
    return ((x & 0x0E0E0E0Eu) << 3) | ((x & 0x00F0F0F0u) << 4);
}
constexpr uint32_t upright(uint32_t x) {
    return ((x & 0x0F0F0F0Fu) << 4) | ((x & 0x00707070u) << 5);
}
constexpr uint32_t downleft(uint32_t x) {
    return ((x & 0x0E0E0E00u) >> 5) | ((x & 0xF0F0F0F0u) >> 4);
}
constexpr uint32_t downright(uint32_t x) {
    return ((x & 0x0F0F0F00u) >> 4) | ((x & 0x70707070u) >> 3);
}

struct Geometry {
    uint32_t step[4][32]; // neighbour in each direction: up-left, up-right, down-left, down-right
    uint32_t jump[4][32]; // the square beyond it
};

Geometry makegeometry() {
    Geometry g{};
    for (int b = 0; b < 32; b++) {
        const uint32_t x = 1u << b;
        const uint32_t step[4] = {upleft(x), upright(x), downleft(x), downright(x)};
        const uint32_t jump[4] = {upleft(step[0]), upright(step[1]), downleft(step[2]), downright(step[3])};
        for (int d = 0; d < 4; d++) {
            g.step[d][b] = jump[d] != 0 ? step[d] : 0;
            g.jump[d][b] = jump[d];
        }
    }
    return g;
}

const Geometry G = makegeometry();

struct Board {
    uint32_t bm, bk, wm, wk;
};

constexpr uint32_t TOP_ROW = 0xF0000000u, BOTTOM_ROW = 0x0000000Fu;
constexpr int MOST_CHILDREN = 64;

template <bool Black> struct Side {
    static uint32_t &men(Board &b) { return Black ? b.bm : b.wm; }
    static uint32_t &kings(Board &b) { return Black ? b.bk : b.wk; }
    static uint32_t &oppmen(Board &b) { return Black ? b.wm : b.bm; }
    static uint32_t &oppkings(Board &b) { return Black ? b.wk : b.bk; }
    static constexpr uint32_t CROWN = Black ? TOP_ROW : BOTTOM_ROW;
    static uint32_t forward(uint32_t x) {
        return Black ? upleft(x) | upright(x) : downleft(x) | downright(x);
    }
    static uint32_t backward(uint32_t x) {
        return Black ? downleft(x) | downright(x) : upleft(x) | upright(x);
    }
};

struct Out {
    Board *children; // null when only counting
    int count;
};

// Capture routes from square `from` of a piece already lifted off `b`; `taken` are the
// captured pieces, which stay on the board until the move ends.
template <bool Black>
void routes(const Board &b, int from, bool king, uint32_t taken, uint32_t empty, uint32_t opp, Out &out) {
    using S = Side<Black>;
    bool continued = false;
    for (int d = 0; d < 4; d++) {
        if (!king && (Black ? d >= 2 : d < 2))
            continue;
        const uint32_t over = G.step[d][from], land = G.jump[d][from];
        if (!(over & opp & ~taken) || !(land & empty))
            continue;
        continued = true;
        if (!king && (land & S::CROWN)) {
            if (out.children != nullptr && out.count < MOST_CHILDREN) {
                Board c = b;
                S::kings(c) |= land;
                S::oppmen(c) &= ~(taken | over);
                S::oppkings(c) &= ~(taken | over);
                out.children[out.count] = c;
            }
            out.count++;
        } else {
            routes<Black>(b, std::countr_zero(land), king, taken | over, empty, opp, out);
        }
    }
    if (!continued && taken != 0) {
        if (out.children != nullptr && out.count < MOST_CHILDREN) {
            Board c = b;
            (king ? S::kings(c) : S::men(c)) |= 1u << from;
            S::oppmen(c) &= ~taken;
            S::oppkings(c) &= ~taken;
            out.children[out.count] = c;
        }
        out.count++;
    }
}

// The moves of the side to move: captures if any (compulsory), else steps. Counts them, and
// lists the positions after them when out.children is given.
template <bool Black> void moves(Board b, Out &out) {
    using S = Side<Black>;
    const uint32_t men = S::men(b), kings = S::kings(b);
    const uint32_t opp = S::oppmen(b) | S::oppkings(b);
    const uint32_t empty = ~(men | kings | opp);
    out.count = 0;
    // The pieces that can jump: an opponent next to them and an empty square beyond, one
    // direction at a time.
    const uint32_t up = Black ? men | kings : kings, down = Black ? kings : men | kings;
    const uint32_t jumpers = (downright(downright(empty) & opp) & up) |
                             (downleft(downleft(empty) & opp) & up) | (upright(upright(empty) & opp) & down) |
                             (upleft(upleft(empty) & opp) & down);
    if (jumpers != 0) {
        for (uint32_t p = jumpers; p; p &= p - 1) {
            const int from = std::countr_zero(p);
            const bool king = (kings >> from) & 1;
            Board lifted = b;
            (king ? S::kings(lifted) : S::men(lifted)) &= ~(1u << from);
            routes<Black>(lifted, from, king, 0, empty | (1u << from), opp, out);
        }
        return;
    }
    if (out.children == nullptr) {
        out.count = std::popcount((Black ? upleft(men | kings) : downleft(men | kings)) & empty) +
                    std::popcount((Black ? upright(men | kings) : downright(men | kings)) & empty);
        if (kings != 0)
            out.count += std::popcount((Black ? downleft(kings) : upleft(kings)) & empty) +
                         std::popcount((Black ? downright(kings) : upright(kings)) & empty);
        return;
    }
    // Each direction: the destinations, and each one's origin by the opposite step.
    const auto steps = [&](uint32_t pieces, uint32_t (*there)(uint32_t), uint32_t (*back)(uint32_t)) {
        for (uint32_t to = there(pieces) & empty; to; to &= to - 1) {
            const uint32_t dest = to & (0u - to), origin = back(dest);
            Board c = b;
            if (kings & origin) {
                S::kings(c) ^= origin | dest;
            } else {
                S::men(c) ^= origin;
                ((dest & S::CROWN) ? S::kings(c) : S::men(c)) |= dest;
            }
            if (out.count < MOST_CHILDREN)
                out.children[out.count++] = c;
        }
    };
    steps(up, upleft, downright);
    steps(up, upright, downleft);
    steps(down, downleft, upright);
    steps(down, downright, upleft);
}

template <bool Black> uint64_t perft(const Board &b, int depth) {
    Board children[MOST_CHILDREN];
    Out out{depth == 1 ? nullptr : children, 0};
    moves<Black>(b, out);
    if (depth == 1)
        return static_cast<uint64_t>(out.count);
    uint64_t total = 0;
    for (int i = 0; i < std::min(out.count, MOST_CHILDREN); i++)
        total += perft<!Black>(children[i], depth - 1);
    return total;
}

} // namespace bare

struct Options {
    int runs = 5;
    int perft_depth = 11;
    int search_depth = 19;
    std::string quor, baseline;
};

void perftfigures(const Options &o) {
    const bare::Board start{START.bm, START.bk, START.wm, START.wk};
    std::vector<double> engine_rate, bare_rate, ratio;
    uint64_t leaves = 0;
    for (int r = 0; r < o.runs; r++) {
        // Alternate which goes first, so that a change of load falls on both.
        double te = 0, tb = 0;
        uint64_t le = 0, lb = 0;
        for (int k = 0; k < 2; k++) {
            const auto t0 = Clock::now();
            if ((k + r) % 2 == 0) {
                le = perftcount(START, o.perft_depth);
                te = seconds_since(t0);
            } else {
                lb = bare::perft<true>(start, o.perft_depth);
                tb = seconds_since(t0);
            }
        }
        if (le != lb) {
            fprintf(stderr, "bench_speed: perft %d: engine %llu leaves, reference %llu\n", o.perft_depth,
                    static_cast<unsigned long long>(le), static_cast<unsigned long long>(lb));
            exit(1);
        }
        leaves = le;
        engine_rate.push_back(static_cast<double>(le) / te / 1e6);
        bare_rate.push_back(static_cast<double>(lb) / tb / 1e6);
        ratio.push_back(tb / te);
    }
    printf("perft %d: %llu leaves  engine %.0f M/s  reference %.0f M/s  engine/reference %.2f\n",
           o.perft_depth, static_cast<unsigned long long>(leaves), median(engine_rate), median(bare_rate),
           median(ratio));
}

// The evaluation with the bound at the value itself, so that no early exit is taken.
void evalfigures(const Options &o) {
    using evalsample::Probe;
    evalsample::Sample work = evalsample::sample();
    std::vector<Probe> &middle = work.middle, &ending = work.ending;
    auto time = [&](std::vector<Probe> &probes) {
        constexpr int PASSES = 2000;
        std::vector<double> ns;
        volatile int sink = 0;
        for (int r = 0; r < o.runs; r++) {
            const auto t0 = Clock::now();
            int sum = 0;
            for (int pass = 0; pass < PASSES; pass++)
                for (Probe &q : probes)
                    sum += evaluate(q.position, q.counts, q.value, 0, 0);
            ns.push_back(seconds_since(t0) * 1e9 /
                         (static_cast<double>(PASSES) * static_cast<double>(probes.size())));
            sink = sink + sum;
        }
        return median(ns);
    };
    const double m = time(middle), e = time(ending);
    printf("evaluate: middle game %.1f ns  ending %.1f ns\n", m, e);
}

// Runs a command; `last` receives its last output line that holds `key` (if key is given).
bool runfor(const std::string &command, const char *key, std::string &last, double &seconds) {
    const auto t0 = Clock::now();
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[1024];
    bool found = key == nullptr;
    while (fgets(line, sizeof line, pipe) != nullptr)
        if (key != nullptr && strstr(line, key) != nullptr) {
            last = line;
            found = true;
        }
    const int status = pclose(pipe);
    seconds = seconds_since(t0);
    return found && status == 0;
}

double figureafter(const std::string &line, const char *key) {
    const size_t at = line.rfind(key);
    return at == std::string::npos ? 0.0 : atof(line.c_str() + at + strlen(key));
}

void enginefigures(const Options &o) {
    std::vector<std::string> binaries = {o.quor};
    if (!o.baseline.empty())
        binaries.push_back(o.baseline);
    std::vector<std::vector<double>> nps(binaries.size()), nodes(binaries.size()), depth(binaries.size());
    std::vector<double> ratio;
    for (int r = 0; r < o.runs; r++) {
        std::vector<double> this_nps(binaries.size());
        for (size_t b = 0; b < binaries.size(); b++) {
            std::string line;
            double s = 0;
            if (!runfor(binaries[b] + " bench", " nps ", line, s)) {
                fprintf(stderr, "bench_speed: %s bench failed\n", binaries[b].c_str());
                exit(1);
            }
            const double v = figureafter(line, " nps ");
            nps[b].push_back(v);
            nodes[b].push_back(figureafter(line, " nodes "));
            this_nps[b] = v;
            const std::string search =
                binaries[b] + " search start --depth " + std::to_string(o.search_depth) + " --hash 128";
            if (!runfor(search, nullptr, line, s)) {
                fprintf(stderr, "bench_speed: %s failed\n", search.c_str());
                exit(1);
            }
            depth[b].push_back(s);
        }
        if (binaries.size() == 2)
            ratio.push_back(this_nps[0] / this_nps[1]);
    }
    for (size_t b = 0; b < binaries.size(); b++)
        printf("%s: bench %.0f nodes  %.2f M nodes/s  depth %d from the start %.2f s\n", binaries[b].c_str(),
               median(nodes[b]), median(nps[b]) / 1e6, o.search_depth, median(depth[b]));
    if (!ratio.empty())
        printf("bench nodes/s, %s / %s: %.2f\n", binaries[0].c_str(), binaries[1].c_str(), median(ratio));
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value)
            o.runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--perft-depth" && has_value)
            o.perft_depth = std::clamp(atoi(argv[++i]), 1, 14);
        else if (arg == "--search-depth" && has_value)
            o.search_depth = std::clamp(atoi(argv[++i]), 1, 40);
        else if (arg == "--quor" && has_value)
            o.quor = argv[++i];
        else if (arg == "--baseline" && has_value)
            o.baseline = argv[++i];
        else {
            fprintf(stderr, "usage: bench_speed [--runs N] [--perft-depth D] [--quor PATH] [--baseline PATH] "
                            "[--search-depth D]\n");
            return 2;
        }
    }
    initeval();
    printf("medians of %d runs\n", o.runs);
    perftfigures(o);
    evalfigures(o);
    if (!o.quor.empty())
        enginefigures(o);
    return 0;
}
