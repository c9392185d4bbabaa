// Static evaluation and the phase-dependent piece-square tables, which the
// move generators also read for ordering.
#pragma once

#include "position/position.h"

// By piece type (king, pawn, knight, bishop, rook, queen) and material. The
// material counter is one byte; counts above 127 read the table of 127.
extern const int16_t* PieceSquareTables[6][256];

void initPieceSquareTables();

// The score of the position for the side to move, in centipawns.
int16_t evaluate();
