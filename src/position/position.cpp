/*
 * Holds the board of each thread and the one game state, copies boards, and answers whether a
 * square is attacked. The attack test looks outward from the target square through the precomputed
 * tables, so initTables must have run before it. Both the check test and the handing over of the
 * move rest on it.
 */
#include <cstring>

#include "position/position.h"

thread_local constinit Board pos{};
GameState gameState;

void copyBoard(Board& to, const Board& from) {
    static_cast<Position&>(to) = from;
    const auto entries = from.historyTop - from.history;
    // The top entry is in use as well, hence one more than its index; from must have a top, so it
    // needs an earlier setup or copy.
    std::memcpy(to.history, from.history, sizeof(HistoryEntry) * size_t(entries + 1));
    // Rebased, or it would point into from's array.
    to.historyTop = to.history + entries;
    to.rightsAtSetup = from.rightsAtSetup;
    to.clockAtSetup = from.clockAtSetup;
}

template <Colour By> static bool attackedBy(int s) {
    const Bitboard pawns = pos.pieces[pieceCode(Pawn, By)];
    if ((attacksTowardA<By>(pawns) | attacksTowardH<By>(pawns)) & SquareMask[s])
        return true;
    if (KnightAttacks[s] & pos.pieces[pieceCode(Knight, By)])
        return true;
    const Bitboard queens = pos.pieces[pieceCode(Queen, By)];
    if (bishopAttacks(s) & (pos.pieces[pieceCode(Bishop, By)] | queens))
        return true;
    if (rookAttacks(s) & (pos.pieces[pieceCode(Rook, By)] | queens))
        return true;
    return KingAttacks[s] & SquareMask[pos.kingSquare[By]];
}

constexpr bool (*AttackedBy[2])(int) = {attackedBy<Black>, attackedBy<White>};

bool isAttacked(int s, int by) {
    assert(s >= 0 && s < 64);
    return AttackedBy[by](s);
}

bool isInCheck() { return isAttacked(pos.kingSquare[pos.sideToMove], pos.sideToMove ^ 1); }

bool giveMoveTo(int colour) {
    if (pos.sideToMove == colour)
        return true;
    if (isAttacked(pos.kingSquare[colour ^ 1], colour))
        return false;
    if (pos.epSquare) {
        pos.hashKey ^= HashKeys[0][pos.epSquare];
        pos.epSquare = 0;
        pos.historyTop->key = pos.hashKey;
    }
    // The key holds no word for the side to move, so it needs no change here.
    pos.sideToMove = colour;
    return true;
}

void refreshGameState() {
    std::memcpy(gameState.board, pos.board, sizeof gameState.board);
    gameState.epSquare = pos.epSquare;
    gameState.castling = pos.castling;
    gameState.whiteKing = pos.kingSquare[White];
    gameState.blackKing = pos.kingSquare[Black];
    gameState.sideToMove = pos.sideToMove;
}
