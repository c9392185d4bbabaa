#include "position/position.h"

bool setupPosition(const char*, bool) { return false; }
