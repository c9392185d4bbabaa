// divide: perft's leaf count split by root move, to find a faulty move. perft
// itself is the search's perftCommand, which the engine's command line shares.
#include <cstdio>

#include "search/search.h"
#include "tools/tools.h"

int runDivide(int argc, char** argv) {
    int depth;
    if (!readPerftArguments(argc, argv, depth) || depth < 1)
        return 2;
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    uint64_t total = 0;
    if (end) {
        UndoBlock undo;
        saveUndoBlock(undo);
        for (ScoredMove* m = moves; m < end; ++m) {
            makeMove(m->move, undo);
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
