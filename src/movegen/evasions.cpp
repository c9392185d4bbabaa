// The evasion generator of the quiescence search: replies to the check that
// detectCheck found. Captures of the checker, interpositions and king moves;
// moves of pinned pieces and king steps into attacks are left to the
// opponent's generator to refute.
#include "movegen/colour.h"

constexpr int DoubleCheck = 64;

template <Colour Us, bool TowardA> static bool pawnEvasions(ScoredMove*& list, const CheckInfo& info) {
    constexpr int back = TowardA ? TowardABack<Us> : TowardHBack<Us>;
    Bitboard targets = pawnTargets<Us, TowardA>();
    if (!targets)
        return true;
    if (targets & enemyKingMask<Us>())
        return false;
    if (info.checkerSquare >= DoubleCheck)
        return true;
    // Only the pawn that has just pushed two squares can be taken en passant.
    if (pos.epSquare && info.checkerSquare == pos.epSquare + PushBack<Us> && (targets & SquareMask[pos.epSquare]))
        addMove(list, -19950, pos.epSquare + back, pos.epSquare, EnPassant);
    if (targets & info.checkers) {
        int to = info.checkerSquare;
        if (info.checkers & LastRank<Us>)
            capturePromotions(list, to + back, to);
        else
            addMove(list, CaptureValue[pos.board[to]] - 20100, to + back, to, Capture);
    }
    return true;
}

template <Colour Us, int Type> static bool pieceEvasions(ScoredMove*& list, const CheckInfo& info) {
    constexpr int blockScore = -20000 - CaptureValue[2 * Type];
    for (Bitboard pieces = pos.pieces[Our<Us>(Type)]; pieces;) {
        int from = popLowest(pieces);
        Bitboard targets = pieceAttacks<Type>(from);
        if (targets & enemyKingMask<Us>())
            return false;
        if (info.checkerSquare >= DoubleCheck)
            continue;
        if (targets & info.checkers)
            addMove(list, CaptureValue[pos.board[info.checkerSquare]] - CaptureBase<Type>, from, info.checkerSquare,
                    Capture);
        for (Bitboard blocks = targets & info.checkerAttacks; blocks;) {
            int to = popLowest(blocks);
            addMove(list, blockScore, from, to, Quiet);
        }
    }
    return true;
}

template <Colour Us> static void pushEvasions(ScoredMove*& list, Bitboard block) {
    constexpr int back = PushBack<Us>;
    const int16_t* table = squareTable(Pawn);
    Bitboard steps = pushed<Us>(pos.pieces[Our<Us>(Pawn)]) & ~pos.occupied;
    for (Bitboard promos = steps & block & LastRank<Us>; promos;) {
        int to = popLowest(promos);
        addMove(list, -20800, to + back, to, PromoQueen);
        addMove(list, -20801, to + back, to, PromoKnight);
        addMove(list, -20802, to + back, to, PromoRook);
        addMove(list, -20803, to + back, to, PromoBishop);
    }
    for (Bitboard doubles = pushed<Us>(steps & ThirdRank<Us>) & block; doubles;) {
        int to = popLowest(doubles);
        int from = to + 2 * back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] - 20100, from, to, Quiet);
    }
    for (Bitboard singles = steps & block & ~LastRank<Us>; singles;) {
        int to = popLowest(singles);
        int from = to + back;
        addMove(list, table[tableSquare<Us>(to)] - table[tableSquare<Us>(from)] - 20100, from, to, Quiet);
    }
}

template <Colour Us> static ScoredMove* evasionMoves(ScoredMove* list, CheckInfo& info) {
    // The squares between a single sliding checker and our king.
    int king = pos.kingSquare[Us];
    if (info.checkerSquare >= DoubleCheck)
        info.checkerAttacks = 0;
    else if (info.checkKind == 3)
        info.checkerAttacks &= bishopAttacks(king);
    else if (info.checkKind == 4)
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
    Bitboard targets = KingAttacks[king] & ~KingAttacks[pos.kingSquare[Them<Us>]] & ~block & ~pos.occupiedBy[Us];
    Bitboard captures = targets & pos.occupiedBy[Them<Us>];
    if (captures & enemyKingMask<Us>())
        return nullptr;
    while (captures) {
        int to = popLowest(captures);
        addMove(list, CaptureValue[pos.board[to]] - CaptureBase<King>, king, to, Capture);
    }
    const int16_t* table = squareTable(King);
    int fromScore = table[king] + 21000;
    for (Bitboard quiets = targets & ~pos.occupiedBy[Them<Us>]; quiets;) {
        int to = popLowest(quiets);
        addMove(list, table[to] - fromScore, king, to, Quiet);
    }

    settleOpponent<Us>();
    return list;
}

const EvasionFn generateEvasions[2] = {&evasionMoves<Black>, &evasionMoves<White>};
