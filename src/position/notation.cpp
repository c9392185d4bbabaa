#include "position/position.h"

char* moveToText(char* buffer, Move) {
    *buffer = 0;
    return buffer;
}
Move textToMove(const char*) { return 0; }
void writeFen(char* buffer) { *buffer = 0; }
