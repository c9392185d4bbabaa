// perft and divide: leaf counts of all legal lines, to compare with published
// counts and to find a faulty move by splitting the count by root move.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/search.h"
#include "tools/tools.h"

// Counts the positions reached from a FEN at a given depth, as one total or split by root move.
// Both commands go through readArguments, which checks the depth and sets up the global position
// that perft and the move generator then work on. Bad arguments give status 2.
static bool readArguments(int argc, char** argv, int& depth) {
    if (argc != 2) {
        std::fprintf(stderr, "expected a FEN and a depth\n");
        return false;
    }
    char* end;
    long value = std::strtol(argv[1], &end, 10);
    // "5x" is refused because parsing stops at the 'x'; the range is checked while the value is
    // still a long, before it is narrowed to int.
    if (*end != 0 || value < 0 || value > MaxDepth) {
        std::fprintf(stderr, "bad depth: %s\n", argv[1]);
        return false;
    }
    depth = int(value);
    if (!setupPosition(argv[0])) {
        std::fprintf(stderr, "illegal position: %s\n", argv[0]);
        return false;
    }
    return true;
}

int runPerft(int argc, char** argv) {
    int depth;
    if (!readArguments(argc, argv, depth))
        return 2;
    std::printf("%llu\n", static_cast<unsigned long long>(perft(depth)));
    return 0;
}

int runDivide(int argc, char** argv) {
    int depth;
    if (!readArguments(argc, argv, depth) || depth < 1)
        return 2;
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    uint64_t total = 0;
    if (end) {
        UndoBlock undo;
        saveUndoBlock(undo);
        for (ScoredMove* m = moves; m < end; ++m) {
            makeMove(m->move, undo);
            // perft(0) serves as the legality test, apart from the real count: at depth 2 a mating
            // move is still listed, with a count of 0.
            if (perft(0)) {
                uint64_t count = perft(depth - 1);
                char text[8];
                moveToText(text, m->move);
                std::printf("%s %llu\n", text, static_cast<unsigned long long>(count));
                total += count;
            }
            unmakeMove(m->move, undo);
        }
    }
    std::printf("total %llu\n", static_cast<unsigned long long>(total));
    return 0;
}
