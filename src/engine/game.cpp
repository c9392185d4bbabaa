// New games, and the moves of the game itself at the root.
#include <algorithm>

#include "book/book.h"
#include "engine/engine.h"
#include "search/search.h"

namespace {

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

bool newGame(const char* fen, bool withBook) {
    if (!setupPosition(fen))
        return false;
    clearSearchState();
    if (withBook && !loadBook(BookFileName)) {
        sendToFrontEnd("tellusererror BOOK ERROR!\n");
        logEntry("-\ttellusererror BOOK ERROR!\n");
    }
    return true;
}

bool playGameMove(Move move) {
    if (!move)
        return false;
    UndoBlock undo;   // a game move is never unmade
    makeMove(move, undo);
    if (isCastling(move))
        settleCastling(pos.sideToMove ^ 1);
    if (historyTop - history >= GameEntriesLimit)
        rebaseHistory();
    // The game's side to move flips; "white" and "black" may have set the
    // Position's own apart from it.
    int mover = gameState.sideToMove;
    refreshGameState();
    gameState.sideToMove = mover ^ 1;
    logKey(pos.hashKey);
    return true;
}
