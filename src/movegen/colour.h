// The pieces of generation that the generators share. Private to the move
// generators: everything is derived from the colour at compile time (the
// colour traits, Side), so no generator tests the side to move inside its
// loops.
#pragma once

#include "eval/eval.h"
#include "movegen/movegen.h"

template <Colour Us> constexpr PieceCode Our(int type) { return pieceCode(type, Us); }

inline const int16_t* squareTable(int type) { return PieceSquareTables[type][pos.material]; }

inline void addMove(ScoredMove*& list, int score, int from, int to, int kind) {
    *list++ = {int16_t(score), encodeMove(from, to, kind)};
}

template <Colour Us> inline Bitboard enemyKingMask() { return SquareMask[pos.kingSquare[Them<Us>]]; }

template <int Type> inline Bitboard pieceAttacks(int s) {
    if constexpr (Type == Knight)
        return KnightAttacks[s];
    else if constexpr (Type == Bishop)
        return bishopAttacks(s);
    else if constexpr (Type == Rook)
        return rookAttacks(s);
    else
        return queenAttacks(s);
}

// What a capture by a piece of the type scores besides its victim's value.
template <int Type>
constexpr int CaptureBase = -CaptureOrder + PieceValue[Type == King ? PieceCode(BlackKing) : pieceCode(Type, Black)];

template <int Type> inline void addCapture(ScoredMove*& list, int from, int to) {
    addMove(list, PieceValue[pos.board[to]] - CaptureBase<Type>, from, to, Capture);
}

// The squares our pawns attack in one direction, empty or not.
template <Colour Us, bool TowardA> inline Bitboard pawnTargets() {
    Bitboard pawns = pos.pieces[Our<Us>(Pawn)];
    return TowardA ? attacksTowardA<Us>(pawns) : attacksTowardH<Us>(pawns);
}

// The four promotions of a pawn capturing on `to`, queen first.
inline void capturePromotions(ScoredMove*& list, int from, int to) {
    int victim = PieceValue[pos.board[to]];
    for (int k = 0; k < 4; ++k)
        addMove(list, victim + CapturePromotionOrder[k], from, to, CapturePromoQueen + k);
}

// The pawn captures of one direction, shared by the full and capture
// generators: en passant, then capture-promotions, then plain captures.
// False when a pawn attacks the enemy king.
template <Colour Us, bool TowardA> inline bool pawnCaptures(ScoredMove*& list) {
    using S = Side<Us>;
    constexpr int back = TowardA ? S::TowardABack : S::TowardHBack;
    Bitboard targets = pawnTargets<Us, TowardA>();
    if (!targets)
        return true;
    if (targets & enemyKingMask<Us>())
        return false;
    if (pos.epSquare && (targets & SquareMask[pos.epSquare]))
        addMove(list, CaptureOrder, pos.epSquare + back, pos.epSquare, EnPassant);
    targets &= pos.occupiedBy[Them<Us>];
    for (Bitboard promos = targets & S::LastRank; promos;) {
        int to = popLowest(promos);
        capturePromotions(list, to + back, to);
    }
    for (Bitboard plain = targets & ~S::LastRank; plain;) {
        int to = popLowest(plain);
        addCapture<Pawn>(list, to + back, to);
    }
    return true;
}

// The four promotions of a pawn stepping onto each of the squares.
template <Colour Us> inline void pushPromotions(ScoredMove*& list, Bitboard squares) {
    while (squares) {
        int to = popLowest(squares);
        for (int k = 0; k < 4; ++k)
            addMove(list, PromotionOrder[k], to + Side<Us>::Behind, to, PromoQueen + k);
    }
}

// The king's steps onto the targets: captures, then quiet steps scored by the
// gain in its table over quietOrder. The king never steps next to the enemy
// king; a castled enemy king whose destination touches ours makes the
// position illegal. False when the king could take the enemy king.
template <Colour Us> inline bool kingSteps(ScoredMove*& list, Bitboard targets, int quietOrder) {
    int from = pos.kingSquare[Us];
    Bitboard captures = targets & pos.occupiedBy[Them<Us>];
    if (captures & enemyKingMask<Us>())
        return false;
    while (captures)
        addCapture<King>(list, from, popLowest(captures));
    const int16_t* table = squareTable(King);
    int fromScore = table[from] - quietOrder;
    for (Bitboard quiets = targets & ~pos.occupiedBy[Them<Us>]; quiets;) {
        int to = popLowest(quiets);
        addMove(list, table[to] - fromScore, from, to, Quiet);
    }
    return true;
}

// The squares the king may step to: not next to the enemy king, not onto our own men.
template <Colour Us> inline Bitboard kingTargets() {
    return KingAttacks[pos.kingSquare[Us]] & ~KingAttacks[pos.kingSquare[Them<Us>]] & ~pos.occupiedBy[Us];
}

template <Colour Us> inline void settleOpponent() {
    if (pos.castling & Side<Them<Us>>::Pending)
        settleCastling(Them<Us>);
}
