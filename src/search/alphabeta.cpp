#include "search/search.h"

PlyRecord plyStack[PlyStackSize];
PlyRecord* currentPly = plyStack;
uint32_t rootDepth;
uint32_t searchNodes;
uint32_t depthLimit = MaxDepth;
std::atomic<uint8_t> failLowFlag;
uint8_t mateFlag;

int16_t alphaBeta(int, int16_t, int16_t) { return 0; }
int16_t quiesce(int16_t, int16_t, int16_t) { return 0; }
void iterativeDeepening() {}
void principalVariation(char* text, int) { *text = 0; }
void clearKillers() {}
