// The engine's turn: a book move at once, or a search timed by the main
// thread; then the move, and the result line when the game is over.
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

Move firstLegalMove() {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    for (ScoredMove* m = list; end && m < end; ++m)
        if (isLegalMove(m->move))
            return m->move;
    return 0;
}

Move bookMove() {
    if (!ownBook)
        return 0;
    HashSlot* slot = probeHash();
    return slot && slot->age == 0 ? Move(slot->move) : 0;
}

void lengthenFirstMoveOutOfBook() {
    if (!bookMovePlayed)
        return;
    bookMovePlayed = false;
    if (moveTimeMs == 0)
        moveBudgetMs =
            uint32_t(std::min<uint64_t>(3 * uint64_t(moveBudgetMs), uint64_t(movesPerControl) * moveBudgetMs / 10));
}

void thinkForTheMove(bool (*interrupted)()) {
    lengthenFirstMoveOutOfBook();
    startSearch();
    // Never for more than the clock holds.
    uint32_t budget = moveTimeMs ? fixedMoveMs() : std::min(moveBudgetMs, spendableMs());
    switch (waitForSearch(budget, interrupted)) {
    case SearchFinished: stopSearchWithExtraTime(0, interrupted); break;
    case TimeSpent: stopSearchWithExtraTime(budget, interrupted); break;
    case Interrupted: stopSearch(); break;
    }
}

// After the budget: a search still resolving a fail low may finish its
// iteration, for up to half the control's time but never past the clock.
// A fixed time per move has no extra time.
void stopSearchWithExtraTime(uint32_t spentMs, bool (*interrupted)()) {
    engineState = Force;
    if (failLowFlag && moveBudgetMs > 2000 && moveTimeMs == 0) {
        uint64_t extra = uint64_t(movesPerControl) * moveBudgetMs / 2;
        uint32_t left = spendableMs() > spentMs ? spendableMs() - spentMs : 0;
        if (uint32_t granted = uint32_t(std::min<uint64_t>(extra, left))) {
            logEntry("-M: FL - Extra time");
            waitForSearch(granted, interrupted);
        }
    }
    stopSearch();
}

void decideMove() {
    char text[8];

    // Book entries carry age 0; searched entries never do.
    if (Move move = bookMove()) {
        playGameMove(move);
        moveToText(text, move);
        sendToFrontEnd("move %s\n", text);
        logEntry("-M: move(book): ", text);
        bookMovePlayed = true;
        engineState = Waiting;
        return;
    }

    if (fullClock && moveTimeMs == 0)
        budgetForTheWholeClock(gameState.moveNumber);
    int mover = gameState.sideToMove;
    thinkForTheMove(thinkingInterrupted);

    // The move, and a draw it brings about. A search stopped before it found
    // anything must not leave the engine silent while the game goes on: it
    // then plays its first legal move.
    Move move = rootResult.move;
    int16_t score = rootResult.score;
    if (move == 0 && !isDraw(2))
        move = firstLegalMove();
    if (move != 0) {
        playGameMove(move);
        moveToText(text, move);
        sendToFrontEnd("move %s\n", text);
        logEntry("move ", text);
        if (isDraw(2)) {
            sendToFrontEnd("1/2-1/2 {Draw: repetition or statemate}\n");
            logEntry("-M: 1/2-1/2 {Draw: repetition} (case 4)");
        }
    } else if (score == 0) {
        sendToFrontEnd("1/2-1/2 {Draw: repetition or statemate}\n");
        logEntry("-M: 1/2-1/2 {Draw: repetition or statemate} (case 1)");
    } else if (!mateFlag && !isInCheck()) {
        // Stalemated: claim the draw rather than let the clock run out.
        sendToFrontEnd("1/2-1/2 {Stalemate}\n");
        logEntry("-M: 1/2-1/2 {Stalemate}");
    }

    // Mates, as the search scored them.
    if (mateFlag) {
        logEntry("-M: mate? ", score);
        if (score <= -MateScore) {
            const char* line = mover == Black ? "1-0 {White mates 0}\n" : "0-1 {Black mates 0}\n";
            sendToFrontEnd("%s", line);
            logEntry("-M: ", line);
        } else if (score >= MateScore - 1) {
            const char* line = mover == White ? "1-0 {Trovik mates 1}" : "0-1 {Trovik mates 1}";
            sendToFrontEnd("%s\n", line);
            logEntry("-M: ", line, score);
        }
    }

    advanceSearchAge();
    engineState = Waiting;
}
