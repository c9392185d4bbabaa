#include "position/position.h"

// splitmix64 from the seed 0x54524F56494B2026, row by row, square by square.
// Its state after n steps is the seed plus n times its increment, so the key
// at 64 * row + square is worked out on its own, at compile time.
static constexpr uint64_t splitmix64(int index) {
    uint64_t z = 0x54524F56494B2026 + uint64_t(index + 1) * 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// The table stays the plain array the other files index, and an array takes
// its values from a brace list only: the macros spell out its 832 entries.
#define KEYS_4(i) splitmix64(i), splitmix64((i) + 1), splitmix64((i) + 2), splitmix64((i) + 3)
#define KEYS_16(i) KEYS_4(i), KEYS_4((i) + 4), KEYS_4((i) + 8), KEYS_4((i) + 12)
#define KEY_ROW(row) \
    { KEYS_16(64 * (row)), KEYS_16(64 * (row) + 16), KEYS_16(64 * (row) + 32), KEYS_16(64 * (row) + 48) }
constexpr uint64_t HashKeys[13][64] = {
    KEY_ROW(0), KEY_ROW(1), KEY_ROW(2), KEY_ROW(3),  KEY_ROW(4),  KEY_ROW(5),  KEY_ROW(6),
    KEY_ROW(7), KEY_ROW(8), KEY_ROW(9), KEY_ROW(10), KEY_ROW(11), KEY_ROW(12),
};
#undef KEY_ROW
#undef KEYS_16
#undef KEYS_4

// The placement's 32 keys; castling rights and the side to move add nothing.
constexpr uint64_t StartKey = 0x9426B5040B621E0A;

uint64_t startPositionKey() { return StartKey; }
