// The evasion generator of the quiescence search: replies to the check that
// detectCheck found. Captures of the checker, interpositions and king moves;
// moves of pinned pieces and king steps into attacks are left to the
// opponent's generator to refute.
#include "movegen/colour.h"

template <Colour Us, bool TowardA> static bool pawnEvasions(ScoredMove*& list, const CheckInfo& info) {
    using S = Side<Us>;
    constexpr int back = TowardA ? S::TowardABack : S::TowardHBack;
    Bitboard targets = pawnTargets<Us, TowardA>();
    if (!targets)
        return true;
    if (targets & enemyKingMask<Us>())
        return false;
    if (info.checkerSquare >= DoubleCheck)
        return true;
    // Only the pawn that has just pushed two squares can be taken en passant.
    if (pos.epSquare && info.checkerSquare == pos.epSquare + S::Behind && (targets & SquareMask[pos.epSquare]))
        addMove(list, CaptureOrder, pos.epSquare + back, pos.epSquare, EnPassant);
    if (targets & info.checkers) {
        int to = info.checkerSquare;
        if (info.checkers & S::LastRank)
            capturePromotions(list, to + back, to);
        else
            addMove(list, PieceValue[pos.board[to]] + EvasionCaptureOrder, to + back, to, Capture);
    }
    return true;
}

template <Colour Us, int Type> static bool pieceEvasions(ScoredMove*& list, const CheckInfo& info) {
    constexpr int blockScore = EvasionBlockOrder - PieceValue[pieceCode(Type, Black)];
    for (Bitboard pieces = pos.pieces[Our<Us>(Type)]; pieces;) {
        int from = popLowest(pieces);
        Bitboard targets = pieceAttacks<Type>(from);
        if (targets & enemyKingMask<Us>())
            return false;
        if (info.checkerSquare >= DoubleCheck)
            continue;
        if (targets & info.checkers)
            addCapture<Type>(list, from, info.checkerSquare);
        for (Bitboard blocks = targets & info.checkerAttacks; blocks;) {
            int to = popLowest(blocks);
            addMove(list, blockScore, from, to, Quiet);
        }
    }
    return true;
}

template <Colour Us> static void pushEvasions(ScoredMove*& list, Bitboard block) {
    using S = Side<Us>;
    constexpr int back = S::Behind;
    const int16_t* table = squareTable(Pawn);
    Bitboard steps = pushed<Us>(pos.pieces[Our<Us>(Pawn)]) & ~pos.occupied;
    for (Bitboard promos = steps & block & S::LastRank; promos;) {
        int to = popLowest(promos);
        for (int k = 0; k < 4; ++k)
            addMove(list, EvasionPromotionOrder - k, to + back, to, PromoQueen + k);
    }
    for (Bitboard doubles = pushed<Us>(steps & S::ThirdRank) & block; doubles;) {
        int to = popLowest(doubles);
        int from = to + 2 * back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] + EvasionPushOrder, from, to, Quiet);
    }
    for (Bitboard singles = steps & block & ~S::LastRank; singles;) {
        int to = popLowest(singles);
        int from = to + back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] + EvasionPushOrder, from, to, Quiet);
    }
}

template <Colour Us> static ScoredMove* evasionMoves(ScoredMove* list, CheckInfo& info) {
    // The squares between a single sliding checker and our king.
    int king = pos.kingSquare[Us];
    if (info.checkerSquare >= DoubleCheck)
        info.checkerAttacks = 0;
    else if (info.checkKind == DiagonalCheck)
        info.checkerAttacks &= bishopAttacks(king);
    else if (info.checkKind == StraightCheck)
        info.checkerAttacks &= rookAttacks(king);
    else
        info.checkerAttacks = 0;
    Bitboard block = info.checkerAttacks;

    if (!pawnEvasions<Us, true>(list, info) || !pawnEvasions<Us, false>(list, info))
        return nullptr;
    if (!pieceEvasions<Us, Knight>(list, info) || !pieceEvasions<Us, Bishop>(list, info) ||
        !pieceEvasions<Us, Rook>(list, info) || !pieceEvasions<Us, Queen>(list, info))
        return nullptr;
    pushEvasions<Us>(list, block);

    // The king keeps off the checking line's block squares only; a step away
    // from the checker along its line is refuted one ply later.
    if (!kingSteps<Us>(list, kingTargets<Us>() & ~block, EvasionKingOrder))
        return nullptr;

    settleOpponent<Us>();
    return list;
}

const EvasionFn generateEvasions[2] = {&evasionMoves<Black>, &evasionMoves<White>};
