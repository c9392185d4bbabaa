#include "eval/eval.h"

const int16_t* PieceSquareTables[6][256];

void initPieceSquareTables() {}
