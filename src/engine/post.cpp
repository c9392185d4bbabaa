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
    // Front ends read lines of a few hundred characters at most (xboard 512),
    // and a walk through a repetition can run on to the depth limit.
    constexpr int ShownMoves = 24;
    auto isMark = [](const char* word, size_t length) {
        for (const char* mark : {"NOE", "#", "draw"})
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
