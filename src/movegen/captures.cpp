// The capture generator of the quiescence search: captures, en passant and
// promotions, never a quiet move or a castling.
#include "movegen/colour.h"

template <Colour Us, int Type> static bool pieceCaptures(ScoredMove*& list) {
    for (Bitboard pieces = pos.pieces[Our<Us>(Type)]; pieces;) {
        int from = popLowest(pieces);
        Bitboard targets = pieceAttacks<Type>(from);
        if (targets & enemyKingMask<Us>())
            return false;
        for (Bitboard captures = targets & pos.occupiedBy[Them<Us>]; captures;)
            addCapture<Type>(list, from, popLowest(captures));
    }
    return true;
}

template <Colour Us> static ScoredMove* captureMoves(ScoredMove* list) {
    if (!pawnCaptures<Us, true>(list) || !pawnCaptures<Us, false>(list))
        return nullptr;

    pushPromotions<Us>(list, pushed<Us>(pos.pieces[Our<Us>(Pawn)] & Side<Us>::RankBeforeLast) & ~pos.occupied);

    if (!pieceCaptures<Us, Knight>(list) || !pieceCaptures<Us, Bishop>(list) || !pieceCaptures<Us, Rook>(list) ||
        !pieceCaptures<Us, Queen>(list))
        return nullptr;

    if (!kingSteps<Us>(list, kingTargets<Us>() & pos.occupiedBy[Them<Us>], QuietOrder))
        return nullptr;

    settleOpponent<Us>();
    return list;
}

const GenerateFn generateCaptures[2] = {&captureMoves<Black>, &captureMoves<White>};

// The capture generator's refutations, asked from the enemy king's squares:
// a piece attacks a square exactly when the same piece standing there
// attacks it back.
template <Colour Us> static bool takesKing() {
    const Bitboard king = enemyKingMask<Us>();
    if ((pawnTargets<Us, true>() | pawnTargets<Us, false>()) & king)
        return true;
    if (kingTargets<Us>() & pos.occupiedBy[Them<Us>] & king)
        return true;
    const Bitboard queens = pos.pieces[Our<Us>(Queen)];
    const Bitboard diagonal = pos.pieces[Our<Us>(Bishop)] | queens;
    const Bitboard straight = pos.pieces[Our<Us>(Rook)] | queens;
    // Three squares for a king on a castling pseudo-square.
    for (Bitboard squares = king; squares;) {
        const int s = popLowest(squares);
        if ((KnightAttacks[s] & pos.pieces[Our<Us>(Knight)]) || (bishopAttacks(s) & diagonal) ||
            (rookAttacks(s) & straight))
            return true;
    }
    return false;
}

const KingCaptureFn canTakeKing[2] = {&takesKing<Black>, &takesKing<White>};
