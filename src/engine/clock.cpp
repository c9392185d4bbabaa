#include <algorithm>

#include "engine/engine.h"

uint32_t movesPerControl = 40;
uint32_t incrementMs = 0;
uint32_t moveBudgetMs = 0;
uint32_t clockMs = 0;

uint32_t spendableMs() {
    // The front end needs a little time to read the move and stop the clock;
    // keep a margin that grows with the clock but never eats more than half of it.
    uint32_t margin = std::min(clockMs / 2, 200 + clockMs / 20);
    return clockMs - margin;
}
