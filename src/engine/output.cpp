// What the engine shows a front end alike in either protocol: which protocol
// it speaks, and the parts of a thinking line, which each protocol then
// words its own way.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "search/search.h"

bool uciMode = false;

ShownScore shownScore(int16_t score) {
    constexpr int MatesFrom = MateScore - PlyStackSize;
    if (score >= MatesFrom)
        return {ShownScore::Mates, (MateScore - score + 1) / 2};
    if (score <= -MatesFrom)
        return {ShownScore::Mated, (MateScore + score) / 2};
    return {ShownScore::Centipawns, score};
}

void keepMovesOnly(char* variation) {
    // Front ends read lines of a few hundred characters at most (xboard 512),
    // and a walk through a repetition can run on to the depth limit.
    constexpr int ShownMoves = 24;
    auto isMark = [](const char* word, size_t length) {
        for (const char* mark : VariationEndMarks)
            if (length == std::strlen(mark) && std::strncmp(word, mark, length) == 0)
                return true;
        return false;
    };
    char* end = variation;
    char* word = variation;
    for (int moves = 0; moves < ShownMoves; ++moves) {
        word += std::strspn(word, " ");
        size_t length = std::strcspn(word, " ");
        if (length == 0 || isMark(word, length))
            break;
        word += length;
        end = word;
    }
    *end = 0;
}

namespace {

long long millisecondsSearched() {
    auto elapsed = std::chrono::steady_clock::now() - searchStart;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

uint64_t perSecond(uint64_t nodes, long long milliseconds) {
    return milliseconds > 0 ? nodes * 1000 / uint64_t(milliseconds) : nodes;
}

}  // namespace

ShownIteration shownIteration(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation) {
    ShownIteration line;
    line.depth = depth;
    line.selDepth = selDepth;
    line.score = shownScore(score);
    line.nodes = nodes;
    line.hashfull = tableFullness.load(std::memory_order_relaxed);
    std::snprintf(line.moves, sizeof line.moves, "%s", variation);
    keepMovesOnly(line.moves);
    line.milliseconds = millisecondsSearched();
    line.nodesPerSecond = perSecond(nodes, line.milliseconds);
    return line;
}

ShownStatus shownStatus() {
    ShownStatus status;
    status.milliseconds = millisecondsSearched();
    status.nodes = totalSearchNodes();
    status.nodesPerSecond = perSecond(status.nodes, status.milliseconds);
    status.hashfull = tableFullness.load(std::memory_order_relaxed);
    const RootProgress root = rootProgress();
    status.depth = root.depth;
    status.move[0] = 0;
    if (root.move)
        moveToText(status.move, root.move);
    status.number = root.number;
    status.count = root.count;
    return status;
}
