// The time manager: either protocol's clock in one record, and the time
// each move gets from it, its budget and its hard limit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "engine/engine.h"
#include "search/search.h"

TimeControl timeControl;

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
    return clampedMs(timeControl.incrementMs + t / moves * 10);
}

// A clock reading and the budget it gives.
static void readClock(long centiseconds) {
    clockCentiseconds = std::min(centiseconds, LargestReading);
    timeControl.clockMs = clockCentiseconds < 0 ? 0 : clampedMs(uint64_t(clockCentiseconds) * 10);
    timeControl.moveBudgetMs = budgetOver(timeControl.movesPerControl);
}

void setClock(long centiseconds) {
    timeControl.clockKnown = timeControl.timeControlKnown = true;
    readClock(centiseconds);
}

void resetClock() {
    timeControl = {};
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
    ownClockMs += timeControl.incrementMs;
    ownClockMs -= spentMs;
    if (!timeControl.suddenDeath && ++ownClockMoves % timeControl.movesPerControl == 0)
        ownClockMs += controlBaseMs;
}

void budgetForTheWholeClock(uint32_t moveNumber) {
    if (timeControl.suddenDeath)
        return;
    uint32_t movesLeft = timeControl.movesPerControl - (moveNumber - 1) % timeControl.movesPerControl;
    timeControl.moveBudgetMs = budgetOver(movesLeft);
}

void setLevel(const char* moves, const char* base, const char* increment) {
    long perControl;
    if (parseNumber(moves, perControl) && perControl >= 0) {
        timeControl.movesPerControl = perControl == 0 ? DefaultMovesPerControl : uint32_t(perControl);
        timeControl.suddenDeath = perControl == 0;
    }
    uint32_t milliseconds;
    if (parseSeconds(increment, milliseconds))
        timeControl.incrementMs = milliseconds;
    if (parseBase(base, milliseconds))
        controlBaseMs = milliseconds;
    timeControl.moveTimeMs = 0;
    timeControl.timeControlKnown = true;
    restartOwnClock();
}

bool setMoveTime(const char* seconds) {
    uint32_t milliseconds;
    if (!parseSeconds(seconds, milliseconds))
        return false;
    timeControl.moveTimeMs = milliseconds;
    timeControl.timeControlKnown = true;
    return true;
}

uint32_t spendableMs() {
    // The front end needs a little time to read the move and stop the clock;
    // keep a margin that grows with the clock (a twentieth of it on top of a
    // fixed part) but never eats more than half of it.
    constexpr uint32_t SpendMarginMs = 200;
    constexpr uint32_t SpendMarginClockDivisor = 20;
    uint32_t margin = std::min(timeControl.clockMs / 2, SpendMarginMs + timeControl.clockMs / SpendMarginClockDivisor);
    return timeControl.clockMs - margin;
}

uint32_t fixedMoveMs() {
    uint32_t limit =
        timeControl.clockKnown ? std::min(timeControl.moveTimeMs, timeControl.clockMs) : timeControl.moveTimeMs;
    return limit > FrontEndLatencyMs ? limit - FrontEndLatencyMs : 0;
}

void readGoClock(const GoClock& go) {
    timeControl.givenByGo = true;
    timeControl.goHasTime = go.clockMs != GoClock::NotGiven || go.moveTimeMs != GoClock::NotGiven;
    timeControl.goInfinite = go.infinite;
    // The engine's own clock rule on the side to move's clock. A clock at or
    // below zero, or no time for the move, leaves nothing to spend: the
    // engine answers at once.
    timeControl.movesPerControl = go.movesToGo > 0 ? uint32_t(go.movesToGo) : DefaultMovesPerControl;
    timeControl.incrementMs = uint32_t(std::max(go.incrementMs, 0L));
    timeControl.moveTimeMs = 0;
    timeControl.clockKnown = false;
    if (go.clockMs != GoClock::NotGiven)
        setClock(go.clockMs / 10);
    if (go.moveTimeMs > 0)
        timeControl.moveTimeMs = uint32_t(go.moveTimeMs);
    else if (go.moveTimeMs != GoClock::NotGiven)
        setClock(0);
    // A mate in N moves lies within 2N - 1 plies.
    long depth = go.depth != GoClock::NotGiven ? go.depth : MaxDepth;
    if (go.mate != GoClock::NotGiven && go.mate > 0)
        depth = std::min(depth, 2 * go.mate - 1);
    searchRoot.depthLimit = uint32_t(std::clamp<long>(depth, 1, MaxDepth));
    searchRoot.nodeLimit = go.nodes != GoClock::NotGiven ? uint64_t(std::max(go.nodes, 0LL)) : UINT64_MAX;
}

// Three times the budget, but no more than a tenth of the control's time.
static void lengthenFirstMoveOutOfBook() {
    constexpr uint64_t OutOfBookFactor = 3;
    constexpr uint64_t OutOfBookControlDivisor = 10;
    if (timeControl.moveTimeMs == 0)
        timeControl.moveBudgetMs = uint32_t(std::min<uint64_t>(
            OutOfBookFactor * timeControl.moveBudgetMs,
            uint64_t(timeControl.movesPerControl) * timeControl.moveBudgetMs / OutOfBookControlDivisor));
}

// With the selective search, a move on a clock is timed by its best move's
// stability, up to three times its budget, or half what the clock could
// spend beyond the budget when that is less, so that the moves to the next
// control always keep time. A fixed time per move stays fixed; a level or
// xboard's nps has its own measure.
static void planStability(MoveTime& time) {
    constexpr uint64_t CeilingBudgets = 3;
    if (!searchRoot.selective || timeControl.moveTimeMs != 0 || time.answerAtOnce || strengthLimited() ||
        (timeControl.nodesPerSecond != 0 && !timeControl.givenByGo))
        return;
    const uint32_t left = spendableMs() > time.budgetMs ? spendableMs() - time.budgetMs : 0;
    time.byStability = true;
    time.ceilingMs = time.budgetMs + uint32_t(std::min<uint64_t>((CeilingBudgets - 1) * time.budgetMs, left / 2));
    logEntry("-M: by stability, at most ", time.ceilingMs, " ms");
}

MoveTime planMoveTime(bool firstOutOfBook) {
    // Less than a depth-2 iteration may take: the search starts at depth 1.
    constexpr uint32_t AtOnceBelowMs = 20;
    // Only a move budgeted more than this gets extra time after a fail low:
    // up to half the control's time, but never past the clock.
    constexpr uint32_t ExtraTimeFromBudgetMs = 2000;
    constexpr uint64_t ExtraTimeControlDivisor = 2;

    MoveTime time{};
    if (timeControl.givenByGo) {
        if (!timeControl.goHasTime) {
            time.kind = timeControl.goInfinite ? MoveTime::UntilStopped : MoveTime::UntilDone;
            return time;
        }
    } else {
        // "sd" without any clock from the front end: to the depth, however long it takes.
        if (!timeControl.timeControlKnown && searchRoot.depthLimit < MaxDepth) {
            time.kind = MoveTime::UntilDone;
            return time;
        }
        // The own clock keeps the time while the front end sends none.
        if (!timeControl.clockKnown && timeControl.moveTimeMs == 0)
            readOwnClock();
        if (fullClock && timeControl.moveTimeMs == 0)
            budgetForTheWholeClock(gameState.moveNumber);
    }
    if (firstOutOfBook)
        lengthenFirstMoveOutOfBook();

    time.kind = MoveTime::Timed;
    // The budget, or the fixed time per move, never more than the clock holds.
    time.budgetMs = timeControl.moveTimeMs ? fixedMoveMs() : std::min(timeControl.moveBudgetMs, spendableMs());
    time.limitMs = time.budgetMs;
    if (timeControl.moveBudgetMs > ExtraTimeFromBudgetMs && timeControl.moveTimeMs == 0) {
        const uint64_t extra =
            uint64_t(timeControl.movesPerControl) * timeControl.moveBudgetMs / ExtraTimeControlDivisor;
        const uint32_t left = spendableMs() > time.budgetMs ? spendableMs() - time.budgetMs : 0;
        time.limitMs += uint32_t(std::min<uint64_t>(extra, left));
    }
    time.answerAtOnce = time.budgetMs < AtOnceBelowMs;
    logEntry("-M: budget ", time.budgetMs, " ms, limit ", time.limitMs, " ms");
    planStability(time);
    return time;
}

uint32_t stabilityPercent(uint32_t stableDepths, uint32_t scoreDrop, bool failingLow) {
    // By the iterations that gave the move, from 1 (it has just changed).
    constexpr uint32_t ByStableDepths[] = {160, 130, 100, 85, 70, 55};
    constexpr uint32_t LargestDropCp = 60;  // each centipawn of drop adds a percent, up to this
    constexpr uint32_t MostPercent = 200;
    if (failingLow)
        return MostPercent;
    const uint32_t stable = std::clamp<uint32_t>(stableDepths, 1, std::size(ByStableDepths));
    return std::min(MostPercent, ByStableDepths[stable - 1] + std::min(scoreDrop, LargestDropCp));
}

void chargeMoveTime(uint32_t spentMs) {
    if (!timeControl.givenByGo && !timeControl.clockKnown)
        chargeOwnClock(spentMs);
}

void limitNodesToTheMove(const MoveTime& time) {
    if (time.kind != MoveTime::Timed || timeControl.nodesPerSecond == 0 || timeControl.givenByGo)
        return;
    const uint64_t nodes = std::max<uint64_t>(1, timeControl.nodesPerSecond * time.budgetMs / 1000);
    searchRoot.nodeLimit = std::min(searchRoot.nodeLimit, nodes);
    logEntry("-M: nps ", timeControl.nodesPerSecond, ": ", nodes, " nodes");
}
