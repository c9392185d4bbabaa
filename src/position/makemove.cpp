#include "position/position.h"

void saveUndoBlock() {}
void makeMove(Move) {}
void unmakeMove(Move) {}
void settleCastling(int) {}
