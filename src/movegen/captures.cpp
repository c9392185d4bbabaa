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

    pushPromotions<Us>(list, pushed<Us>(pos.pieces[Our<Us>(Pawn)] & RankBeforeLast<Us>) & ~pos.occupied);

    if (!pieceCaptures<Us, Knight>(list) || !pieceCaptures<Us, Bishop>(list) || !pieceCaptures<Us, Rook>(list) ||
        !pieceCaptures<Us, Queen>(list))
        return nullptr;

    if (!kingSteps<Us>(list, kingTargets<Us>() & pos.occupiedBy[Them<Us>], QuietOrder))
        return nullptr;

    settleOpponent<Us>();
    return list;
}

const GenerateFn generateCaptures[2] = {&captureMoves<Black>, &captureMoves<White>};
