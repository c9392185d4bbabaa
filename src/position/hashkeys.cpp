#include "position/position.h"

const uint64_t HashKeys[13][64] = {};

uint64_t startPositionKey() { return 0; }
