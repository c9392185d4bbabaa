// Game moves at the root and the GameState, the copy of the position that the
// notation reads while the search thread owns the Position.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "search/search.h"

GameState gameState;

namespace {

void copyPositionFacts() {
    std::memcpy(gameState.board, pos.board, sizeof gameState.board);
    gameState.epSquare = pos.epSquare;
    gameState.castling = pos.castling;
    gameState.whiteKing = pos.kingSquare[White];
    gameState.blackKing = pos.kingSquare[Black];
}

// The history holds the game since the setup and, above it, the deepest
// search line; leave room for one line and the draw test's extra entry.
constexpr int GameEntriesLimit = HistorySize - PlyStackSize - 2;

// A clock past 100 already makes the position a draw; held there it can
// never wrap however long the game goes on.
constexpr uint16_t ClockCap = 101;

// Keeps only the entries the draw test can still reach: repetitions are
// looked for back to the last irreversible move, and never at all once the
// clock has passed 100. One entry more keeps the move that led to the oldest
// one kept.
void rebaseHistory() {
    int top = int(historyTop - history);
    int keep = std::min<int>(historyTop->halfmoveClock, 100) + 2;
    if (keep > top + 1)
        return;
    HistoryEntry* first = historyTop - (keep - 1);
    std::copy(first, historyTop + 1, history);
    historyTop = history + keep - 1;
    for (HistoryEntry* entry = history; entry <= historyTop; ++entry)
        entry->halfmoveClock = std::min(entry->halfmoveClock, ClockCap);
}

}  // namespace

void refreshGameState() {
    copyPositionFacts();
    gameState.sideToMove = pos.sideToMove;
}

bool playGameMove(Move move) {
    if (!move)
        return false;
    makeMove(move);
    if (isCastling(move))
        settleCastling(pos.sideToMove ^ 1);
    if (historyTop - history >= GameEntriesLimit)
        rebaseHistory();
    copyPositionFacts();
    gameState.sideToMove ^= 1;
    logKey(pos.hashKey);
    return true;
}
