// Perft: the engine's own legality, counted on move lists of its own.
#include "movegen/movegen.h"

static uint64_t leaves(int depth) {
    ScoredMove moves[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](moves);
    if (!end)
        return 0;
    if (depth == 0)
        return 1;
    UndoBlock undo;
    saveUndoBlock(undo);
    uint64_t count = 0;
    for (ScoredMove* m = moves; m < end; ++m) {
        makeMove(m->move, undo);
        count += leaves(depth - 1);
        unmakeMove(m->move, undo);
    }
    return count;
}

uint64_t perft(int depth) {
    const CastlingState saved = saveCastlingState();
    uint64_t count = leaves(depth);
    restoreCastlingState(saved);
    return count;
}
