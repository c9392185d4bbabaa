#include "search/search.h"

namespace {

// Whether the position with this key and clock, standing at history index
// top, is drawn. Only entries below top are read, so a position not yet on
// the stack can be asked about as well.
bool drawnAt(int top, uint64_t key, int clock, int count) {
    if (!(pos.pieces[WhitePawn] | pos.pieces[BlackPawn]) && pos.material < 4)
        return true;
    if (clock < 6)
        return false;
    if (clock > 100)
        return true;
    // Same side to move only, and no further back than the last irreversible
    // move; the stack may have been cut short in a long game, so also never
    // below its first entry.
    int i = top - 4;
    if (i < 0)
        return false;
    int found = 0;
    for (int left = history[i].halfmoveClock; left >= 0 && i >= 0; left -= 2, i -= 2)
        if (history[i].key == key && ++found >= count)
            return true;
    return false;
}

template <Colour Us>
bool wouldRepeatFor(Move move, uint8_t count) {
    constexpr uint16_t ShortRight = Us == White ? WhiteShortRight : BlackShortRight;
    constexpr uint16_t LongRight = Us == White ? WhiteLongRight : BlackLongRight;
    constexpr uint16_t Pending = Us == White ? WhitePending : BlackPending;
    constexpr int ShortCorner = Us == White ? H1 : H8;
    constexpr int LongCorner = Us == White ? A1 : A8;
    // Each right's key sits on the square its king would castle to.
    constexpr int ShortKey = Us == White ? G1 : G8;
    constexpr int LongKey = Us == White ? C1 : C8;
    constexpr int KingRow = Us == White ? WhiteKing : BlackKing;

    if (moveKind(move) != Quiet)
        return false;
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const PieceCode piece = pos.board[from];
    // A pawn move is irreversible.
    if (piece == pieceCode(Pawn, Us))
        return false;

    // The key makeMove would give the position after the move.
    uint64_t key = pos.hashKey;
    if (pos.epSquare)
        key ^= HashKeys[0][pos.epSquare];
    const int row = piece == NoPiece ? KingRow : piece;
    key ^= HashKeys[row][from] ^ HashKeys[row][to];
    if ((pos.castling & RightsAndPending) && !(pos.castling & Pending)) {
        uint16_t lost = 0;
        if (piece == NoPiece)
            lost = ShortRight | LongRight;
        else if (piece == pieceCode(Rook, Us) && from == ShortCorner)
            lost = ShortRight;
        else if (piece == pieceCode(Rook, Us) && from == LongCorner)
            lost = LongRight;
        lost &= pos.castling;
        if (lost & ShortRight)
            key ^= HashKeys[0][ShortKey];
        if (lost & LongRight)
            key ^= HashKeys[0][LongKey];
    }

    const int top = int(historyTop - history) + 1;
    return drawnAt(top, key, historyTop->halfmoveClock + 1, count);
}

constexpr bool (*WouldRepeat[2])(Move, uint8_t) = {wouldRepeatFor<Black>, wouldRepeatFor<White>};

}  // namespace

bool isDraw(uint8_t count) {
    const int top = int(historyTop - history);
    return drawnAt(top, historyTop->key, historyTop->halfmoveClock, count);
}

bool wouldRepeat(Move move, uint8_t count) { return WouldRepeat[pos.sideToMove](move, count); }
