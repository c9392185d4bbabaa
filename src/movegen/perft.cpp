// Perft: the engine's own legality, counted over the ply stack as the search
// walks it.
#include "search/search.h"

static uint64_t leaves(int depth) {
    PlyRecord* ply = currentPly;
    ScoredMove* end = generateMoves[pos.sideToMove](ply->moves);
    if (!end)
        return 0;
    if (depth == 0)
        return 1;
    saveUndoBlock();
    uint64_t count = 0;
    for (ScoredMove* m = ply->moves; m < end; ++m) {
        makeMove(m->move);
        ++currentPly;
        count += leaves(depth - 1);
        --currentPly;
        unmakeMove(m->move);
    }
    return count;
}

uint64_t perft(int depth) {
    // The root's generation may settle a castling that the caller still sees pending.
    uint16_t castling = pos.castling;
    uint8_t kings[2] = {pos.kingSquare[0], pos.kingSquare[1]};
    uint64_t count = leaves(depth);
    pos.castling = castling;
    pos.kingSquare[0] = kings[0];
    pos.kingSquare[1] = kings[1];
    return count;
}
