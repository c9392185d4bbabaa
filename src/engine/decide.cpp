// What both protocols' turns share: the book move, a search timed by the main
// thread while it watches the input, extra time after a fail low, and the
// first legal move when the search found none.
#include <algorithm>
#include <chrono>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"

bool bookMovePlayed = false;

WaitOutcome waitForSearch(uint32_t milliseconds, bool (*interrupted)()) {
    constexpr uint32_t InputCheckMs = 10;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return waitEventFor(stoppedEvent, 0) ? SearchFinished : TimeSpent;
        if (waitEventFor(stoppedEvent, std::min<uint32_t>(uint32_t(left), InputCheckMs)))
            return SearchFinished;
        if (interrupted())
            return Interrupted;
    }
}

Move bookMove() {
    loadPendingBook();
    if (!ownBook)
        return 0;
    // A table move is played only when it is legal here, and allowed.
    HashEntry entry;
    return probeHash(entry) && entry.age == 0 && isLegalMove(Move(entry.move)) && rootMoveAllowed(Move(entry.move))
               ? Move(entry.move)
               : 0;
}

void lengthenFirstMoveOutOfBook() {
    if (!bookMovePlayed)
        return;
    bookMovePlayed = false;
    // Three times the budget, but no more than a tenth of the control's time.
    constexpr uint64_t OutOfBookFactor = 3;
    constexpr uint64_t OutOfBookControlDivisor = 10;
    if (moveTimeMs == 0)
        moveBudgetMs = uint32_t(std::min<uint64_t>(OutOfBookFactor * moveBudgetMs,
                                                   uint64_t(movesPerControl) * moveBudgetMs / OutOfBookControlDivisor));
}

// The move's time: the budget, or the fixed time per move, never more than
// the clock holds.
static uint32_t timeForTheMove() {
    lengthenFirstMoveOutOfBook();
    return moveTimeMs ? fixedMoveMs() : std::min(moveBudgetMs, spendableMs());
}

// Waits for the running search for the move's time, then stops it.
static void timeTheSearch(uint32_t budget, bool (*interrupted)()) {
    switch (waitForSearch(budget, interrupted)) {
    case SearchFinished: stopSearchWithExtraTime(0, interrupted); break;
    case TimeSpent: stopSearchWithExtraTime(budget, interrupted); break;
    case Interrupted: stopSearch(); break;
    }
}

uint32_t thinkForTheMove(bool (*interrupted)()) {
    // Less than a depth-2 iteration may take: the search starts at depth 1.
    constexpr uint32_t AtOnceBelowMs = 20;
    const uint32_t budget = timeForTheMove();
    searchRoot.answerAtOnce = budget < AtOnceBelowMs;
    startSearch();
    timeTheSearch(budget, interrupted);
    searchRoot.answerAtOnce = false;
    return budget;
}

uint32_t thinkOnAfterPonderHit(bool (*interrupted)()) {
    const uint32_t budget = timeForTheMove();
    const auto pondered = std::chrono::steady_clock::now() - searchStart;
    if (pondered >= std::chrono::milliseconds(budget))
        stopSearchWithExtraTime(0, interrupted);
    else
        timeTheSearch(budget, interrupted);
    return budget;
}

void thinkToTheDepthLimit(bool (*interrupted)()) {
    startSearch();
    searchOnToTheDepthLimit(interrupted);
}

void searchOnToTheDepthLimit(bool (*interrupted)()) {
    bookMovePlayed = false;
    while (waitForSearch(UINT32_MAX, interrupted) == TimeSpent) {
    }
    stopSearch();
}

// After the budget: a search still resolving a fail low may finish its
// iteration, for up to half the control's time but never past the clock.
// A fixed time per move has no extra time.
void stopSearchWithExtraTime(uint32_t spentMs, bool (*interrupted)()) {
    // Only a move budgeted more than this gets extra time.
    constexpr uint32_t ExtraTimeFromBudgetMs = 2000;
    constexpr uint64_t ExtraTimeControlDivisor = 2;
    engineState = Force;
    if (failLowFlag && moveBudgetMs > ExtraTimeFromBudgetMs && moveTimeMs == 0) {
        uint64_t extra = uint64_t(movesPerControl) * moveBudgetMs / ExtraTimeControlDivisor;
        uint32_t left = spendableMs() > spentMs ? spendableMs() - spentMs : 0;
        if (uint32_t granted = uint32_t(std::min<uint64_t>(extra, left))) {
            logEntry("-M: FL - Extra time");
            waitForSearch(granted, interrupted);
        }
    }
    stopSearch();
}
