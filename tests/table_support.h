// Entries written straight into the transposition table, and read back, for
// tests that set up what a search is to find.
#pragma once

#include <cstring>

#include "search/search.h"

inline HashEntry makeEntry(int depth, Bound bound, uint16_t age, int16_t score, Move move) {
    HashEntry entry{};
    entry.move = move;
    entry.depth = uint64_t(depth);
    entry.bound = bound;
    entry.age = age & 0x1ff;
    entry.score = uint64_t(score + IllegalScore);
    return entry;
}

// Writes an entry for the key into the slot, as a store leaves it.
inline void placeEntry(HashSlot& slot, uint64_t key, int depth, Bound bound, uint16_t age, int16_t score, Move move) {
    writeSlot(slot, key, makeEntry(depth, bound, age, score, move));
}

// The probe's entry for the position on the board, or null: a copy that
// lasts until the next call.
inline const HashEntry* probed() {
    static HashEntry entry;
    return probeHash(entry) ? &entry : nullptr;
}

// The slot of the board's bucket that holds its position, -1 for neither.
inline int probedSlot() {
    const HashSlot* bucket = writableBucket();
    for (int i = 0; i < 2; ++i)
        if (holdsPosition(bucket[i], pos.hashKey))
            return i;
    return -1;
}

// A slot's two words, to compare a slot with what it held before.
struct SlotWords {
    uint64_t check, data;
    bool operator==(const SlotWords&) const = default;
};
inline SlotWords wordsOf(const HashSlot& slot) {
    return {slot.check.load(std::memory_order_relaxed), slot.data.load(std::memory_order_relaxed)};
}
inline void restoreWords(HashSlot& slot, SlotWords words) {
    slot.check.store(words.check, std::memory_order_relaxed);
    slot.data.store(words.data, std::memory_order_relaxed);
}

// Changes a field of the entry that the slot holds for the key, the key kept.
template <typename Change> void changeEntry(HashSlot& slot, uint64_t key, Change change) {
    HashEntry entry = slotEntry(slot);
    change(entry);
    writeSlot(slot, key, entry);
}
