// The opening book: lines of moves from the start position, written into the
// transposition table as book entries whenever a game starts from there.
//
// The book file, as `trovik-tools makebook` writes it and loadBook reads it:
//   header   the number of lines in decimal, after optional white space; the
//            rest of its text line is skipped
//   records  as many as the header counts, one for each line: a length byte,
//            0..MaxBookLine, then that many moves, each the engine's 16-bit
//            Move, low byte first, played from the start position
// Anything else is a damaged file: no count, a count of 0, a longer length
// byte, a record cut short, more or fewer records than the count.
#pragma once

#include "position/position.h"

inline constexpr char BookFileName[] = "Trovik.book";
constexpr int MaxBookLine = 64;

// From the start position, stores every line of the file, the one that the
// seed draws last (the engine seeds with the clock). Elsewhere true, and
// nothing is read. False when the file cannot be read or is damaged, a line
// is not legal, or the drawn line is empty.
bool loadBook(const char* fileName, uint32_t seed);
bool storeBookLine(const Move* moves, int count);

// The index of the line that a load seeded with seed plays last, 0..count - 1.
int drawBookLine(int count, uint32_t seed);
