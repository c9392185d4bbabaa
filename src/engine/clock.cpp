// The clock settings and the time each move may take.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/engine.h"

uint32_t movesPerControl = 40;
uint32_t incrementMs = 0;
uint32_t moveBudgetMs = 0;
uint32_t clockMs = 0;
bool clockKnown = false;
uint32_t moveTimeMs = 0;

// The front end reads the move and stops the clock in tens of milliseconds.
constexpr uint32_t LatencyMs = 50;

// Absurd readings are taken as the largest a 32-bit clock holds.
constexpr long LargestReading = INT32_MAX;

bool parseNumber(const char* text, long& value) {
    char* end;
    long number = std::strtol(text, &end, 10);
    if (end == text || *end != 0)
        return false;
    value = std::clamp(number, -LargestReading, LargestReading);
    return true;
}

// Seconds as "s" or "s.fff", in milliseconds.
static bool parseSeconds(const char* text, uint32_t& milliseconds) {
    char* end;
    double seconds = std::strtod(text, &end);
    if (end == text || *end != 0 || !(seconds >= 0 && seconds < 86400))
        return false;
    milliseconds = uint32_t(seconds * 1000 + 0.5);
    return true;
}

static uint32_t clampedMs(uint64_t milliseconds) { return uint32_t(std::min<uint64_t>(milliseconds, UINT32_MAX)); }

void setClock(long centiseconds) {
    clockKnown = true;
    if (centiseconds < 0) {
        // An overdrawn clock: move at once.
        clockMs = 0;
        moveBudgetMs = 0;
        return;
    }
    uint64_t t = uint64_t(std::min(centiseconds, LargestReading));
    clockMs = clampedMs(t * 10);
    if (t >= 200)
        t -= 100;
    moveBudgetMs = clampedMs(incrementMs + t / movesPerControl * 10);
}

void setLevel(const char* moves, const char* base, const char* increment) {
    (void)base;   // the budget comes from the clock alone
    long perControl;
    if (parseNumber(moves, perControl) && perControl >= 0)
        movesPerControl = perControl == 0 ? 40 : uint32_t(perControl);
    uint32_t milliseconds;
    if (parseSeconds(increment, milliseconds))
        incrementMs = milliseconds;
    moveTimeMs = 0;
}

bool setMoveTime(const char* seconds) {
    uint32_t milliseconds;
    if (!parseSeconds(seconds, milliseconds))
        return false;
    moveTimeMs = milliseconds;
    return true;
}

uint32_t spendableMs() {
    // The front end needs a little time to read the move and stop the clock;
    // keep a margin that grows with the clock but never eats more than half of it.
    uint32_t margin = std::min(clockMs / 2, 200 + clockMs / 20);
    return clockMs - margin;
}

uint32_t fixedMoveMs() {
    uint32_t limit = clockKnown ? std::min(moveTimeMs, clockMs) : moveTimeMs;
    return limit > LatencyMs ? limit - LatencyMs : 0;
}
