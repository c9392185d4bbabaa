// Check detection and the three pseudo-legal move generators. Legality is
// settled one ply later: a generator returns null when the side to move can
// capture the enemy king, which refutes the move that led there.
#pragma once

#include "position/position.h"

// The check on the side to move, found from the move that brought it about.
struct CheckInfo {
    Bitboard checkers;        // the checking piece, or both in a double check
    Bitboard checkerAttacks;  // a single slider's attacks along its line of check
    int8_t checkerSquare;     // -1 no check, 0..63 single check, 64 double check
    uint8_t checkKind;        // 0 none, 1 pawn, 2 knight, 3 diagonal, 4 rank or file;
                              // a double check adds the discovered line's kind
};

uint8_t detectCheck(CheckInfo& info, Move lastMove);

// The longest list any generator can write. Setup admits at most 16 men a side
// with no more promoted pieces than missing pawns, so the worst case is nine
// queens (9 x 27), two rooks (2 x 14), two bishops (2 x 13), two knights
// (2 x 8) and the king with both castlings (10): 323 moves. A pawn never beats
// the queen it could become (at most 3 x 4 promotion entries).
constexpr int MaxMoves = 324;

// Victim and attacker values for capture ordering, by piece code.
inline constexpr int16_t CaptureValue[13] = {0, 100, 100, 310, 310, 315, 315, 500, 500, 920, 920, 1000, 1000};

using GenerateFn = ScoredMove* (*)(ScoredMove* list);
using EvasionFn = ScoredMove* (*)(ScoredMove* list, CheckInfo& info);

// Indexed by sideToMove: entry 0 Black, entry 1 White.
extern const GenerateFn generateMoves[2];
extern const GenerateFn generateCaptures[2];
extern const EvasionFn generateEvasions[2];

// A move of the side to move that is generated and does not leave its king
// capturable. The position is unchanged on return.
bool isLegalMove(Move move);

// True when the side to move could capture the enemy king.
bool canCaptureKing();
// True when the side to move is in check, by every attack there is: the
// opponent, were it to move, could capture the king.
bool isInCheck();

// The number of leaf positions of all legal move sequences of the given depth
// from the current position, a move being legal when the opponent's full
// generator then returns a list. Uses the ply records from currentPly on.
uint64_t perft(int depth);
