#include <algorithm>
#include <bit>

#include "eval/eval.h"

namespace {

constexpr int16_t PawnValue = PieceValue[WhitePawn];
constexpr int16_t KnightValue = PieceValue[WhiteKnight];
constexpr int16_t BishopValue = PieceValue[WhiteBishop];
constexpr int16_t RookValue = PieceValue[WhiteRook];
constexpr int16_t QueenValue = PieceValue[WhiteQueen];

// Far inside the mate scores: a set-up position may pile up enough material
// to pass them, and must never pass for a mate.
constexpr int EvaluationLimit = 7000;

// The positional terms, in centipawns for the side that has them; penalties
// are negative.
constexpr int PawnIsolated = -20;     // no pawn of ours on a neighbouring file
constexpr int PawnDoubled = -8;       // each pawn of a file that holds another of ours
constexpr int PawnPassedPerRank = 8;  // for each rank beyond the first: 8 on the second, 48 on the seventh
constexpr int RookBehindPassed = 15;  // anywhere behind a passed pawn that is alone on its file
constexpr int RookHalfOpenFile = 8;   // no pawn of ours on the rook's file
constexpr int RookOpenFile = 16;      // no pawn on it at all
constexpr int BishopPair = 12;        // bishops on both colours of square
constexpr int ShelterPawn = 4;        // each pawn on f2, g2, h2 before a king on f1 to h1; a1 to c1 likewise
constexpr int ShelterCorner = 2;      // once more for a pawn on g2 or h2 (a2 or b2)
constexpr int ShelterMaterial = 36;   // the shelter counts only while this much material is left

constexpr Bitboard LightSquares = 0xAA55AA55AA55AA55ull;
constexpr Bitboard DarkSquares = 0x55AA55AA55AA55AAull;

// White's squares as seen from Us: the same rank counted from Us's own side.
template <Colour Us> constexpr int relative(int s) { return Us == White ? s : s ^ 56; }

// The king's wing while plenty of material is left: a king tucked behind its
// pawns, and not shut in by its own rook, is worth keeping there.
template <Colour Us> int16_t shelter(Bitboard kingArea) {
    constexpr Bitboard KingSide = bitOf(relative<Us>(F1)) | bitOf(relative<Us>(G1)) | bitOf(relative<Us>(H1));
    constexpr Bitboard QueenSide = bitOf(relative<Us>(A1)) | bitOf(relative<Us>(B1)) | bitOf(relative<Us>(C1));
    constexpr Bitboard KingSideWall = bitOf(relative<Us>(F2)) | bitOf(relative<Us>(G2)) | bitOf(relative<Us>(H2));
    constexpr Bitboard KingSideCorner = bitOf(relative<Us>(G2)) | bitOf(relative<Us>(H2));
    constexpr Bitboard QueenSideWall = bitOf(relative<Us>(A2)) | bitOf(relative<Us>(B2)) | bitOf(relative<Us>(C2));
    constexpr Bitboard QueenSideCorner = bitOf(relative<Us>(A2)) | bitOf(relative<Us>(B2));

    const Bitboard pawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard rooks = pos.pieces[pieceCode(Rook, Us)];
    int16_t score = 0;
    if ((kingArea & KingSide) && !(rooks & KingSide)) {
        score += ShelterPawn * std::popcount(pawns & KingSideWall);
        if (pawns & KingSideCorner)
            score += ShelterCorner;
    }
    if ((kingArea & QueenSide) && !(rooks & QueenSide)) {
        score += ShelterPawn * std::popcount(pawns & QueenSideWall);
        if (pawns & QueenSideCorner)
            score += ShelterCorner;
    }
    return score;
}

// The pawns' own terms for Us: isolated and doubled pawns, and passed pawns
// by how far they have come. The passed pawns alone on their files, which a
// rook behind them makes stronger, go into lonePassed.
template <Colour Us>
[[gnu::always_inline]] inline int16_t pawnStructure(Bitboard ourPawns, Bitboard theirPawns, Bitboard& lonePassed) {
    const Bitboard* ahead = Us == White ? FileAboveMask : FileBelowMask;
    const Bitboard* passed = Us == White ? WhitePassedMask : BlackPassedMask;
    int16_t score = 0;
    lonePassed = 0;
    for (Bitboard b = ourPawns; b;) {
        const int s = popLowest(b);
        if (!(ourPawns & NeighbourFilesMask[s]))
            score += PawnIsolated;
        // Ranks beyond the first.
        const int advance = Us == White ? 7 - rowOf(s) : rowOf(s);
        if (ourPawns & SameFileMask[s]) {
            score += PawnDoubled;
            // Only the front pawn of a doubled pair can be passed.
            if (!(ourPawns & ahead[s]) && !(theirPawns & passed[s]))
                score += PawnPassedPerRank * advance;
        } else if (!(theirPawns & passed[s])) {
            score += PawnPassedPerRank * advance;
            lonePassed |= SquareMask[s];
        }
    }
    return score;
}

// The pawn structure of a pair of pawn sets. Most moves leave every pawn where
// it stood, so a small table keyed by the two sets, which stays in the cache,
// spares working it out again.
struct PawnEntry {
    Bitboard pawns[2];  // by colour
    Bitboard lonePassed[2];
    int16_t score[2];
};

constexpr int PawnEntryBits = 11;
// All zero at start: the entry of a board without pawns, which is right.
// Each search thread has its own.
thread_local constinit PawnEntry pawnTable[1 << PawnEntryBits]{};

[[gnu::always_inline]] inline const PawnEntry& pawnEntry() {
    const Bitboard white = pos.pieces[WhitePawn], black = pos.pieces[BlackPawn];
    // Multiplying by large odd constants mixes every pawn into the top bits.
    const uint64_t mixed = white * 0x9E3779B97F4A7C15ull ^ black * 0xC2B2AE3D27D4EB4Full;
    PawnEntry& entry = pawnTable[mixed >> (64 - PawnEntryBits)];
    if (entry.pawns[White] != white || entry.pawns[Black] != black) {
        entry.pawns[White] = white;
        entry.pawns[Black] = black;
        entry.score[White] = pawnStructure<White>(white, black, entry.lonePassed[White]);
        entry.score[Black] = pawnStructure<Black>(black, white, entry.lonePassed[Black]);
    }
    return entry;
}

// Everything Us has, scored in Us's favour. Inlined into evaluate() even
// though sideTotals() calls it as well: the calls cost the search speed.
template <Colour Us> [[gnu::always_inline]] inline int16_t sideScore(int m, const PawnEntry& pawns) {
    const Bitboard* behind = Us == White ? FileBelowMask : FileAboveMask;

    const Bitboard ourPawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard theirPawns = pos.pieces[pieceCode(Pawn, Them<Us>)];
    const Bitboard ourRooks = pos.pieces[pieceCode(Rook, Us)];

    const int king = pos.kingSquare[Us];
    int16_t score = PieceSquareTables[King][m][king];
    if (m >= ShelterMaterial)
        score += shelter<Us>(SquareMask[king]);

    const int16_t* table = PieceSquareTables[Pawn][m];
    for (Bitboard b = ourPawns; b;)
        score += PawnValue + table[tableSquare<Us>(popLowest(b))];
    score += pawns.score[Us];
    for (Bitboard b = pawns.lonePassed[Us]; b;)
        if (ourRooks & behind[popLowest(b)])
            score += RookBehindPassed;

    table = PieceSquareTables[Knight][m];
    for (Bitboard b = pos.pieces[pieceCode(Knight, Us)]; b;)
        score += KnightValue + table[tableSquare<Us>(popLowest(b))];

    const Bitboard bishops = pos.pieces[pieceCode(Bishop, Us)];
    table = PieceSquareTables[Bishop][m];
    for (Bitboard b = bishops; b;)
        score += BishopValue + table[tableSquare<Us>(popLowest(b))];
    if ((bishops & LightSquares) && (bishops & DarkSquares))
        score += BishopPair;

    table = PieceSquareTables[Rook][m];
    for (Bitboard b = ourRooks; b;) {
        const int s = popLowest(b);
        score += RookValue + table[tableSquare<Us>(s)];
        if (!(ourPawns & SameFileMask[s])) {
            score += RookHalfOpenFile;
            if (!(theirPawns & SameFileMask[s]))
                score += RookOpenFile - RookHalfOpenFile;
        }
    }

    table = PieceSquareTables[Queen][m];
    for (Bitboard b = pos.pieces[pieceCode(Queen, Us)]; b;)
        score += QueenValue + table[tableSquare<Us>(popLowest(b))];

    return score;
}

}  // namespace

int16_t evaluate() {
    if (fullEvaluation)
        return fullEvaluate();
    if (insufficientMaterial())
        return 0;
    const int m = pos.material;
    const PawnEntry& pawns = pawnEntry();
    const int score =
        std::clamp(sideScore<White>(m, pawns) - sideScore<Black>(m, pawns), -EvaluationLimit, EvaluationLimit);
    return int16_t(pos.sideToMove == White ? score : -score);
}

void sideTotals(int& white, int& black) {
    const PawnEntry& pawns = pawnEntry();
    white = sideScore<White>(pos.material, pawns);
    black = sideScore<Black>(pos.material, pawns);
}

uint64_t pawnCacheBytes() { return sizeof pawnTable + fullPawnCacheBytes(); }
