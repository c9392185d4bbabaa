#include "search/search.h"

HashSlot HashTable[2][HashBuckets][2];
uint16_t searchAge = 1;

void clearHashTable() {}
HashSlot* hashBucket() { return HashTable[pos.sideToMove][0]; }
HashSlot* probeHash() { return nullptr; }
void storeHash(StoreRule, int, int16_t, Bound, Move) {}
void storeBookEntry(Move) {}
