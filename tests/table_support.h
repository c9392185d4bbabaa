// Entries written straight into the transposition table, for tests that set
// up what a search is to find.
#pragma once

#include "search/search.h"

// Writes an entry for the key into the slot, as a store leaves it.
inline void placeEntry(HashSlot& slot, uint64_t key, int depth, Bound bound, uint16_t age, int16_t score, Move move) {
    slot = {};
    slot.move = move;
    slot.checkLow = uint32_t(key) >> 16;
    slot.checkHigh = uint32_t(key >> 32);
    slot.depth = uint32_t(depth);
    slot.bound = bound;
    slot.age = age & 0x1ff;
    slot.score = uint32_t(score + IllegalScore);
}
