// The clock settings and the time each move may take.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/engine.h"

uint32_t movesPerControl = DefaultMovesPerControl;
uint32_t incrementMs = 0;
uint32_t moveBudgetMs = 0;
uint32_t clockMs = 0;
bool clockKnown = false;
bool timeControlKnown = false;
bool suddenDeath = false;
uint32_t moveTimeMs = 0;

// The engine's own clock: the time a control gives, and what is left of it.
static uint32_t controlBaseMs = DefaultControlBaseMs;
static long long ownClockMs = DefaultControlBaseMs;
static uint32_t ownClockMoves = 0;

// The front end reads the move and stops the clock in tens of milliseconds.
constexpr uint32_t FrontEndLatencyMs = 50;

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

// A level's base, minutes as "m" or "m:ss", in milliseconds.
static bool parseBase(const char* text, uint32_t& milliseconds) {
    constexpr double LongestBaseMinutes = 24 * 60;
    char* end;
    double minutes = std::strtod(text, &end);
    if (end == text || !(minutes >= 0 && minutes < LongestBaseMinutes))
        return false;
    long seconds = 0;
    if (*end == ':') {
        const char* field = end + 1;
        seconds = std::strtol(field, &end, 10);
        if (end == field || seconds < 0 || seconds >= 60)
            return false;
    }
    if (*end != 0)
        return false;
    milliseconds = uint32_t(minutes * 60000 + 0.5) + uint32_t(seconds) * 1000;
    return true;
}

static uint32_t clampedMs(uint64_t milliseconds) { return uint32_t(std::min<uint64_t>(milliseconds, UINT32_MAX)); }

// The last reading in centiseconds; negative when overdrawn.
static long clockCentiseconds = 0;

// The increment and the clock, less its margin, shared among the moves.
static uint32_t budgetOver(uint32_t moves) {
    // A clock of two seconds or more keeps one back; a shorter one is all shared.
    constexpr uint64_t ReserveFromCentiseconds = 200;
    constexpr uint64_t ReserveCentiseconds = 100;
    if (clockCentiseconds < 0)
        return 0;  // an overdrawn clock: move at once
    uint64_t t = uint64_t(clockCentiseconds);
    if (t >= ReserveFromCentiseconds)
        t -= ReserveCentiseconds;
    return clampedMs(incrementMs + t / moves * 10);
}

// A clock reading and the budget it gives.
static void readClock(long centiseconds) {
    clockCentiseconds = std::min(centiseconds, LargestReading);
    clockMs = clockCentiseconds < 0 ? 0 : clampedMs(uint64_t(clockCentiseconds) * 10);
    moveBudgetMs = budgetOver(movesPerControl);
}

void setClock(long centiseconds) {
    clockKnown = timeControlKnown = true;
    readClock(centiseconds);
}

void resetClock() {
    movesPerControl = DefaultMovesPerControl;
    incrementMs = moveBudgetMs = clockMs = moveTimeMs = 0;
    clockKnown = timeControlKnown = suddenDeath = false;
    clockCentiseconds = 0;
    controlBaseMs = DefaultControlBaseMs;
    restartOwnClock();
}

void restartOwnClock() {
    ownClockMs = controlBaseMs;
    ownClockMoves = 0;
}

void readOwnClock() {
    constexpr long long LargestReadingMs = LargestReading * 10LL;
    readClock(long(std::clamp(ownClockMs, -LargestReadingMs, LargestReadingMs) / 10));
}

void chargeOwnClock(uint32_t spentMs) {
    ownClockMs += incrementMs;
    ownClockMs -= spentMs;
    if (!suddenDeath && ++ownClockMoves % movesPerControl == 0)
        ownClockMs += controlBaseMs;
}

void budgetForTheWholeClock(uint32_t moveNumber) {
    if (suddenDeath)
        return;
    uint32_t movesLeft = movesPerControl - (moveNumber - 1) % movesPerControl;
    moveBudgetMs = budgetOver(movesLeft);
}

void setLevel(const char* moves, const char* base, const char* increment) {
    long perControl;
    if (parseNumber(moves, perControl) && perControl >= 0) {
        movesPerControl = perControl == 0 ? DefaultMovesPerControl : uint32_t(perControl);
        suddenDeath = perControl == 0;
    }
    uint32_t milliseconds;
    if (parseSeconds(increment, milliseconds))
        incrementMs = milliseconds;
    if (parseBase(base, milliseconds))
        controlBaseMs = milliseconds;
    moveTimeMs = 0;
    timeControlKnown = true;
    restartOwnClock();
}

bool setMoveTime(const char* seconds) {
    uint32_t milliseconds;
    if (!parseSeconds(seconds, milliseconds))
        return false;
    moveTimeMs = milliseconds;
    timeControlKnown = true;
    return true;
}

uint32_t spendableMs() {
    // The front end needs a little time to read the move and stop the clock;
    // keep a margin that grows with the clock (a twentieth of it on top of a
    // fixed part) but never eats more than half of it.
    constexpr uint32_t SpendMarginMs = 200;
    constexpr uint32_t SpendMarginClockDivisor = 20;
    uint32_t margin = std::min(clockMs / 2, SpendMarginMs + clockMs / SpendMarginClockDivisor);
    return clockMs - margin;
}

uint32_t fixedMoveMs() {
    uint32_t limit = clockKnown ? std::min(moveTimeMs, clockMs) : moveTimeMs;
    return limit > FrontEndLatencyMs ? limit - FrontEndLatencyMs : 0;
}
