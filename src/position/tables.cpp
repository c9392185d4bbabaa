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

void initTables() {}
