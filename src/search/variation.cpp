// The principal variation as text, walked through the table on the search
// thread's own board and ply stack.
#include <cstring>

#include "search/search.h"

void endVariation(char* text, const char* mark) { std::strcat(std::strcpy(text, mark), " "); }

void principalVariation(char* text, int count) {
    *text = 0;
    if (count == 0)
        return;
    HashEntry slot;
    if (!readSlot(currentBucket()[0], pos.hashKey, slot)) {
        endVariation(text, VariationEndNoEntry);
        return;
    }
    Move move = Move(slot.move);
    if (move == 0) {
        endVariation(text, slotScore(slot) == 0 ? VariationEndDraw : VariationEndMate);
        return;
    }
    if (!tableMovePlayable(move)) {
        endVariation(text, VariationEndNoEntry);
        return;
    }
    writeMoveAndLine(text, move, count - 1);
}

void writeMoveAndLine(char* text, Move move, int count) {
    text = moveToText(text, move);
    *text++ = ' ';
    PlyRecord* record = thisThread.currentPly;
    // The search makes a move only after generating, which settles a castling
    // that the move before left waiting; the line's moves are made the same way.
    const int them = pos.sideToMove ^ 1;
    if (pos.castling & (them == White ? WhitePending : BlackPending))
        settleCastling(them);
    saveUndoBlock(record->undo);
    makeMove(move, record->undo);
    thisThread.currentPly = record + 1;
    principalVariation(text, count);
    thisThread.currentPly = record;
    unmakeMove(move, record->undo);
}

void resultVariation(char* text, Move move, int count) {
    // A position the search leaves without a move shows the move that the
    // engine falls back on, should the game go on.
    if (move == 0)
        move = firstAllowedMove();
    if (move == 0) {
        principalVariation(text, count);
        return;
    }
    writeMoveAndLine(text, move, count > 1 ? count - 1 : 0);
}
