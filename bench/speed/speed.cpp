// The speed figures that judge the engine's speed work, printed in one run: the counting perft
// against a bare perft written here as a fixed reference, evaluation nanoseconds, and, by
// running quor binaries, `quor bench` nodes per second and the time to a depth from the start.
// Every figure is the median of several runs; the machine may be shared, so compare ratios
// taken in the same run rather than figures taken on different days.
//
// The quor binaries run in turns, the order reversed every run, all on one processor (the one
// this program starts on, or --cpu N; --cpu -1 leaves the choice to the system), so that
// neither build gains from a quieter core or loses to moves between cores. On a shared machine
// single runs still differ widely, so each ratio is printed with the lowest and highest runs.
//
//   bench_speed [--runs N] [--perft-depth D] [--quor PATH] [--baseline PATH] [--search-depth D] [--cpu N]
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// The bare reference: a minimal bitboard perft with bulk counting, sharing no code with the
// engine's generators. The last ply is counted without making its moves: a population count
// of step destinations, or the capture routes counted one by one. Jumps are found by shifts
// of whole bitboards, moves are made into the child's four words on the stack, and nothing
// is scored or listed. Squares as the engine numbers them (bit 4 * row + column / 2, Black's
// men moving to higher rows); one count per capture route; a man that reaches the last row
// is crowned and ends its move.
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

struct Board {
    uint32_t bm, bk, wm, wk;
};

constexpr uint32_t TOP_ROW = 0xF0000000u, BOTTOM_ROW = 0x0000000Fu;

template <bool Black> struct Side {
    static uint32_t &men(Board &b) { return Black ? b.bm : b.wm; }
    static uint32_t &kings(Board &b) { return Black ? b.bk : b.wk; }
    static uint32_t &oppmen(Board &b) { return Black ? b.wm : b.bm; }
    static uint32_t &oppkings(Board &b) { return Black ? b.wk : b.bk; }
    static constexpr uint32_t CROWN = Black ? TOP_ROW : BOTTOM_ROW;
    static uint32_t left(uint32_t x) { return Black ? upleft(x) : downleft(x); }
    static uint32_t right(uint32_t x) { return Black ? upright(x) : downright(x); }
};

// The routes of a man on `at`: it only ever jumps ahead, where nothing changes while it
// jumps, so the boards need no updating. A man on its last row has no jump ahead, which ends
// the move at the crowning. end(to, taken) is called once per route.
template <bool Black, typename End>
void manroutes(uint32_t at, uint32_t taken, uint32_t opp, uint32_t empty, End &end) {
    using S = Side<Black>;
    const uint32_t l = S::left(S::left(at) & opp) & empty;
    const uint32_t r = S::right(S::right(at) & opp) & empty;
    if ((l | r) == 0)
        return end(at, taken);
    if (l != 0)
        manroutes<Black>(l, taken | S::left(at), opp, empty, end);
    if (r != 0)
        manroutes<Black>(r, taken | S::right(at), opp, empty, end);
}

// The routes of a king on `at`; a taken piece cannot be taken again. A landing square is
// never a taken piece's square (they lie on different diagonal lattices), so the empty
// squares stay as they were with the king lifted off its origin.
template <typename End> void kingroutes(uint32_t at, uint32_t taken, uint32_t opp, uint32_t empty, End &end) {
    const uint32_t live = opp & ~taken;
    const uint32_t ul = upleft(at) & live, ur = upright(at) & live;
    const uint32_t dl = downleft(at) & live, dr = downright(at) & live;
    const uint32_t lul = upleft(ul) & empty, lur = upright(ur) & empty;
    const uint32_t ldl = downleft(dl) & empty, ldr = downright(dr) & empty;
    if ((lul | lur | ldl | ldr) == 0)
        return end(at, taken);
    if (lul != 0)
        kingroutes(lul, taken | ul, opp, empty, end);
    if (lur != 0)
        kingroutes(lur, taken | ur, opp, empty, end);
    if (ldl != 0)
        kingroutes(ldl, taken | dl, opp, empty, end);
    if (ldr != 0)
        kingroutes(ldr, taken | dr, opp, empty, end);
}

template <bool Black> uint64_t perft(const Board &b, int depth);

// Every capture route of the jumpers; `end` receives each route's end and takings.
template <bool Black, typename End>
[[gnu::always_inline]] inline void captures(uint32_t kings, uint32_t jumpers, uint32_t opp, uint32_t empty,
                                            End &&end) {
    for (uint32_t men = jumpers & ~kings; men != 0; men &= men - 1)
        manroutes<Black>(men & (0u - men), 0, opp, empty, end);
    for (uint32_t k = jumpers & kings; k != 0; k &= k - 1) {
        const uint32_t at = k & (0u - k);
        kingroutes(at, 0, opp, empty | at, end);
    }
}

// The pieces that can jump, found from the landing squares backwards: an empty square, an
// opponent next to it, and a piece of the right kind beyond.
constexpr uint32_t jumpersof(uint32_t up, uint32_t down, uint32_t opp, uint32_t empty) {
    return (downright(downright(empty) & opp) & up) | (downleft(downleft(empty) & opp) & up) |
           (upright(upright(empty) & opp) & down) | (upleft(upleft(empty) & opp) & down);
}

// The number of moves, counted without making them. Where every man's capture is a single
// jump the count is a population count of landing squares.
template <bool Black> [[gnu::always_inline]] inline uint64_t leaves(const Board &b) {
    using S = Side<Black>;
    const uint32_t men = Black ? b.bm : b.wm, kings = Black ? b.bk : b.wk;
    const uint32_t own = men | kings, opp = Black ? b.wm | b.wk : b.bm | b.bk;
    const uint32_t empty = ~(own | opp);
    const uint32_t up = Black ? own : kings, down = Black ? kings : own;
    const uint32_t l = S::left(S::left(men) & opp) & empty, r = S::right(S::right(men) & opp) & empty;
    const uint32_t kingjumpers = kings != 0 ? jumpersof(kings, kings, opp, empty) : 0;
    if ((l | r | kingjumpers) == 0)
        return std::popcount(upleft(up) & empty) + std::popcount(upright(up) & empty) +
               std::popcount(downleft(down) & empty) + std::popcount(downright(down) & empty);
    uint64_t n = 0;
    const auto count = [&](uint32_t, uint32_t) { n++; };
    const uint32_t again = S::left(S::left(l | r) & opp) | S::right(S::right(l | r) & opp);
    if ((again & empty) == 0)
        n = std::popcount(l) + std::popcount(r);
    else
        captures<Black>(0, jumpersof(Black ? men : 0, Black ? 0 : men, opp, empty), opp, empty, count);
    if (kingjumpers != 0)
        captures<Black>(kings, kingjumpers, opp, empty, count);
    return n;
}

template <bool Black> uint64_t perft(const Board &b, int depth) {
    using S = Side<Black>;
    if (depth <= 1)
        return leaves<Black>(b);
    const uint32_t men = Black ? b.bm : b.wm, kings = Black ? b.bk : b.wk;
    const uint32_t own = men | kings, opp = Black ? b.wm | b.wk : b.bm | b.bk;
    const uint32_t empty = ~(own | opp);
    const uint32_t up = Black ? own : kings, down = Black ? kings : own;
    const uint32_t jumpers = jumpersof(up, down, opp, empty);
    uint64_t total = 0;
    const auto child = [&](const Board &c) {
        total += depth == 2 ? leaves<!Black>(c) : perft<!Black>(c, depth - 1);
    };
    if (jumpers != 0) {
        for (uint32_t p = jumpers; p != 0; p &= p - 1) {
            const uint32_t from = p & (0u - p);
            const bool king = (kings & from) != 0;
            auto end = [&](uint32_t to, uint32_t taken) {
                Board c = b;
                if (king)
                    S::kings(c) ^= from | to;
                else if (to & S::CROWN)
                    S::men(c) ^= from, S::kings(c) |= to;
                else
                    S::men(c) ^= from | to;
                S::oppmen(c) &= ~taken;
                S::oppkings(c) &= ~taken;
                child(c);
            };
            if (king)
                kingroutes(from, 0, opp, empty | from, end);
            else
                manroutes<Black>(from, 0, opp, empty, end);
        }
        return total;
    }
    // Each direction: the destinations, and each one's origin by the opposite step. A man's
    // step onto the last row crowns it, without a branch.
    const auto steps = [&](uint32_t to_all, uint32_t (*back)(uint32_t), bool king) {
        for (; to_all != 0; to_all &= to_all - 1) {
            const uint32_t to = to_all & (0u - to_all), from = back(to);
            Board c = b;
            if (king) {
                S::kings(c) ^= from | to;
            } else {
                S::men(c) ^= from | (to & ~S::CROWN);
                S::kings(c) |= to & S::CROWN;
            }
            child(c);
        }
    };
    if (kings != 0) {
        steps(upleft(kings) & empty, downright, true);
        steps(upright(kings) & empty, downleft, true);
        steps(downleft(kings) & empty, upright, true);
        steps(downright(kings) & empty, upleft, true);
    }
    if (Black) {
        steps(upleft(men) & empty, downright, false);
        steps(upright(men) & empty, downleft, false);
    } else {
        steps(downleft(men) & empty, upright, false);
        steps(downright(men) & empty, upleft, false);
    }
    return total;
}

} // namespace bare

constexpr int CPU_DEFAULT = -2; // the processor this program starts on
constexpr int CPU_ANY = -1;
constexpr long CPU_SETSIZE_LIMIT = 1023; // the highest number a cpu_set_t holds

struct Options {
    int runs = 5;
    int perft_depth = 11;
    int search_depth = 19;
    int cpu = CPU_DEFAULT;
    std::string quor, baseline;
};

// A processor number, or -1 for any.
bool readcpu(const char *text, int &cpu) {
    char *end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < CPU_ANY || value > CPU_SETSIZE_LIMIT)
        return false;
    cpu = static_cast<int>(value);
    return true;
}

// Binds this program, and so the binaries it starts, to one processor. Returns the one chosen,
// or CPU_ANY when none is.
int pinprocessor(int cpu) {
#if defined(__linux__)
    if (cpu == CPU_DEFAULT)
        cpu = sched_getcpu();
    if (cpu < 0)
        return CPU_ANY;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        fprintf(stderr, "bench_speed: cannot bind to processor %d: %s\n", cpu, strerror(errno));
        exit(1);
    }
    return cpu;
#else
    (void)cpu;
    return CPU_ANY;
#endif
}

uint64_t bareperft(const Position &p, int depth) {
    const bare::Board b{p.bm, p.bk, p.wm, p.wk};
    return p.side == BLACK ? bare::perft<true>(b, depth) : bare::perft<false>(b, depth);
}

bool samecount(const Position &p, int depth) {
    const uint64_t engine = perftcount(p, depth), reference = bareperft(p, depth);
    if (engine == reference)
        return true;
    fprintf(stderr, "bench_speed: perft %d of %08x %08x %08x %08x side %d: engine %llu, reference %llu\n",
            depth, p.bm, p.bk, p.wm, p.wk, p.side, static_cast<unsigned long long>(engine),
            static_cast<unsigned long long>(reference));
    return false;
}

// The start's tree holds few kings, so the reference is first held against the engine on
// scattered boards with kings and long captures, before any figure is printed; and on a king
// whose two routes round a ring of four men end where it started.
void checkreference() {
    const uint32_t ring =
        (1u << squarebit(15)) | (1u << squarebit(16)) | (1u << squarebit(23)) | (1u << squarebit(24));
    if (!samecount(Position{0, 1u << squarebit(11), ring, 0, BLACK}, 1))
        exit(1);
    constexpr int BOARDS = 2000;
    std::mt19937 rng(19);
    for (int trial = 0; trial < BOARDS; trial++) {
        uint32_t squares[4] = {};
        uint32_t taken = 0;
        for (int kind = 0; kind < 4; kind++) {
            const int pieces = static_cast<int>(rng() % 5);
            for (int i = 0; i < pieces; i++) {
                const uint32_t bit = 1u << (rng() % 32);
                // No man on the row that would have crowned it.
                const uint32_t banned = kind == 0 ? bare::TOP_ROW : kind == 2 ? bare::BOTTOM_ROW : 0;
                if ((bit & (taken | banned)) == 0) {
                    squares[kind] |= bit;
                    taken |= bit;
                }
            }
        }
        const Position p{squares[0], squares[1], squares[2], squares[3], trial % 2 == 0 ? BLACK : WHITE};
        const int depth = 1 + trial % 5;
        if (!samecount(p, depth))
            exit(1);
    }
}

// The search's generators (scored lists, walked by the engine's perft) counted to a depth.
uint64_t scoredperft(Position p, int depth) {
    uint32_t nodes = 0;
    perft(nodes, p, depth);
    return nodes;
}

// Three counts of the same tree: the tools' counting perft, the search's generators and the
// reference, taken in turns so that a change of load falls on all three.
void perftfigures(const Options &o) {
    checkreference();
    const bare::Board start{START.bm, START.bk, START.wm, START.wk};
    enum { COUNTING, SCORED, REFERENCE, KINDS };
    std::vector<double> rate[KINDS], ratio[KINDS];
    uint64_t leaves = 0;
    for (int r = 0; r < o.runs; r++) {
        double t[KINDS] = {};
        uint64_t n[KINDS] = {};
        for (int k = 0; k < KINDS; k++) {
            const int kind = (k + r) % KINDS;
            const auto t0 = Clock::now();
            n[kind] = kind == COUNTING ? perftcount(START, o.perft_depth)
                      : kind == SCORED ? scoredperft(START, o.perft_depth)
                                       : bare::perft<true>(start, o.perft_depth);
            t[kind] = seconds_since(t0);
        }
        // The search's perft counts in 32 bits.
        if (n[COUNTING] != n[REFERENCE] ||
            static_cast<uint32_t>(n[SCORED]) != static_cast<uint32_t>(n[REFERENCE])) {
            fprintf(stderr, "bench_speed: perft %d: counting %llu leaves, search's %llu, reference %llu\n",
                    o.perft_depth, static_cast<unsigned long long>(n[COUNTING]),
                    static_cast<unsigned long long>(n[SCORED]),
                    static_cast<unsigned long long>(n[REFERENCE]));
            exit(1);
        }
        leaves = n[REFERENCE];
        for (int kind = 0; kind < KINDS; kind++) {
            rate[kind].push_back(static_cast<double>(leaves) / t[kind] / 1e6);
            ratio[kind].push_back(t[REFERENCE] / t[kind]);
        }
    }
    printf("perft %d: %llu leaves  counting %.0f M/s  search's generators %.0f M/s  reference %.0f M/s\n"
           "  of the reference: counting %.2f  search's generators %.2f\n",
           o.perft_depth, static_cast<unsigned long long>(leaves), median(rate[COUNTING]),
           median(rate[SCORED]), median(rate[REFERENCE]), median(ratio[COUNTING]), median(ratio[SCORED]));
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

// The median of a ratio and the lowest and highest of the runs.
void printratio(const char *what, const std::vector<double> &ratio) {
    printf("%s: %.2f (runs %.2f to %.2f)\n", what, median(ratio),
           *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
}

void enginefigures(const Options &o) {
    std::vector<std::string> binaries = {o.quor};
    if (!o.baseline.empty())
        binaries.push_back(o.baseline);
    std::vector<std::vector<double>> nps(binaries.size()), nodes(binaries.size()), depth(binaries.size());
    std::vector<double> ratio, depth_ratio;
    for (int r = 0; r < o.runs; r++) {
        std::vector<double> this_nps(binaries.size()), this_depth(binaries.size());
        for (size_t turn = 0; turn < binaries.size(); turn++) {
            const size_t b = r % 2 == 0 ? turn : binaries.size() - 1 - turn;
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
            this_depth[b] = s;
        }
        if (binaries.size() == 2) {
            ratio.push_back(this_nps[0] / this_nps[1]);
            depth_ratio.push_back(this_depth[1] / this_depth[0]);
        }
    }
    for (size_t b = 0; b < binaries.size(); b++)
        printf("%s: bench %.0f nodes  %.2f M nodes/s  depth %d from the start %.2f s\n", binaries[b].c_str(),
               median(nodes[b]), median(nps[b]) / 1e6, o.search_depth, median(depth[b]));
    if (!ratio.empty()) {
        const std::string pair = binaries[0] + " / " + binaries[1];
        printratio(("bench nodes/s, " + pair).c_str(), ratio);
        printratio(("speed to depth " + std::to_string(o.search_depth) + ", " + pair).c_str(), depth_ratio);
    }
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
        else if (arg == "--cpu" && has_value && readcpu(argv[i + 1], o.cpu))
            ++i;
        else {
            fprintf(stderr, "usage: bench_speed [--runs N] [--perft-depth D] [--quor PATH] [--baseline PATH] "
                            "[--search-depth D] [--cpu N]\n");
            return 2;
        }
    }
    initeval();
    const int cpu = pinprocessor(o.cpu);
    if (cpu == CPU_ANY)
        printf("medians of %d runs, on any processor\n", o.runs);
    else
        printf("medians of %d runs, on processor %d\n", o.runs, cpu);
    perftfigures(o);
    evalfigures(o);
    if (!o.quor.empty())
        enginefigures(o);
    return 0;
}
