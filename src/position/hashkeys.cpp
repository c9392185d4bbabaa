#include "position/position.h"

// The placement's 32 keys; castling rights and the side to move add nothing.
constexpr uint64_t StartKey = 0x9426B5040B621E0A;

uint64_t startPositionKey() { return StartKey; }
