// The board: squares, pieces, moves, the one global Position, the history of
// keys, the precomputed attack tables, the hash keys, make/unmake, setup from
// FEN and the move and position notation.
#pragma once

#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------
// Squares, colours, pieces

// Square 0 is a8, 7 is h8, 56 is a1, 63 is h1: one rank toward rank 8 is -8.
// 64..67 are the castling pseudo-squares that only kingSquare holds.
using Square = uint8_t;

enum : Square {
    A8, B8, C8, D8, E8, F8, G8, H8,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A1, B1, C1, D1, E1, F1, G1, H1,
    PseudoWhiteLong = 64,   // c1, d1, e1 after e1c1
    PseudoWhiteShort = 65,  // e1, f1, g1 after e1g1
    PseudoBlackLong = 66,   // c8, d8, e8 after e8c8
    PseudoBlackShort = 67,  // e8, f8, g8 after e8g8
    NoKing = 100,
};

constexpr int rowOf(int s) { return s >> 3; }   // 0 is rank 8
constexpr int fileOf(int s) { return s & 7; }   // 0 is the a-file

// Square s is bit 63 - s: a8 is the top bit, h1 bit 0.
using Bitboard = uint64_t;

enum Colour : int { Black = 0, White = 1 };

// ".PpNnBbRrQqKk" by code; white pieces are odd. The board never holds a king.
using PieceCode = uint8_t;

enum : PieceCode {
    NoPiece,
    WhitePawn, BlackPawn, WhiteKnight, BlackKnight, WhiteBishop, BlackBishop,
    WhiteRook, BlackRook, WhiteQueen, BlackQueen, WhiteKing, BlackKing,
};

enum PieceType : int { King = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5 };

constexpr PieceCode pieceCode(int type, int colour) { return PieceCode(2 * type - colour); }
constexpr int pieceType(PieceCode code) { return (code + 1) >> 1; }

inline constexpr char PieceLetters[] = ".PpNnBbRrQqKk";
inline constexpr uint8_t PieceUnits[13] = {0, 1, 1, 3, 3, 3, 3, 5, 5, 9, 9, 0, 0};

// ---------------------------------------------------------------------------
// Moves

// Bits 0-5 destination, 6-11 origin, 12-15 kind. 0 is no move.
using Move = uint16_t;

enum MoveKind : int {
    Quiet = 0,
    Capture = 1,
    EnPassant = 2,
    PromoQueen = 4, PromoKnight, PromoRook, PromoBishop,
    CapturePromoQueen = 8, CapturePromoKnight, CapturePromoRook, CapturePromoBishop,
    CastleBlackShort = 12, CastleWhiteShort, CastleBlackLong, CastleWhiteLong,
};

constexpr Move encodeMove(int from, int to, int kind) { return Move(kind << 12 | from << 6 | to); }
constexpr Square moveTo(Move m) { return Square(m & 63); }
constexpr Square moveFrom(Move m) { return Square(m >> 6 & 63); }
constexpr int moveKind(Move m) { return m >> 12; }
constexpr bool isCastling(Move m) { return moveKind(m) >= CastleBlackShort; }
constexpr bool isPromotion(Move m) { return moveKind(m) >= PromoQueen && moveKind(m) <= CapturePromoBishop; }

// A move-list element: the ordering score, then the move.
struct ScoredMove {
    int16_t score;
    Move move;
};

// ---------------------------------------------------------------------------
// The castling word

enum CastlingFlag : uint16_t {
    WhiteShortRight = 0x001,
    WhiteLongRight = 0x002,
    WhitePending = 0x004,      // white has castled in the search; its king is on a pseudo-square
    BlackShortRight = 0x008,
    BlackLongRight = 0x010,
    BlackPending = 0x020,
    WhiteCastledShort = 0x040,
    WhiteCastledLong = 0x080,
    BlackCastledShort = 0x100,
    BlackCastledLong = 0x200,
    RightsAndPending = 0x03f,  // no castling work at all while these are clear
};

// ---------------------------------------------------------------------------
// The Position

struct Position {
    Bitboard occupied;
    Bitboard occupiedFiles;     // each file one byte: (row r, file f) is bit 8f + 7 - r
    Bitboard occupiedA1H8;      // diagonals of constant row + file laid end to end
    Bitboard occupiedA8H1;      // diagonals of constant file - row laid end to end
    Bitboard pieces[11];        // by piece code 1..10; kings have none
    Bitboard occupiedBy[2];     // by colour, kings included
    uint64_t hashKey;
    PieceCode board[64];        // 0 on empty squares and on the kings' squares
    uint8_t kingSquare[2];      // by colour; a pseudo-square while castling is pending
    uint16_t castling;
    uint8_t epSquare;           // the square skipped by the last double push, else 0
    uint8_t material;           // PieceUnits of every piece but the kings: 78 at the start
    int32_t sideToMove = White; // 1 White, 0 Black
};

extern Position pos;

struct HistoryEntry {
    uint64_t key;
    Move move;                  // the move made from this position
    uint16_t halfmoveClock;
};

// The game since the last setup followed by the current search line.
constexpr int HistorySize = 1024;
extern HistoryEntry history[HistorySize];
extern HistoryEntry* historyTop;   // the entry of the current position

// What unmakeMove needs that it cannot recompute. The search saves the
// position's fields once per node; makeMove adds what only the move knows.
struct UndoBlock {
    Bitboard savedOccupied;
    Bitboard savedMoverOcc;
    Bitboard movedBefore;
    Bitboard savedFiles;
    Bitboard savedA1H8;
    Bitboard savedA8H1;
    uint64_t savedKey;
    uint16_t savedCastling;
    uint8_t savedEp;
    PieceCode captured;
    int8_t materialDelta;
};

// ---------------------------------------------------------------------------
// Precomputed tables, filled once by initTables

extern Bitboard SquareMask[68];
extern Bitboard KingAttacks[68];
extern Bitboard KnightAttacks[64];
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard A1H8Attacks[64][256];
extern Bitboard A8H1Attacks[64][256];
extern uint8_t A1H8Shift[64];
extern uint8_t A8H1Shift[64];
extern uint8_t A1H8LengthMask[64];
extern uint8_t A8H1LengthMask[64];
extern Bitboard FileRotMask[64];
extern Bitboard A1H8RotMask[64];
extern Bitboard A8H1RotMask[64];
extern Bitboard EpFileRotMask[48];   // by en-passant square: its bit and the captured pawn's
extern Bitboard EpA1H8RotMask[48];
extern Bitboard EpA8H1RotMask[48];
extern Bitboard QueenLines[64];      // empty-board moves
extern Bitboard RookLines[64];
extern Bitboard BishopLines[64];
extern Bitboard SameFileMask[64];
extern Bitboard NeighbourFilesMask[64];
extern Bitboard WhitePassedMask[64];
extern Bitboard BlackPassedMask[64];
extern Bitboard FileAboveMask[64];
extern Bitboard FileBelowMask[64];

void initTables();

// Sliding attacks from s on the current occupancy, first blockers included.
inline Bitboard rankAttacks(int s) {
    return RankAttacks[s][(pos.occupied >> (8 * (7 - rowOf(s)))) & 0xff];
}
inline Bitboard fileAttacks(int s) {
    return FileAttacks[s][(pos.occupiedFiles >> (8 * fileOf(s))) & 0xff];
}
inline Bitboard a1h8Attacks(int s) {
    return A1H8Attacks[s][(pos.occupiedA1H8 >> A1H8Shift[s]) & A1H8LengthMask[s]];
}
inline Bitboard a8h1Attacks(int s) {
    return A8H1Attacks[s][(pos.occupiedA8H1 >> A8H1Shift[s]) & A8H1LengthMask[s]];
}
inline Bitboard rookAttacks(int s) { return rankAttacks(s) | fileAttacks(s); }
inline Bitboard bishopAttacks(int s) { return a1h8Attacks(s) | a8h1Attacks(s); }
inline Bitboard queenAttacks(int s) { return rookAttacks(s) | bishopAttacks(s); }

// The square of the lowest set bit, which is the highest square number: sets
// are walked h1, g1, ..., a1, h2, ..., a8.
inline Square lowestSquare(Bitboard b) { return Square(63 - std::countr_zero(b)); }
inline Square popLowest(Bitboard& b) {
    Square s = lowestSquare(b);
    b &= b - 1;
    return s;
}

// ---------------------------------------------------------------------------
// Hash keys

// Row 0: en-passant keys at the en-passant squares and castling-right keys at
// c8, g8, c1, g1; rows 1..10 by piece code; 11 the white king, 12 the black.
extern const uint64_t HashKeys[13][64];

// The key that setup gives the standard start position.
uint64_t startPositionKey();

// ---------------------------------------------------------------------------
// Make and unmake

// Saves the position's fields into the current ply record's undo block, once
// per node, after its moves are generated and before its first makeMove.
void saveUndoBlock();
void makeMove(Move move);
void unmakeMove(Move move);
// Puts a castled king of the colour from its pseudo-square onto its real square.
void settleCastling(int colour);

// ---------------------------------------------------------------------------
// Setup and notation

inline constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Replaces the game by the FEN position; false (and nothing changed) when the
// text is malformed or the position cannot be played.
bool setupPosition(const char* text, bool loadBookFlag);

// Writes 4 or 5 characters and a NUL; returns the position of the NUL.
char* moveToText(char* buffer, Move move);
// Parses a coordinate move against the GameState; 0 when it is not a move.
Move textToMove(const char* text);
// Writes the position as a four-field FEN, at most 82 characters with the NUL.
void writeFen(char* buffer);
