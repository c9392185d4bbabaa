// Check detection and the three pseudo-legal move generators. Legality is
// settled one ply later: a generator returns null when the side to move can
// capture the enemy king, which refutes the move that led there.
#pragma once

#include "position/position.h"

// The check on the side to move, found from the move that brought it about.
struct CheckInfo {
    Bitboard checkers;        // the checking piece, or both in a double check
    Bitboard checkerAttacks;  // a single slider's attacks along its line of check
    int8_t checkerSquare;     // -1 no check, 0..63 single check, DoubleCheck
    uint8_t checkKind;        // a CheckKind; a double check adds the discovered line's kind
};

uint8_t detectCheck(CheckInfo& info, Move lastMove);

// The longest list any generator can write. Setup admits at most 16 men a side
// with no more promoted pieces than missing pawns, so the worst case is nine
// queens (9 x 27), two rooks (2 x 14), two bishops (2 x 13), two knights
// (2 x 8) and the king with both castlings (10): 323 moves. A pawn never beats
// the queen it could become (at most 3 x 4 promotion entries).
constexpr int MaxMoves = 324;

using GenerateFn = ScoredMove* (*)(ScoredMove* list);
using EvasionFn = ScoredMove* (*)(ScoredMove* list, CheckInfo& info);

// Indexed by sideToMove: entry 0 Black, entry 1 White.
extern const GenerateFn generateMoves[2];
extern const GenerateFn generateCaptures[2];
extern const EvasionFn generateEvasions[2];

// Whether the side to move can take the enemy king: true exactly when the
// capture generator would return null. Unlike the generator it leaves a
// pending castling of the opponent unsettled.
using KingCaptureFn = bool (*)();
extern const KingCaptureFn canTakeKing[2];

// Generating settles the opponent's pending castling. A query that must
// leave the position as it found it keeps these facts and puts them back.
struct CastlingState {
    uint16_t castling;
    uint8_t kingSquare[2];
};

inline CastlingState saveCastlingState() { return {pos.castling, {pos.kingSquare[0], pos.kingSquare[1]}}; }

inline void restoreCastlingState(const CastlingState& saved) {
    pos.castling = saved.castling;
    pos.kingSquare[0] = saved.kingSquare[0];
    pos.kingSquare[1] = saved.kingSquare[1];
}

// What the move wins in centipawns when both sides then take on its square
// with their cheapest piece for as long as it pays: below zero, the capture
// loses material. Pins and checks are not seen.
int staticExchange(Move move);

// A move of the side to move that is generated and does not leave its king
// capturable. The position is unchanged on return.
bool isLegalMove(Move move);
// The first legal move in generation order, or 0 when there is none.
Move firstLegalMove();
// How many legal moves the side to move has.
uint32_t legalMoveCount();

// The number of leaf positions of all legal move sequences of the given depth
// from the current position, a move being legal when the opponent's full
// generator then returns a list.
uint64_t perft(int depth);
