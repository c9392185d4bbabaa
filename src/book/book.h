// The opening book: lines of moves from the start position, written into the
// transposition table as book entries whenever a game starts from there.
#pragma once

#include "position/position.h"

inline constexpr char BookFileName[] = "Trovik.book";
constexpr int MaxBookLine = 64;

bool loadBook(const char* fileName);
bool storeBookLine(const Move* moves, int count);

// The index of the line that a load seeded with seed plays last, 0..count - 1.
int drawBookLine(int count, uint32_t seed);
