// Thinking output: one line per completed iteration while "post" is on.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "search/search.h"

std::atomic<bool> postThinking{false};

namespace {

// Mates as the front end shows them: 100000 + N for a mate in N moves,
// -100000 - N when mated in N.
int frontEndScore(int16_t score) {
    constexpr int MatesFrom = MateScore - PlyStackSize;
    if (score >= MatesFrom)
        return 100000 + (MateScore - score + 1) / 2;
    if (score <= -MatesFrom)
        return -100000 - (MateScore + score) / 2;
    return score;
}

}  // namespace

void keepMovesOnly(char* variation) {
    size_t length = std::strlen(variation);
    while (length > 0 && variation[length - 1] == ' ')
        --length;
    size_t word = length;
    while (word > 0 && variation[word - 1] != ' ')
        --word;
    const char* last = variation + word;
    size_t lastLength = length - word;
    auto is = [&](const char* mark) { return lastLength == std::strlen(mark) && std::strncmp(last, mark, lastLength) == 0; };
    if (is("NOE") || is("#") || is("draw"))
        length = word;
    while (length > 0 && variation[length - 1] == ' ')
        --length;
    variation[length] = 0;
}

void postIteration(uint32_t depth, int16_t score, uint32_t nodes, const char* variation) {
    if (!postThinking)
        return;
    char moves[1024];
    std::snprintf(moves, sizeof moves, "%s", variation);
    keepMovesOnly(moves);
    auto elapsed = std::chrono::steady_clock::now() - searchStart;
    long centiseconds = long(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10);
    sendToFrontEnd("%u %d %ld %u %s\n", depth, frontEndScore(score), centiseconds, nodes, moves);
}
