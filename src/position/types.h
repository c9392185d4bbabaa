// The types and helpers that every part of the engine shares: squares and
// bitboards, colours and pieces, moves, the castling word, the colour traits,
// scores, check kinds and the move-ordering scores.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

// ---------------------------------------------------------------------------
// Squares and bitboards

// Square 0 is a8, 7 is h8, 56 is a1, 63 is h1: one rank toward rank 8 is -8.
// 64..67 are the castling pseudo-squares that only kingSquare holds.
using Square = uint8_t;

// clang-format off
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
// clang-format on

constexpr int rowOf(int s) { return s >> 3; }  // 0 is rank 8
constexpr int fileOf(int s) { return s & 7; }  // 0 is the a-file

// Square s is bit 63 - s: a8 is the top bit, h1 bit 0.
using Bitboard = uint64_t;

constexpr Bitboard bitOf(int s) { return Bitboard(1) << (63 - s); }

constexpr Bitboard AFile = 0x8080808080808080;
constexpr Bitboard HFile = 0x0101010101010101;
constexpr Bitboard Rank8 = 0xFF00000000000000;
constexpr Bitboard Rank7 = 0x00FF000000000000;
constexpr Bitboard Rank6 = 0x0000FF0000000000;
constexpr Bitboard Rank3 = 0x0000000000FF0000;
constexpr Bitboard Rank2 = 0x000000000000FF00;
constexpr Bitboard Rank1 = 0x00000000000000FF;

// The square of the lowest set bit, which is the highest square number: sets
// are walked h1, g1, ..., a1, h2, ..., a8.
inline Square lowestSquare(Bitboard b) {
    assert(b != 0);
    return Square(63 - std::countr_zero(b));
}
inline Square popLowest(Bitboard& b) {
    Square s = lowestSquare(b);
    b &= b - 1;
    return s;
}

// ---------------------------------------------------------------------------
// Colours and pieces

enum Colour : int { Black = 0, White = 1 };

// ".PpNnBbRrQqKk" by code; white pieces are odd. The board never holds a king.
using PieceCode = uint8_t;

// clang-format off
enum : PieceCode {
    NoPiece,
    WhitePawn, BlackPawn, WhiteKnight, BlackKnight, WhiteBishop, BlackBishop,
    WhiteRook, BlackRook, WhiteQueen, BlackQueen, WhiteKing, BlackKing,
};
// clang-format on

enum PieceType : int { King = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5 };

constexpr PieceCode pieceCode(int type, int colour) { return PieceCode(2 * type - colour); }
constexpr int pieceType(PieceCode code) { return (code + 1) >> 1; }

inline constexpr char PieceLetters[] = ".PpNnBbRrQqKk";

// The material count's units, by code: 78 at the start.
inline constexpr uint8_t PieceUnits[13] = {0, 1, 1, 3, 3, 3, 3, 5, 5, 9, 9, 0, 0};

// Centipawns, by code: the evaluation's material and the capture order's
// victims and attackers. A king counts only as an attacker.
inline constexpr int16_t PieceValue[13] = {0, 100, 100, 310, 310, 315, 315, 500, 500, 920, 920, 1000, 1000};

// ---------------------------------------------------------------------------
// Moves

// Bits 0-5 destination, 6-11 origin, 12-15 kind. 0 is no move.
using Move = uint16_t;

// clang-format off
enum MoveKind : int {
    Quiet = 0,
    Capture = 1,
    EnPassant = 2,
    PromoQueen = 4, PromoKnight, PromoRook, PromoBishop,
    CapturePromoQueen = 8, CapturePromoKnight, CapturePromoRook, CapturePromoBishop,
    CastleBlackShort = 12, CastleWhiteShort, CastleBlackLong, CastleWhiteLong,
};
// clang-format on

constexpr Move encodeMove(int from, int to, int kind) { return Move(kind << 12 | from << 6 | to); }
constexpr Square moveTo(Move m) { return Square(m & 63); }
constexpr Square moveFrom(Move m) { return Square(m >> 6 & 63); }
constexpr int moveKind(Move m) { return m >> 12; }
constexpr bool isCastling(Move m) { return moveKind(m) >= CastleBlackShort; }
constexpr bool isPromotion(Move m) { return moveKind(m) >= PromoQueen && moveKind(m) <= CapturePromoBishop; }
// The piece a promotion makes, by its kind's low two bits: queen, knight, rook, bishop.
constexpr PieceType PromotionType[4] = {Queen, Knight, Rook, Bishop};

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
    WhitePending = 0x004,  // white has castled in the search; its king is on a pseudo-square
    BlackShortRight = 0x008,
    BlackLongRight = 0x010,
    BlackPending = 0x020,
    WhiteCastledShort = 0x040,
    WhiteCastledLong = 0x080,
    BlackCastledShort = 0x100,
    BlackCastledLong = 0x200,
    RightsAndPending = 0x03f,  // no castling work at all while these are clear
    AllRights = WhiteShortRight | WhiteLongRight | BlackShortRight | BlackLongRight,
    CastlingBits = 0x3ff,
};

// ---------------------------------------------------------------------------
// Colour traits: what code written for one colour knows of it

// Code that depends on the colour is written once, as a template on it, and
// reads the colour's facts from here at compile time; two-entry tables of its
// instances, indexed by sideToMove, choose between them at run time.
template <Colour Us> constexpr Colour Them = Colour(Us ^ 1);

template <Colour Us> struct Side {
    static constexpr PieceCode OwnPawn = pieceCode(::Pawn, Us);
    static constexpr PieceCode OwnRook = pieceCode(::Rook, Us);
    static constexpr PieceCode EnemyPawn = pieceCode(::Pawn, Them<Us>);
    // The king's code, which the board never holds: its row of the hash keys
    // and its letter.
    static constexpr int KingRow = Us == White ? WhiteKing : BlackKing;

    // A square plus Behind is the square one pawn step behind it: a pawn's
    // origin, the square a double step skips, the pawn taken en passant.
    static constexpr int Behind = Us == White ? 8 : -8;
    // The origin of a pawn capture toward the a-file or the h-file is its destination plus these.
    static constexpr int TowardABack = Us == White ? 9 : -7;
    static constexpr int TowardHBack = Us == White ? 7 : -9;
    static constexpr Bitboard LastRank = Us == White ? Rank8 : Rank1;
    static constexpr Bitboard RankBeforeLast = Us == White ? Rank7 : Rank2;
    // The rank a pawn reaches with the first step of a double push.
    static constexpr Bitboard ThirdRank = Us == White ? Rank3 : Rank6;

    // Castling: the king steps two squares from its home toward the corner.
    static constexpr Square KingHome = Us == White ? E1 : E8;
    static constexpr Square ShortCorner = Us == White ? H1 : H8;
    static constexpr Square LongCorner = Us == White ? A1 : A8;
    static constexpr uint16_t ShortRight = Us == White ? WhiteShortRight : BlackShortRight;
    static constexpr uint16_t LongRight = Us == White ? WhiteLongRight : BlackLongRight;
    static constexpr uint16_t Pending = Us == White ? WhitePending : BlackPending;
    static constexpr uint16_t CastledShort = Us == White ? WhiteCastledShort : BlackCastledShort;
    static constexpr MoveKind CastleShort = Us == White ? CastleWhiteShort : CastleBlackShort;
    static constexpr MoveKind CastleLong = Us == White ? CastleWhiteLong : CastleBlackLong;
    // The squares whose row-0 hash keys stand for the two rights: the king's
    // castling destinations.
    static constexpr Square ShortKey = KingHome + 2;
    static constexpr Square LongKey = KingHome - 2;
};

// A set of the colour's pawns one step forward, and the squares they attack
// toward the a-file and toward the h-file; an edge pawn attacks one side only.
template <Colour Us> constexpr Bitboard pushed(Bitboard pawns) { return Us == White ? pawns << 8 : pawns >> 8; }
template <Colour Us> constexpr Bitboard attacksTowardA(Bitboard pawns) {
    return Us == White ? (pawns & ~AFile) << 9 : (pawns & ~AFile) >> 7;
}
template <Colour Us> constexpr Bitboard attacksTowardH(Bitboard pawns) {
    return Us == White ? (pawns & ~HFile) << 7 : (pawns & ~HFile) >> 9;
}

// ---------------------------------------------------------------------------
// Scores, in centipawns for the side to move

// A mate given at ply p scores MateScore - p; the full window is +-MateScore.
constexpr int16_t MateScore = 8100;
// The position after an illegal move: its side to move can take the king.
constexpr int16_t IllegalScore = 8190;

// ---------------------------------------------------------------------------
// Check kinds, as check detection reports them; a double check adds the
// discovered line's kind to the direct check's.

enum CheckKind : uint8_t { NoCheck = 0, PawnCheck = 1, KnightCheck = 2, DiagonalCheck = 3, StraightCheck = 4 };

// The checker square of a double check: no single piece can be taken.
constexpr int8_t DoubleCheck = 64;

// ---------------------------------------------------------------------------
// Move ordering: a node tries the highest score first, ties in list order.
// The search lifts the hash move and the killers above every generated move;
// the generators score every move below zero:
//   capture               victim - attacker - 19950 (PieceValue; a king attacks as 1000)
//   en passant            -19950, the pawn-takes-pawn capture
//   capture-promotion     victim + CapturePromotionOrder (queen, knight, rook, bishop)
//   promotion             PromotionOrder
//   castling              -27980 short, -27990 long
//   quiet move            the piece-square gain - 28000
// Check evasions:
//   pawn takes checker    victim - 20100
//   piece blocks          -20000 - the blocker's value
//   promotion that blocks -20800, -20801, -20802, -20803
//   pawn push that blocks the piece-square gain - 20100
//   king step             the piece-square gain - 21000

constexpr int16_t HashMoveOrder = 30000;
constexpr int16_t Killer1Order = 21002;
constexpr int16_t Killer2Order = 21001;

constexpr int CaptureOrder = -19950;
constexpr int CapturePromotionOrder[4] = {-19150, -20000, -20030, -20040};
constexpr int PromotionOrder[4] = {-19200, -20050, -20080, -20090};
constexpr int CastleShortOrder = -27980;
constexpr int CastleLongOrder = -27990;
constexpr int QuietOrder = -28000;

constexpr int EvasionCaptureOrder = -20100;
constexpr int EvasionBlockOrder = -20000;
constexpr int EvasionPromotionOrder = -20800;
constexpr int EvasionPushOrder = -20100;
constexpr int EvasionKingOrder = -21000;
