// The principal variation as text, walked through the table on the search
// thread's own board and ply stack.
#include <cstring>

#include "movegen/movegen.h"
#include "search/search.h"

void endVariation(char* text, const char* mark) { std::strcat(std::strcpy(text, mark), " "); }

namespace {

bool isMateScore(int16_t score) { return mateShift(score, 1) != 0; }

// A mate's score one ply on, for the side to move there: the winner's mate
// in r plies is the loser's in r - 1, and the other way about.
int16_t mateScoreAfterMove(int16_t score) { return int16_t(score > 0 ? -score - 1 : -score + 1); }

// Whether the position reached keeps to the mate it should hold: the mate
// itself when no ply is left, else the table's entry at that distance.
bool keepsToTheMate(int16_t score) {
    if (score == -MateScore)
        return firstLegalMove() == 0 && isInCheck();
    HashEntry slot;
    return readSlot(currentBucket()[0], pos.hashKey, slot) && slotScore(slot) == score;
}

// The move made and the line after it written, unless the move leaves the
// mate the line keeps to; then nothing is written. False when cut there.
bool writeLineAfter(char*& text, Move move, int count, int16_t score, bool checked) {
    PlyRecord* record = thisThread.currentPly;
    // The search makes a move only after generating, which settles a castling
    // that the move before left waiting; the line's moves are made the same way.
    const int them = pos.sideToMove ^ 1;
    if (pos.castling & (them == White ? WhitePending : BlackPending))
        settleCastling(them);
    saveUndoBlock(record->undo);
    makeMove(move, record->undo);
    const bool mate = isMateScore(score);
    const int16_t after = mate ? mateScoreAfterMove(score) : int16_t(0);
    const bool kept = !checked || !mate || keepsToTheMate(after);
    if (kept) {
        text = moveToText(text, move);
        *text++ = ' ';
        thisThread.currentPly = record + 1;
        principalVariation(text, count, after);
        thisThread.currentPly = record;
    }
    unmakeMove(move, record->undo);
    return kept;
}

}  // namespace

void principalVariation(char* text, int count, int16_t score) {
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
    writeLineAfter(text, move, count - 1, score, true);
}

void writeMoveAndLine(char* text, Move move, int count, int16_t score) {
    // The move itself is the search's: shown whatever the table holds.
    writeLineAfter(text, move, count, score, false);
}

void resultVariation(char* text, Move move, int count, int16_t score) {
    // A position the search leaves without a move shows the move that the
    // engine falls back on, should the game go on.
    if (move == 0)
        move = firstAllowedMove();
    if (move == 0) {
        principalVariation(text, count, score);
        return;
    }
    writeMoveAndLine(text, move, count > 1 ? count - 1 : 0, score);
}
