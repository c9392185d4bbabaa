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
