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

ShownIteration shownIteration(uint32_t depth, int16_t score, uint64_t nodes, const char* variation) {
    ShownIteration line;
    line.depth = depth;
    line.score = shownScore(score);
    line.nodes = nodes;
    std::snprintf(line.moves, sizeof line.moves, "%s", variation);
    keepMovesOnly(line.moves);
    auto elapsed = std::chrono::steady_clock::now() - searchStart;
    line.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return line;
}
