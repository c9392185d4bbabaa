#include "search/search.h"

bool isDraw(uint8_t) { return false; }
bool wouldRepeat(Move, uint8_t) { return false; }
