/*
 * Holds positional values per square and decides which set is in force. The arrays are built at
 * compile time; initPieceSquareTables then fills PieceSquareTables with a pointer for each piece
 * type and material count. A lookup such as squareTable in the move generators is thus a plain
 * double index with no test of the stage. The pointers are null until that function has run, so it
 * must come before move generation.
 */
#include <array>

#include "eval/eval.h"

// Values by square as White sees the board, rank 8 first: a white piece reads
// entry s, a black piece entry 63 - s. The first tables of each piece serve
// in the opening; kings and pawns change twice more on the way to the ending.

using SquareTable = std::array<int16_t, 64>;

// A king table also answers for the castling pseudo-squares, with the value of
// the square on which the castled king really stands.
using KingTable = std::array<int16_t, 68>;

// Runs during compilation, since its callers initialise constexpr tables. The pseudo-square
// constants must be the four distinct indices 64 to 67: a larger one stops the build, a smaller
// one overwrites a real square's value.
constexpr KingTable withCastlingSquares(const SquareTable& squares) {
    KingTable table{};
    for (int s = 0; s < 64; ++s)
        table[s] = squares[s];
    // These entries let castling be valued as a difference, like a king step: in King1 the king
    // goes from -6 on E1 to 12 on the short side, a gain of 18, or to -4 on the long side, a gain
    // of 2.
    table[PseudoWhiteLong] = squares[C1];
    table[PseudoWhiteShort] = squares[G1];
    // Copied unmirrored. kingSteps also reads the king tables by raw square for both colours,
    // which works because each of them is the same top to bottom and left to right; an edit must
    // keep that symmetry.
    table[PseudoBlackLong] = squares[C8];
    table[PseudoBlackShort] = squares[G8];
    return table;
}

// clang-format off
constexpr KingTable King1 = withCastlingSquares({
      8,  12,  -4,  -6,  -6,  -4,  12,   8,
     -6, -10, -20, -25, -25, -20, -10,  -6,
    -12, -18, -25, -30, -30, -25, -18, -12,
    -15, -25, -30, -45, -45, -30, -25, -15,
    -15, -25, -30, -45, -45, -30, -25, -15,
    -12, -18, -25, -30, -30, -25, -18, -12,
     -6, -10, -20, -25, -25, -20, -10,  -6,
      8,  12,  -4,  -6,  -6,  -4,  12,   8,
});

// The shape of King1 at roughly half strength: G1 is now worth 9 more than E1, not 18.
constexpr KingTable King2 = withCastlingSquares({
      4,   6,  -2,  -3,  -3,  -2,   6,   4,
     -3,  -5, -10, -15, -15, -10,  -5,  -3,
     -5,  -9, -12, -18, -18, -12,  -9,  -5,
     -8, -12, -18, -25, -25, -18, -12,  -8,
     -8, -12, -18, -25, -25, -18, -12,  -8,
     -5,  -9, -12, -18, -18, -12,  -9,  -5,
     -3,  -5, -10, -15, -15, -10,  -5,  -3,
      4,   6,  -2,  -3,  -3,  -2,   6,   4,
});

// Here the preference turns round: the centre is best at 4 and the corners are worst at -8.
constexpr KingTable King3 = withCastlingSquares({
     -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
     -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
     -4,  -2,   0,   2,   2,   0,  -2,  -4,
     -2,   0,   2,   4,   4,   2,   0,  -2,
     -2,   0,   2,   4,   4,   2,   0,  -2,
     -4,  -2,   0,   2,   2,   0,  -2,  -4,
     -6,  -4,  -2,   0,   0,  -2,  -4,  -6,
     -8,  -6,  -4,  -2,  -2,  -4,  -6,  -8,
});

// Each entry is twice that of King3, so going from corner to centre gains 24 instead of 12.
constexpr KingTable King4 = withCastlingSquares({
    -16, -12,  -8,  -4,  -4,  -8, -12, -16,
    -12,  -8,  -4,   0,   0,  -4,  -8, -12,
     -8,  -4,   0,   4,   4,   0,  -4,  -8,
     -4,   0,   4,   8,   8,   4,   0,  -4,
     -4,   0,   4,   8,   8,   4,   0,  -4,
     -8,  -4,   0,   4,   4,   0,  -4,  -8,
    -12,  -8,  -4,   0,   0,  -4,  -8, -12,
    -16, -12,  -8,  -4,  -4,  -8, -12, -16,
});

// The -9 on d2 and e2 urges the centre pawns forward: e2 to e4 gains 12 - (-9) = 21, while a2 to
// a4 gains 0. pushEvasions never reads the 99s, as it scores steps onto the last rank as
// promotions.
constexpr SquareTable Pawn1 = {
     99,  99,  99,  99,  99,  99,  99,  99,
      8,  11,  13,  20,  20,  13,  11,   8,
      4,   5,   8,  16,  16,   8,   5,   4,
      1,   1,   4,  16,  16,   4,   1,   1,
      0,   0,   3,  12,  12,   3,   0,   0,
      0,  -1,   1,   2,   2,  -1,  -1,   0,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

constexpr SquareTable Pawn2 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     19,  24,  28,  33,  33,  28,  24,  19,
      9,  10,  14,  20,  20,  14,  10,   9,
      3,   6,  10,  16,  16,  10,   6,   3,
      1,   4,   6,  14,  14,   6,   4,   1,
      0,   1,   0,   4,   4,   0,   1,   0,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

constexpr SquareTable Pawn3 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     32,  34,  37,  39,  39,  37,  34,  32,
     20,  22,  25,  30,  30,  25,  22,  20,
     12,  15,  21,  24,  24,  21,  15,  12,
      6,   8,  17,  20,  20,  17,   8,   6,
      2,   3,   1,   4,   4,   1,   3,   2,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

// Advancing counts for more at each stage: an e-pawn on the seventh rank reads 20, 33, 39 and 54
// from the first table to the fourth.
constexpr SquareTable Pawn4 = {
     99,  99,  99,  99,  99,  99,  99,  99,
     42,  46,  50,  54,  54,  50,  46,  42,
     30,  34,  38,  42,  42,  38,  34,  30,
     18,  20,  24,  26,  26,  24,  20,  18,
      7,   9,  12,  15,  15,  12,   9,   7,
      1,   3,   1,   4,   4,   1,   3,   1,
      0,   0,   0,  -9,  -9,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};

constexpr SquareTable Knight1 = {
    -14, -11,  -6,  -4,  -4,  -6, -11, -14,
     -9,  -5,   0,   1,   1,   0,  -5,  -9,
     -4,   3,   8,   9,   9,   8,   3,  -4,
     -5,   5,   9,  13,  13,   9,   5,  -5,
     -6,   2,   9,  12,  12,   9,   2,  -6,
     -4,   1,  10,   9,   9,  10,   1,  -4,
    -10,  -6,  -1,   2,   2,  -1,  -6, -10,
    -20, -18, -12, -10, -10, -12, -18, -20,
};

// Differs from Knight1 only on the first and third ranks: g1 to f3 gains 19 here, against 28 in
// the opening.
constexpr SquareTable Knight2 = {
    -14, -11,  -6,  -4,  -4,  -6, -11, -14,
     -9,  -5,   0,   1,   1,   0,  -5,  -9,
     -4,   3,   8,   9,   9,   8,   3,  -4,
     -5,   5,   9,  13,  13,   9,   5,  -5,
     -6,   2,   9,  12,  12,   9,   2,  -6,
     -7,   0,   7,   9,   9,   7,   0,  -7,
    -10,  -6,  -1,   2,   2,  -1,  -6, -10,
    -15, -12,  -8,  -6,  -6,  -8, -12, -15,
};

constexpr SquareTable Bishop1 = {
      0,   5,   5,   5,   5,   5,   5,   0,
      0,   2,   2,   2,   2,   2,   2,   0,
      2,   4,   7,   7,   7,   7,   4,   2,
      2,   6,   7,   8,   8,   7,   6,   2,
      0,   3,   8,   8,   8,   8,   3,   0,
      1,   3,   5,   4,   4,   5,   3,   1,
      2,  10,   3,   3,   3,   3,  10,   2,
    -15, -13, -14,  -9,  -9, -14, -13, -15,
};

// Leaving the first rank matters less than in Bishop1: f1 to g2 gains 9 instead of 24.
constexpr SquareTable Bishop2 = {
     -2,   4,   5,   5,   5,   5,   4,  -2,
      0,   2,   2,   2,   2,   2,   2,   0,
      2,   4,   7,   7,   7,   7,   4,   2,
      2,   5,   7,   8,   8,   7,   5,   2,
      1,   3,   5,   8,   8,   5,   3,   1,
      1,   3,   5,   5,   5,   5,   3,   1,
      2,   5,   3,   3,   3,   3,   5,   2,
     -5,  -4,  -4,  -2,  -2,  -4,  -4,  -5,
};

constexpr SquareTable Rook1 = {
      2,   4,   5,   6,   6,   5,   4,   2,
      7,   9,  11,  12,  12,  11,   9,   7,
     -1,   0,   4,   5,   5,   4,   0,  -1,
     -3,  -2,   3,   4,   4,   3,  -2,  -3,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -6,  -2,   2,   3,   3,   2,  -2,  -6,
    -10,  -9,   0,   1,   1,   0,  -9, -10,
};

constexpr SquareTable Rook2 = {
      2,   4,   5,   6,   6,   5,   4,   2,
      7,   9,  11,  12,  12,  11,   9,   7,
     -1,   0,   4,   5,   5,   4,   0,  -1,
     -3,  -2,   3,   4,   4,   3,  -2,  -3,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -4,  -3,   2,   3,   3,   2,  -3,  -4,
     -6,  -2,   2,   3,   3,   2,  -2,  -6,
     -8,  -6,   0,   1,   1,   0,  -6,  -8,
};

// The home squares d1 and e1 hold the highest value, so an early queen move tends to lose: d1 to
// d2 gives 3 - 9 = -6.
constexpr SquareTable Queen1 = {
     -1,   0,   1,   2,   2,   1,   0,  -1,
      2,   4,   3,   3,   3,   3,   4,   2,
      1,   2,   2,   2,   2,   2,   2,   1,
      0,   1,   1,   1,   1,   1,   1,   0,
      0,   1,   1,   1,   1,   1,   1,   0,
     -1,   2,   1,   1,   1,   1,   2,  -1,
     -2,  -2,   0,   3,   3,   0,  -2,  -2,
     -4,  -3,   0,   9,   9,   0,  -3,  -4,
};

constexpr SquareTable Queen2 = {
     -1,   2,   3,   4,   4,   3,   2,  -1,
      6,   7,   8,   9,   9,   8,   7,   6,
      3,   4,   5,   6,   6,   5,   4,   3,
      1,   2,   4,   7,   7,   4,   2,   1,
      0,   1,   3,   5,   5,   3,   1,   0,
     -1,   0,   1,   3,   3,   1,   0,  -1,
     -2,  -2,   0,   0,   0,   0,  -2,  -2,
     -4,  -3,   0,   1,   1,   0,  -3,  -4,
};
// clang-format on

const int16_t* PieceSquareTables[6][256];

// The stages of the game by material (78 at the start). The first tables
// serve while more than OpeningMaterial is left; then the kings and pawns
// read their second tables down to King2Material and Pawn2Material, their
// third down to EndingMaterial and their fourth below it.
constexpr int OpeningMaterial = 70;
// Both limits are inclusive and must lie above EndingMaterial, or a stage would drop out. As they
// differ, kings and pawns change separately: at 60, kings read King2 but pawns already read Pawn3.
constexpr int King2Material = 47;
constexpr int Pawn2Material = 63;
constexpr int EndingMaterial = 15;

// Counts past 127, reachable only by promotions in a set-up position, read the
// first tables as 127 does.
void initPieceSquareTables() {
    for (int m = 0; m < 256; ++m) {
        bool opening = m > OpeningMaterial;
        // The first test that holds wins, so the order must run downwards: 71 gives King1, 70 and
        // 47 King2, 46 and 15 King3, 14 King4. The bare pointers lose the array length: king
        // tables may be indexed up to 67, the others only up to 63.
        PieceSquareTables[King][m] = opening               ? King1.data()
                                     : m >= King2Material  ? King2.data()
                                     : m >= EndingMaterial ? King3.data()
                                                           : King4.data();
        PieceSquareTables[Pawn][m] = opening               ? Pawn1.data()
                                     : m >= Pawn2Material  ? Pawn2.data()
                                     : m >= EndingMaterial ? Pawn3.data()
                                                           : Pawn4.data();
        // From here on there are two stages, so the second table serves from 70 down to 0.
        PieceSquareTables[Knight][m] = opening ? Knight1.data() : Knight2.data();
        PieceSquareTables[Bishop][m] = opening ? Bishop1.data() : Bishop2.data();
        PieceSquareTables[Rook][m] = opening ? Rook1.data() : Rook2.data();
        PieceSquareTables[Queen][m] = opening ? Queen1.data() : Queen2.data();
    }
}
