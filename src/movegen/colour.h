// Colour constants and the pieces of generation that the generators share.
// Private to the move generators: everything is derived from the colour at
// compile time, so no generator tests the side to move inside its loops.
#pragma once

#include "eval/eval.h"
#include "movegen/movegen.h"

constexpr Bitboard bitOf(int s) { return Bitboard(1) << (63 - s); }

constexpr Bitboard AFile = 0x8080808080808080;
constexpr Bitboard HFile = 0x0101010101010101;
constexpr Bitboard Rank8 = 0xFF00000000000000;
constexpr Bitboard Rank7 = 0x00FF000000000000;
constexpr Bitboard Rank6 = 0x0000FF0000000000;
constexpr Bitboard Rank3 = 0x0000000000FF0000;
constexpr Bitboard Rank2 = 0x000000000000FF00;
constexpr Bitboard Rank1 = 0x00000000000000FF;

template <Colour Us> constexpr Colour Them = Colour(Us ^ 1);
template <Colour Us> constexpr PieceCode Our(int type) { return pieceCode(type, Us); }

template <Colour Us> constexpr Bitboard LastRank = Us == White ? Rank8 : Rank1;
template <Colour Us> constexpr Bitboard RankBeforeLast = Us == White ? Rank7 : Rank2;
// The rank a pawn reaches with the first step of a double push.
template <Colour Us> constexpr Bitboard ThirdRank = Us == White ? Rank3 : Rank6;

// A pawn's origin is its destination plus these.
template <Colour Us> constexpr int PushBack = Us == White ? 8 : -8;
template <Colour Us> constexpr int TowardABack = Us == White ? 9 : -7;
template <Colour Us> constexpr int TowardHBack = Us == White ? 7 : -9;

template <Colour Us> constexpr Bitboard pushed(Bitboard b) { return Us == White ? b << 8 : b >> 8; }
// The squares pawns attack toward the a-file and toward the h-file; a pawn on
// the edge file has no capture off the board.
template <Colour Us> constexpr Bitboard attacksTowardA(Bitboard pawns) {
    return Us == White ? (pawns & ~AFile) << 9 : (pawns & ~AFile) >> 7;
}
template <Colour Us> constexpr Bitboard attacksTowardH(Bitboard pawns) {
    return Us == White ? (pawns & ~HFile) << 7 : (pawns & ~HFile) >> 9;
}

template <Colour Us> constexpr uint16_t PendingOf = Us == White ? WhitePending : BlackPending;

// Black reads the piece-square tables turned by 180 degrees; the king's
// tables are read at the real squares by both colours.
template <Colour Us> constexpr int tableSquare(int s) { return Us == White ? s : 63 - s; }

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

// Capture scores are the victim's value less the attacker's, less 19950.
template <int Type> constexpr int CaptureBase = 19950 + CaptureValue[Type == King ? BlackKing : 2 * Type];

// The squares our pawns attack in one direction, empty or not.
template <Colour Us, bool TowardA> inline Bitboard pawnTargets() {
    Bitboard pawns = pos.pieces[Our<Us>(Pawn)];
    return TowardA ? attacksTowardA<Us>(pawns) : attacksTowardH<Us>(pawns);
}

// The four promotions of a pawn capturing on `to`, queen first.
inline void capturePromotions(ScoredMove*& list, int from, int to) {
    int victim = CaptureValue[pos.board[to]];
    addMove(list, victim - 19150, from, to, CapturePromoQueen);
    addMove(list, victim - 20000, from, to, CapturePromoKnight);
    addMove(list, victim - 20030, from, to, CapturePromoRook);
    addMove(list, victim - 20040, from, to, CapturePromoBishop);
}

// The pawn captures of one direction, shared by the full and capture
// generators: en passant, then capture-promotions, then plain captures.
// False when a pawn attacks the enemy king.
template <Colour Us, bool TowardA> inline bool pawnCaptures(ScoredMove*& list) {
    constexpr int back = TowardA ? TowardABack<Us> : TowardHBack<Us>;
    Bitboard targets = pawnTargets<Us, TowardA>();
    if (!targets)
        return true;
    if (targets & enemyKingMask<Us>())
        return false;
    if (pos.epSquare && (targets & SquareMask[pos.epSquare]))
        addMove(list, -19950, pos.epSquare + back, pos.epSquare, EnPassant);
    targets &= pos.occupiedBy[Them<Us>];
    for (Bitboard promos = targets & LastRank<Us>; promos;) {
        int to = popLowest(promos);
        capturePromotions(list, to + back, to);
    }
    for (Bitboard plain = targets & ~LastRank<Us>; plain;) {
        int to = popLowest(plain);
        addMove(list, CaptureValue[pos.board[to]] - CaptureBase<Pawn>, to + back, to, Capture);
    }
    return true;
}

// The four promotions of a pawn stepping onto each of the squares.
template <Colour Us> inline void pushPromotions(ScoredMove*& list, Bitboard squares) {
    while (squares) {
        int to = popLowest(squares);
        addMove(list, -19200, to + PushBack<Us>, to, PromoQueen);
        addMove(list, -20050, to + PushBack<Us>, to, PromoKnight);
        addMove(list, -20080, to + PushBack<Us>, to, PromoRook);
        addMove(list, -20090, to + PushBack<Us>, to, PromoBishop);
    }
}

template <Colour Us> inline void settleOpponent() {
    if (pos.castling & PendingOf<Them<Us>>)
        settleCastling(Them<Us>);
}
