// Playing at a person's level: "Limit strength" and "Elo". A weaker player
// sees less and misjudges more, but plays what he saw: each level searches a
// node budget and a depth with several lines, and plays one of those lines,
// chosen by its score plus a random error of the level's size, now and then
// (at the lowest levels) a larger one. A mate the search found, and the only
// legal move, are never missed above the lowest level; a move is never chosen
// from outside the lines, so quiet positions get plausible moves.
//
// The level alone decides how the engine searches while the limit is on:
// Selective search and Full evaluation on, one thread, no book, no endgame
// tables, no pondering. Analysis and searches without end stay at full strength.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

bool limitStrength = false;
int strengthElo = DefaultElo;

namespace {

// The levels, weakest first. Between two rows the node budget goes
// geometrically, everything else in a straight line. No node budget (0) is
// the full search. The error is the spread of what the level misjudges, in
// centipawns; an oversight multiplies it by OversightFactor.
struct LevelRow {
    int elo;
    uint64_t nodes;
    uint32_t depth;
    int lines;
    int errorCp;
    int oversightPerMille;
};

// clang-format off
constexpr LevelRow Levels[] = {
    // Elo   nodes  depth     lines  error  oversights
    {1000,   2500,  5,        6,      62,   15},
    {1200,   4500,  6,        5,      54,   12},
    {1400,   8000,  8,        5,      47,    8},
    {1600,  13000,  MaxDepth, 4,      42,    4},
    {1800,  22000,  MaxDepth, 4,      35,    1},
    {2000,  60000,  MaxDepth, 3,      25,    0},
    {2200,  80000,  MaxDepth, 3,      17,    0},
    {2400, 160000,  MaxDepth, 2,      10,    0},
    {2600,      0,  MaxDepth, 1,       0,    0},
};
// clang-format on
static_assert(Levels[0].elo == LowestElo && Levels[std::size(Levels) - 1].elo == HighestElo);

constexpr int OversightFactor = 3;
// The error is cut at this many spreads, so that no level plays a line far
// below what it saw but by an oversight.
constexpr int ErrorCutInSpreads = 5;  // halves of a spread: 2.5
// A line's loss against the best counts at most this much: mates and lost
// lines are all equally out of reach.
constexpr int LargestLossCp = 3000;
// Where an unbounded top row's budget is taken to be, between rows.
constexpr double FullSearchNodes = 1e6;

uint64_t seedBase = 0;
bool seeded = false;

uint64_t splitMix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// From the environment's TROVIK_STRENGTH_SEED when set, else from the clock:
// a game against a fixed opponent still varies.
uint64_t seed() {
    if (!seeded) {
        const char* text = std::getenv("TROVIK_STRENGTH_SEED");
        seedBase = text ? std::strtoull(text, nullptr, 10)
                        : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        seeded = true;
    }
    return seedBase;
}

// About a normal spread of one, in 256ths, cut at ErrorCutInSpreads halves:
// four uniform draws summed, centred and scaled.
int errorIn256ths(uint64_t& state) {
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += int64_t(splitMix(state) >> 48);  // 0 to 65535
    // The sum's spread is 65536 * sqrt(4 / 12); 256ths of it.
    const int64_t error = (sum - 2 * 65536) * 256 * 1000 / (65536 * 577);
    return int(std::clamp<int64_t>(error, -128 * ErrorCutInSpreads, 128 * ErrorCutInSpreads));
}

}  // namespace

StrengthLevel strengthLevel(int elo) {
    elo = std::clamp(elo, LowestElo, HighestElo);
    size_t upper = 1;
    while (upper + 1 < std::size(Levels) && Levels[upper].elo < elo)
        ++upper;
    const LevelRow& a = Levels[upper - 1];
    const LevelRow& b = Levels[upper];
    const double t = double(elo - a.elo) / double(b.elo - a.elo);
    auto line = [t](int from, int to) { return int(from + (to - from) * t + 0.5); };
    StrengthLevel level{};
    level.lowest = elo == LowestElo;
    if (t >= 1 && b.nodes == 0) {
        level.nodes = 0;
    } else {
        const double na = double(a.nodes), nb = b.nodes ? double(b.nodes) : FullSearchNodes;
        level.nodes = uint64_t(na * std::pow(nb / na, t) + 0.5);
    }
    level.depth = uint32_t(line(int(a.depth), int(b.depth)));
    level.lines = line(a.lines, b.lines);
    level.errorCp = line(a.errorCp, b.errorCp);
    level.oversightPerMille = line(a.oversightPerMille, b.oversightPerMille);
    return level;
}

bool strengthLimited() { return limitStrength && !(timeControl.givenByGo && timeControl.goInfinite); }

void setStrengthSeed(uint64_t value) {
    seedBase = value;
    seeded = true;
}

int chooseLine(const ScoredMove* ranked, int count, const StrengthLevel& level, uint64_t positionKey) {
    if (count <= 1 || level.errorCp == 0)
        return 0;
    const int best = ranked[0].score;
    // A mate the search saw is played: all the more a mate in one.
    if (!level.lowest && best >= MateScore - PlyStackSize)
        return 0;
    uint64_t state = seed() ^ (positionKey * 0x2545f4914f6cdd1dull);
    const bool oversight = int(splitMix(state) % 1000) < level.oversightPerMille;
    const int spread = level.errorCp * (oversight ? OversightFactor : 1);
    int chosen = 0;
    long chosenValue = 0;
    for (int i = 0; i < count; ++i) {
        const int loss = std::min(best - int(ranked[i].score), LargestLossCp);
        const long value = -256L * loss + long(errorIn256ths(state)) * spread;
        if (i == 0 || value > chosenValue) {
            chosen = i;
            chosenValue = value;
        }
    }
    return chosen;
}

SavedSettings enterStrengthLevel(const StrengthLevel& level) {
    SavedSettings saved{searchRoot.selective, fullEvaluation,        searchThreads(),      searchRoot.lines,
                        searchRoot.tables,    searchRoot.depthLimit, searchRoot.nodeLimit, iterationReport};
    searchRoot.selective = true;
    fullEvaluation = true;
    setSearchThreads(1);
    searchRoot.lines = level.lines;
    searchRoot.tables = false;
    searchRoot.depthLimit = std::min(searchRoot.depthLimit, level.depth);
    if (level.nodes)
        searchRoot.nodeLimit = std::min(searchRoot.nodeLimit, level.nodes);
    // Several lines are searched, one is shown: the one played.
    if (level.lines > 1)
        iterationReport = nullptr;
    return saved;
}

void leaveStrengthLevel(const SavedSettings& saved) {
    searchRoot.selective = saved.selective;
    fullEvaluation = saved.fullEvaluation;
    setSearchThreads(saved.threads);
    searchRoot.lines = saved.lines;
    searchRoot.tables = saved.tables;
    searchRoot.depthLimit = saved.depthLimit;
    searchRoot.nodeLimit = saved.nodeLimit;
    iterationReport = saved.report;
}
