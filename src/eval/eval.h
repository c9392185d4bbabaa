// Static evaluation and the phase-dependent piece-square tables, which the
// move generators also read for ordering.
#pragma once

#include "position/position.h"

// By piece type (king, pawn, knight, bishop, rook, queen) and material. The
// material counter is one byte; counts above 127 read the table of 127.
extern const int16_t* PieceSquareTables[6][256];

// The entry of a piece of Us on s: Black reads the tables turned by 180
// degrees. The king's tables are read at the real squares by both colours.
template <Colour Us> constexpr int tableSquare(int s) {
    assert(s >= 0 && s < 64);
    return Us == White ? s : 63 - s;
}

void initPieceSquareTables();

// The score of the position for the side to move, in centipawns.
int16_t evaluate();

// The bytes of the cache of pawn structures that each search thread keeps.
uint64_t pawnCacheBytes();

// ---------------------------------------------------------------------------
// The full evaluation, behind the "Full evaluation" option: every term is a
// pair of weights (midgame, endgame) from one table, blended by a phase from
// the material left. Black reads its tables at the rank-mirrored square, so
// a position and its twin with the ranks mirrored and the colours swapped
// score alike. A trace counts how often each weight applies for each side;
// the tuner fits the table to games through it.

extern bool fullEvaluation;

struct WeightPair {
    int16_t mg, eg;
};

// The piece-square weights of a piece type start here, by square as White
// sees the board, rank 8 first.
enum Weight : int {
    PawnValueWeight,
    KnightValueWeight,
    BishopValueWeight,
    RookValueWeight,
    QueenValueWeight,
    PawnIsolatedWeight,
    PawnDoubledWeight,
    PassedPawnWeight,  // by ranks advanced, 1 to 6: the pawn on its second to its seventh rank
    RookBehindPassedWeight = PassedPawnWeight + 6,
    RookHalfOpenWeight,  // no pawn of ours on its file, one of theirs
    RookOpenWeight,      // no pawn on its file at all
    BishopPairWeight,
    ShelterPawnWeight,  // each pawn before a castled king, f2 to h2 or a2 to c2
    ShelterCornerWeight,
    // By the squares a piece attacks that neither holds a piece of ours nor
    // an enemy pawn attacks: 0 to 8, 13, 14 and 27.
    KnightMobilityWeight,
    BishopMobilityWeight = KnightMobilityWeight + 9,
    RookMobilityWeight = BishopMobilityWeight + 14,
    QueenMobilityWeight = RookMobilityWeight + 15,
    PawnBackwardWeight = QueenMobilityWeight + 28,  // neighbours all ahead, its step guarded by a pawn
    // By ranks advanced, 1 to 6, as the passed pawns.
    PawnSupportedWeight,                          // guarded by a pawn of ours
    PawnPhalanxWeight = PawnSupportedWeight + 6,  // a pawn of ours beside it
    PassedFreeWeight = PawnPhalanxWeight + 6,     // the square in front empty
    PassedSafeWeight = PassedFreeWeight + 6,      // no enemy man attacks its way
    PassedGuardedWeight = PassedSafeWeight + 6,   // one of our men guards it
    // Counted once for each step between a king and the square in front.
    PassedOurKingWeight = PassedGuardedWeight + 6,
    PassedTheirKingWeight = PassedOurKingWeight + 6,
    PassedUnstoppableWeight = PassedTheirKingWeight + 6,  // the enemy has no pieces, its king is outside the square
    // The attack on the enemy king: by the number of our pieces that attack
    // its squares (1 to 7, more count as 7), once for each unit of attack,
    // a knight or bishop 2, a rook 3, a queen 5 for each of its squares hit.
    // The weights rise with the attackers, so that the attack grows faster
    // than linearly; the shape is fixed, the weights inside it tuned.
    KingAttackWeight,
    // By the king's file and its neighbours, from the edge (a or h, b or g,
    // c or f, d or e), and how far before the king our nearest pawn on the
    // file stands (1 to 6; 0 none).
    ShelterFileWeight = KingAttackWeight + 7,
    StormWeight = ShelterFileWeight + 28,  // the nearest enemy pawn before our king, by distance (0 none)
    KingOpenFileWeight = StormWeight + 7,  // the king's file or a neighbour without a pawn
    KingHalfOpenFileWeight,                // without a pawn of ours
    KnightOutpostWeight,                   // on the fourth to sixth rank, guarded by a pawn, no enemy pawn can chase it
    BishopOutpostWeight,
    RookSeventhWeight,      // with the enemy king on the eighth rank or enemy pawns on the seventh
    MinorBehindPawnWeight,  // a pawn just before a knight or bishop
    ThreatByPawnWeight,     // an enemy knight, bishop, rook or queen attacked by a pawn
    ThreatByMinorWeight = ThreatByPawnWeight + 4,  // an enemy rook or queen attacked by a knight or bishop
    ThreatByRookWeight = ThreatByMinorWeight + 2,  // an enemy queen attacked by a rook
    HangingWeight,                                 // an enemy pawn to queen attacked and not defended
    TempoWeight = HangingWeight + 5,               // the side to move
    PieceSquareWeight,                             // six tables of 64, by piece type
    WeightCount = PieceSquareWeight + 6 * 64,
};

// The weights the tuner writes, in centipawns; the midgame pawn stays 100 so
// that the search's margins keep their meaning.
extern const WeightPair FullWeights[WeightCount];

// The weights in groups, for the eval command and the tuner's source.
struct WeightGroup {
    const char* name;
    int first, count;
};
extern const WeightGroup WeightGroups[];
extern const int WeightGroupCount;

// The phase runs from the opening's material, PhaseMaximum, down to 0 with
// no pieces but kings and pawns.
constexpr int PhaseMaximum = 62;

// For one position: how often each weight applies for each side (by colour).
// A position the evaluation scores as a draw for lack of material, or whose
// score is cut at the limit, is not linear in the weights: `linear` is false.
// The endgame score is scaled by `scale` / 64 before the phases are blended.
struct EvalTrace {
    int16_t count[WeightCount][2];
    int phase;
    int scale;  // of the endgame score, in 64ths
    bool linear;
};

// The endgame part is scaled toward a draw where the material left cannot
// win: the scale, in 64ths, is fixed by the material and the fifty-move
// counter, and the tuner treats it as a constant of each position.
constexpr int ScaleFull = 64;

// White's score from the counts and the weights: the evaluation exactly,
// whenever the trace is linear.
int traceScore(const EvalTrace& trace, const WeightPair* weights);

// The full evaluation of the position on the board with its trace, and the
// score for the side to move.
int16_t traceEvaluation(EvalTrace& trace);
int16_t fullEvaluate();
uint64_t fullPawnCacheBytes();

// The stepped evaluation split by colour, from outside the search: each
// side's total in its own favour.
void sideTotals(int& white, int& black);

// The static evaluation term by term, one line at a time, the last one
// "Total evaluation: N" for the side to move.
void describeEvaluation(void (*line)(const char* text));
