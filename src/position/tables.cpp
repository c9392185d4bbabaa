#include "position/position.h"

Bitboard SquareMask[68];
Bitboard KingAttacks[68];
Bitboard KnightAttacks[64];
Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard A1H8Attacks[64][256];
Bitboard A8H1Attacks[64][256];
uint8_t A1H8Shift[64];
uint8_t A8H1Shift[64];
uint8_t A1H8LengthMask[64];
uint8_t A8H1LengthMask[64];
Bitboard FileRotMask[64];
Bitboard A1H8RotMask[64];
Bitboard A8H1RotMask[64];
Bitboard EpFileRotMask[48];
Bitboard EpA1H8RotMask[48];
Bitboard EpA8H1RotMask[48];
Bitboard QueenLines[64];
Bitboard RookLines[64];
Bitboard BishopLines[64];
Bitboard SameFileMask[64];
Bitboard NeighbourFilesMask[64];
Bitboard WhitePassedMask[64];
Bitboard BlackPassedMask[64];
Bitboard FileAboveMask[64];
Bitboard FileBelowMask[64];

static Bitboard fileMask(int file) { return AFile >> file; }

// Rows 0 .. row - 1, the ranks in front of row for a white pawn.
static Bitboard rowsAbove(int row) { return row == 0 ? 0 : ~Bitboard(0) << (64 - 8 * row); }

// Rows row + 1 .. 7.
static Bitboard rowsBelow(int row) { return (Bitboard(1) << (8 * (7 - row))) - 1; }

// The squares reached by stepping (dRow, dFile) once from each square.
static void fillSteps(Bitboard* table, const int (*steps)[2], int count) {
    for (int s = 0; s < 64; ++s) {
        Bitboard targets = 0;
        for (int i = 0; i < count; ++i) {
            int row = rowOf(s) + steps[i][0];
            int file = fileOf(s) + steps[i][1];
            if (row >= 0 && row < 8 && file >= 0 && file < 8)
                targets |= SquareMask[8 * row + file];
        }
        table[s] = targets;
    }
}

// The squares of one line in the line's own order; the occupancy index holds
// square i at bit length - 1 - i. Walks outward from square i both ways and
// stops after the first occupied square.
static Bitboard walkLine(const Square* line, int length, int i, int occupancy) {
    Bitboard attacks = 0;
    for (int j = i - 1; j >= 0; --j) {
        attacks |= SquareMask[line[j]];
        if (occupancy >> (length - 1 - j) & 1)
            break;
    }
    for (int j = i + 1; j < length; ++j) {
        attacks |= SquareMask[line[j]];
        if (occupancy >> (length - 1 - j) & 1)
            break;
    }
    return attacks;
}

static void fillLine(Bitboard (*table)[256], const Square* line, int length) {
    for (int i = 0; i < length; ++i)
        for (int occupancy = 0; occupancy < 256; ++occupancy)
            table[line[i]][occupancy] = walkLine(line, length, i, occupancy);
}

// Lays the diagonals end to end from position 0 and fills the tables that
// depend on the layout: each square's rotated bit, the shift that brings its
// diagonal down to the low bits, the length mask and the attack table.
// diagonal(k, i) gives square i of the k-th diagonal, or -1 past its end.
template <typename DiagonalSquare>
static void fillDiagonals(DiagonalSquare diagonal, Bitboard* rotMask, uint8_t* shift, uint8_t* lengthMask,
                          Bitboard (*attacks)[256]) {
    int position = 0;
    for (int k = 0; k < 15; ++k) {
        Square line[8];
        int length = 0;
        for (int i = 0; i < 8; ++i) {
            int s = diagonal(k, i);
            if (s >= 0)
                line[length++] = Square(s);
        }
        for (int i = 0; i < length; ++i) {
            Square s = line[i];
            rotMask[s] = Bitboard(1) << (63 - position - i);
            shift[s] = uint8_t(64 - position - length);
            lengthMask[s] = uint8_t((1 << length) - 1);
        }
        fillLine(attacks, line, length);
        position += length;
    }
}

void initTables() {
    for (int s = 0; s < 64; ++s)
        SquareMask[s] = Bitboard(1) << (63 - s);
    SquareMask[PseudoWhiteLong] = SquareMask[C1] | SquareMask[D1] | SquareMask[E1];
    SquareMask[PseudoWhiteShort] = SquareMask[E1] | SquareMask[F1] | SquareMask[G1];
    SquareMask[PseudoBlackLong] = SquareMask[C8] | SquareMask[D8] | SquareMask[E8];
    SquareMask[PseudoBlackShort] = SquareMask[E8] | SquareMask[F8] | SquareMask[G8];

    static const int KingSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    static const int KnightSteps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    fillSteps(KingAttacks, KingSteps, 8);
    // A castled king on its pseudo-square attacks from where it really stands.
    KingAttacks[PseudoWhiteLong] = KingAttacks[C1];
    KingAttacks[PseudoWhiteShort] = KingAttacks[G1];
    KingAttacks[PseudoBlackLong] = KingAttacks[C8];
    KingAttacks[PseudoBlackShort] = KingAttacks[G8];
    fillSteps(KnightAttacks, KnightSteps, 8);

    for (int r = 0; r < 8; ++r) {
        Square rank[8], file[8];
        for (int i = 0; i < 8; ++i) {
            rank[i] = Square(8 * r + i);
            file[i] = Square(8 * i + r);
        }
        fillLine(RankAttacks, rank, 8);
        fillLine(FileAttacks, file, 8);
    }

    // a1-h8 diagonals: row + file = k, in increasing file.
    fillDiagonals(
        [](int k, int file) {
            int row = k - file;
            return row >= 0 && row < 8 ? 8 * row + file : -1;
        },
        A1H8RotMask, A1H8Shift, A1H8LengthMask, A1H8Attacks);
    // a8-h1 diagonals: file - row = 7 - k, in increasing row.
    fillDiagonals(
        [](int k, int row) {
            int file = row + 7 - k;
            return file >= 0 && file < 8 ? 8 * row + file : -1;
        },
        A8H1RotMask, A8H1Shift, A8H1LengthMask, A8H1Attacks);

    for (int s = 0; s < 64; ++s) {
        int r = rowOf(s), f = fileOf(s);
        FileRotMask[s] = Bitboard(1) << (8 * f + 7 - r);

        Bitboard neighbours = (f > 0 ? fileMask(f - 1) : 0) | (f < 7 ? fileMask(f + 1) : 0);
        SameFileMask[s] = fileMask(f) & ~SquareMask[s];
        NeighbourFilesMask[s] = neighbours;
        WhitePassedMask[s] = (fileMask(f) | neighbours) & rowsAbove(r);
        BlackPassedMask[s] = (fileMask(f) | neighbours) & rowsBelow(r);
        FileAboveMask[s] = fileMask(f) & rowsAbove(r);
        FileBelowMask[s] = fileMask(f) & rowsBelow(r);

        // On an empty board the occupancy index is 0 on every line.
        RookLines[s] = RankAttacks[s][0] | FileAttacks[s][0];
        BishopLines[s] = A1H8Attacks[s][0] | A8H1Attacks[s][0];
        QueenLines[s] = RookLines[s] | BishopLines[s];
    }

    // An en-passant capture empties the target's and the captured pawn's
    // squares at once in the rotated views.
    for (int t = 0; t < 48; ++t) {
        int captured = t >= 16 && t < 24 ? t + 8 : t >= 40 ? t - 8 : -1;
        if (captured < 0)
            continue;
        EpFileRotMask[t] = FileRotMask[t] | FileRotMask[captured];
        EpA1H8RotMask[t] = A1H8RotMask[t] | A1H8RotMask[captured];
        EpA8H1RotMask[t] = A8H1RotMask[t] | A8H1RotMask[captured];
    }
}
