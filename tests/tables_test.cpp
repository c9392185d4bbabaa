/*
 * Checks the engine's precomputed board tables and hash keys against values worked out a second,
 * slower way, by walking the board or comparing row and file distances, and against some
 * written-out results. Squares run from a8 = 0 to h1 = 63, and square s sits at bit 63 - s of a
 * plain bitboard. The slider test fills the rotated occupancy views of the global pos from one
 * random bitboard, reads the attacks back through the engine's lookups and compares them with
 * slide(). The other tests write nothing to pos themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "position/position.h"

namespace {

// Computes the bits from the square numbers instead of reading SquareMask, so that table can
// itself be checked against the result: A8 = 0 gives bit 63, E1 = 60 gives bit 3.
Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list)
        b |= Bitboard(1) << (63 - s);
    return b;
}

// Row and file are tested apart because a step off the h-file would otherwise land on the a-file
// of the next row: 8 * row + 8 is still a valid square number.
bool onBoard(int row, int file) { return row >= 0 && row < 8 && file >= 0 && file < 8; }

// Slides from s in each (dRow, dFile) direction until the edge or the first
// occupied square, which is included.
Bitboard slide(int s, Bitboard occupied, std::initializer_list<std::pair<int, int>> directions) {
    Bitboard attacks = 0;
    for (auto [dRow, dFile] : directions) {
        // Starts one step away, so s itself is not in the result and a piece standing on s blocks
        // nothing.
        int row = rowOf(s) + dRow, file = fileOf(s) + dFile;
        while (onBoard(row, file)) {
            Bitboard bit = Bitboard(1) << (63 - (8 * row + file));
            attacks |= bit;
            if (occupied & bit)
                break;
            row += dRow;
            file += dFile;
        }
    }
    return attacks;
}

Bitboard rankRef(int s, Bitboard occ) { return slide(s, occ, {{0, -1}, {0, 1}}); }
Bitboard fileRef(int s, Bitboard occ) { return slide(s, occ, {{-1, 0}, {1, 0}}); }
Bitboard a1h8Ref(int s, Bitboard occ) { return slide(s, occ, {{-1, 1}, {1, -1}}); }
Bitboard a8h1Ref(int s, Bitboard occ) { return slide(s, occ, {{-1, -1}, {1, 1}}); }

// Puts the occupancy into every view of the global position through the
// engine's own rotated masks, as setup and makeMove do: the attacks read back
// are then right only if masks, shifts, lengths and attack tables agree.
void placeOccupancy(Bitboard occupied) {
    pos.occupied = occupied;
    // Cleared first because the loop only adds bits; anything left from the last board would act
    // as an extra blocker.
    pos.occupiedFiles = pos.occupiedA1H8 = pos.occupiedA8H1 = 0;
    for (int s = 0; s < 64; ++s) {
        if (!(occupied & SquareMask[s]))
            continue;
        pos.occupiedFiles |= FileRotMask[s];
        pos.occupiedA1H8 |= A1H8RotMask[s];
        pos.occupiedA8H1 |= A8H1RotMask[s];
    }
}

}  // namespace

// The diagonals lie end to end from the top bit, a8 first in one layout and h8
// in the other; the file view gives each file a byte, rank 8 highest.
TEST(Tables, RotatedLayoutsPlaceTheListedSquares) {
    // Pairs of square and position counted from the top bit. In the first layout the diagonals
    // have lengths 1, 2, 3 and so on, so a1-h8 starts after 1 + 2 + ... + 7 = 28 positions and
    // ends with h8 at 35.
    const int a1h8[][2] = {{A8, 0}, {A7, 1}, {B8, 2}, {A1, 28}, {H8, 35}, {H1, 63}};
    const int a8h1[][2] = {{H8, 0}, {G8, 1}, {H7, 2}, {A8, 28}, {H1, 35}, {A1, 63}};
    for (auto [s, p] : a1h8)
        EXPECT_EQ(A1H8RotMask[s], Bitboard(1) << (63 - p)) << s;
    for (auto [s, p] : a8h1)
        EXPECT_EQ(A8H1RotMask[s], Bitboard(1) << (63 - p)) << s;
    EXPECT_EQ(FileRotMask[A8], Bitboard(1) << 7);
    EXPECT_EQ(FileRotMask[A1], Bitboard(1) << 0);
    EXPECT_EQ(FileRotMask[H8], Bitboard(1) << 63);
    EXPECT_EQ(FileRotMask[H1], Bitboard(1) << 56);
    EXPECT_EQ(FileRotMask[E4], Bitboard(1) << 35);
}

TEST(Tables, DiagonalShiftsAndLengths) {
    // The shift brings a square's diagonal down to bit 0. b8 lies on a7-b8, at positions 1 and 2
    // from the top, which are bits 62 and 61, so its shift is 61. Ranks 8 and 1 are enough to
    // reach the 15 diagonals of each direction; the longest meets both ranks, hence 28 in both
    // lists.
    const int a1h8Row8[8] = {63, 61, 58, 54, 49, 43, 36, 28};
    const int a1h8Row1[8] = {28, 21, 15, 10, 6, 3, 1, 0};
    const int a8h1Row8[8] = {28, 36, 43, 49, 54, 58, 61, 63};
    const int a8h1Row1[8] = {0, 1, 3, 6, 10, 15, 21, 28};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(A1H8Shift[f], a1h8Row8[f]) << f;
        EXPECT_EQ(A1H8Shift[56 + f], a1h8Row1[f]) << f;
        EXPECT_EQ(A8H1Shift[f], a8h1Row8[f]) << f;
        EXPECT_EQ(A8H1Shift[56 + f], a8h1Row1[f]) << f;
    }
    // Diagonal lengths: a8 and h1 stand alone on theirs, a1-h8 and h8-a1 are whole.
    const int lengths[][3] = {{A8, 1, 8}, {H1, 1, 8}, {A1, 8, 1}, {H8, 8, 1}, {E4, 7, 8}, {B7, 3, 8}, {C1, 6, 3}};
    for (auto [s, a1h8, a8h1] : lengths) {
        EXPECT_EQ(A1H8LengthMask[s], (1 << a1h8) - 1) << s;
        EXPECT_EQ(A8H1LengthMask[s], (1 << a8h1) - 1) << s;
    }
    EXPECT_EQ(A1H8Shift[A8], 63);
    EXPECT_EQ(A1H8LengthMask[A8], 1);
    EXPECT_EQ(A1H8Attacks[A8][0], 0u);
    EXPECT_EQ(A1H8Attacks[A8][1], 0u);
}

// Every slider lookup, through the rotated views, against a board walk.
TEST(Tables, LineAttacksMatchRayWalkOnRandomBoards) {
    Position saved = pos;
    std::mt19937_64 random(20261215);
    for (int board = 0; board < 3000; ++board) {
        // About 32 squares are set at first, and each AND with another random word halves that,
        // giving averages of 32, 16 and 8 in turn.
        Bitboard occupied = random();
        // Dense, medium and sparse boards.
        for (int thinning = 0; thinning < board % 3; ++thinning)
            occupied &= random();
        placeOccupancy(occupied);
        // s may be empty or occupied here. The reference ignores its own square, so the tables
        // must give the same attacks with and without a piece there.
        for (int s = 0; s < 64; ++s) {
            ASSERT_EQ(rankAttacks(s), rankRef(s, occupied)) << s << ' ' << std::hex << occupied;
            ASSERT_EQ(fileAttacks(s), fileRef(s, occupied)) << s << ' ' << std::hex << occupied;
            ASSERT_EQ(a1h8Attacks(s), a1h8Ref(s, occupied)) << s << ' ' << std::hex << occupied;
            ASSERT_EQ(a8h1Attacks(s), a8h1Ref(s, occupied)) << s << ' ' << std::hex << occupied;
        }
    }
    pos = saved;

    for (int s = 0; s < 64; ++s) {
        Bitboard rook = rankRef(s, 0) | fileRef(s, 0);
        Bitboard bishop = a1h8Ref(s, 0) | a8h1Ref(s, 0);
        EXPECT_EQ(RookLines[s], rook) << s;
        EXPECT_EQ(BishopLines[s], bishop) << s;
        EXPECT_EQ(QueenLines[s], rook | bishop) << s;
    }
}

TEST(Tables, ListedLineAttacks) {
    // The index is the rank's occupancy byte with the a-file at bit 7, so e1 is 0x08. Adding 0x40
    // for b1 and 0x02 for g1 hides a1 and h1 behind them.
    EXPECT_EQ(RankAttacks[E1][0x08], squares({A1, B1, C1, D1, F1, G1, H1}));
    EXPECT_EQ(RankAttacks[E1][0x08 | 0x40 | 0x02], squares({B1, C1, D1, F1, G1}));
    // The file index of a1: a8 is bit 7, a1 bit 0.
    EXPECT_EQ(FileAttacks[A1][0x81], squares({A2, A3, A4, A5, A6, A7, A8}));
}

TEST(Tables, StepAttacks) {
    for (int s = 0; s < 64; ++s) {
        Bitboard king = 0, knight = 0;
        for (int t = 0; t < 64; ++t) {
            int dRow = std::abs(rowOf(t) - rowOf(s)), dFile = std::abs(fileOf(t) - fileOf(s));
            if (std::max(dRow, dFile) == 1)
                king |= SquareMask[t];
            // The product is 2 only for distances of 1 and 2, in either order.
            if (dRow * dFile == 2)
                knight |= SquareMask[t];
        }
        EXPECT_EQ(KingAttacks[s], king) << s;
        EXPECT_EQ(KnightAttacks[s], knight) << s;
    }
    EXPECT_EQ(KingAttacks[A8], squares({A7, B7, B8}));
}

TEST(Tables, SquareMasksAndPseudoSquares) {
    EXPECT_EQ(SquareMask[A8], 0x8000000000000000u);
    EXPECT_EQ(SquareMask[H1], 1u);
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(SquareMask[s], squares({s}));

    // Each mask joins three squares in one entry, while the king attacks checked below are those
    // of the end square, c1, g1, c8 or g8, and not of e1 or e8.
    const int pseudo[4][4] = {
        {PseudoWhiteLong, C1, D1, E1},
        {PseudoWhiteShort, E1, F1, G1},
        {PseudoBlackLong, C8, D8, E8},
        {PseudoBlackShort, E8, F8, G8},
    };
    for (auto [p, a, b, c] : pseudo)
        EXPECT_EQ(SquareMask[p], squares({a, b, c})) << p;
    EXPECT_EQ(SquareMask[PseudoWhiteShort], 0x000000000000000Eu);
    EXPECT_EQ(KingAttacks[PseudoWhiteLong], KingAttacks[C1]);
    EXPECT_EQ(KingAttacks[PseudoWhiteShort], KingAttacks[G1]);
    EXPECT_EQ(KingAttacks[PseudoBlackLong], KingAttacks[C8]);
    EXPECT_EQ(KingAttacks[PseudoBlackShort], KingAttacks[G8]);
}

TEST(Tables, PawnStructureMasks) {
    for (int s = 0; s < 64; ++s) {
        Bitboard sameFile = 0, neighbours = 0, whitePassed = 0, blackPassed = 0, above = 0, below = 0;
        for (int t = 0; t < 64; ++t) {
            int dFile = std::abs(fileOf(t) - fileOf(s));
            // Row 0 is rank 8, so a smaller row is ahead for White and a larger one ahead for
            // Black. The square's own row belongs to neither.
            bool ahead = rowOf(t)<rowOf(s), behind = rowOf(t)> rowOf(s);
            Bitboard bit = SquareMask[t];
            if (dFile == 0 && t != s)
                sameFile |= bit;
            if (dFile == 1)
                neighbours |= bit;
            if (dFile <= 1 && ahead)
                whitePassed |= bit;
            if (dFile <= 1 && behind)
                blackPassed |= bit;
            if (dFile == 0 && ahead)
                above |= bit;
            if (dFile == 0 && behind)
                below |= bit;
        }
        EXPECT_EQ(SameFileMask[s], sameFile) << s;
        EXPECT_EQ(NeighbourFilesMask[s], neighbours) << s;
        EXPECT_EQ(WhitePassedMask[s], whitePassed) << s;
        EXPECT_EQ(BlackPassedMask[s], blackPassed) << s;
        EXPECT_EQ(FileAboveMask[s], above) << s;
        EXPECT_EQ(FileBelowMask[s], below) << s;
    }
    EXPECT_EQ(WhitePassedMask[E2], squares({D3, D4, D5, D6, D7, D8, E3, E4, E5, E6, E7, E8, F3, F4, F5, F6, F7, F8}));
    EXPECT_EQ(BlackPassedMask[A7], squares({A6, A5, A4, A3, A2, A1, B6, B5, B4, B3, B2, B1}));
}

// Keys from the days the table was a written-out list: a change to the
// generator would change every key, and with them the search.
TEST(HashKeys, GeneratorGivesTheKnownKeys) {
    const struct {
        int row, square;
        uint64_t key;
    } known[] = {
        {0, 0, 0x9CDCC5DD9066F719},  {0, 1, 0x9C8645F3862332D0},   {0, 63, 0xD82A9EC2B7F44145},
        {1, 0, 0x7BB08A4EF9EC8075},  {3, 8, 0xB71A7E618C7B3C26},   {6, 63, 0xC342A55C4EF9819A},
        {10, 0, 0x99D2F55A7355ABCF}, {12, 63, 0x3389EB5D7C00B35B},
    };
    for (const auto& k : known)
        EXPECT_EQ(HashKeys[k.row][k.square], k.key) << k.row << ' ' << k.square;
    EXPECT_EQ(startPositionKey(), 0x9426B5040B621E0Au);
}

TEST(HashKeys, StartKeyIsTheXorOfItsPieceKeys) {
    const char placement[] = "rnbqkbnrpppppppp................................PPPPPPPPRNBQKBNR";
    // The string is indexed by square, so it starts with a8 and Black's back rank. A letter's
    // place in PieceLetters is the row of its keys, so each letter used here must occur there.
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (placement[s] != '.')
            key ^= HashKeys[std::string_view(PieceLetters).find(placement[s])][s];
    EXPECT_EQ(startPositionKey(), key);
}

// Every key that is ever read must be distinct, or two changes could cancel.
TEST(HashKeys, UsedKeysAreDistinctAndNonZero) {
    std::set<uint64_t> seen;
    int used = 0;
    for (int row = 0; row < 13; ++row) {
        for (int s = 0; s < 64; ++s) {
            // Rows 1 to 12 count on every square, 12 * 64 = 768 keys; row 0 counts only on ranks 6
            // and 3 and on four single squares, 20 more.
            bool read =
                row > 0 || (s >= 16 && s < 24) || (s >= 40 && s < 48) || s == C8 || s == G8 || s == C1 || s == G1;
            if (!read)
                continue;
            ++used;
            EXPECT_NE(HashKeys[row][s], 0u) << row << ' ' << s;
            seen.insert(HashKeys[row][s]);
        }
    }
    // The set drops duplicates, so two equal keys would leave its size short of the 788 counted.
    EXPECT_EQ(int(seen.size()), used);
}
