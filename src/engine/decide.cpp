// The engine's move, the same under either protocol: the book move, a search
// timed by the main thread while it watches the input, extra time after a
// fail low, the first allowed move when the search found none, and the
// game's end. The protocols only word what it returns.
#include <algorithm>
#include <chrono>
#include <thread>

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

namespace {

// After the budget, of which spentMs was waited: a search still resolving a
// fail low may finish its iteration, up to the move's limit; then it is
// stopped. Force already, the search ends by itself after that iteration.
void stopWithExtraTime(const MoveTime& time, uint32_t spentMs, bool (*interrupted)()) {
    engineState = Force;
    if (failLowFlag && time.limitMs > time.budgetMs) {
        if (uint32_t granted = time.limitMs > spentMs ? time.limitMs - spentMs : 0) {
            logEntry("-M: FL - Extra time");
            waitForSearch(granted, interrupted);
        }
    }
    stopSearch();
}

// Waits for the running search for its budget scaled by the best move's
// stability, which the search publishes after each iteration: read again at
// every look at the input, so that a move that changes late gets its time.
void timeByStability(const MoveTime& time, bool (*interrupted)()) {
    constexpr uint32_t LookMs = 10;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const MoveStability stability = moveStability();
        const bool failingLow = failLowFlag != 0;
        const uint32_t percent =
            stability.depth ? stabilityPercent(stability.stableDepths, stability.scoreDrop, failingLow) : 100;
        const uint32_t scaledMs = uint32_t(std::min<uint64_t>(time.ceilingMs, uint64_t(time.budgetMs) * percent / 100));
        const uint32_t spentMs = uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        if (spentMs >= scaledMs) {
            logEntry("-M: stopped at ", spentMs, " ms, ", percent, "% of the budget: depth ", stability.depth,
                     ", move of ", stability.stableDepths, " depths, score down ", stability.scoreDrop,
                     failingLow ? ", failing low" : "");
            stopWithExtraTime(time, spentMs, interrupted);
            return;
        }
        switch (waitForSearch(std::min(scaledMs - spentMs, LookMs), interrupted)) {
        case SearchFinished: stopWithExtraTime(time, 0, interrupted); return;
        case TimeSpent: break;
        case Interrupted: stopSearch(); return;
        }
    }
}

// Waits for the running search for the move's budget, then stops it.
void timeTheSearch(const MoveTime& time, bool (*interrupted)()) {
    if (time.byStability) {
        timeByStability(time, interrupted);
        return;
    }
    switch (waitForSearch(time.budgetMs, interrupted)) {
    case SearchFinished: stopWithExtraTime(time, 0, interrupted); break;
    case TimeSpent: stopWithExtraTime(time, time.budgetMs, interrupted); break;
    case Interrupted: stopSearch(); break;
    }
}

// A timed think; a search already running (a ponder hit) is timed from now,
// and one that has already run for the move's budget is stopped at once,
// but for its extra time.
void thinkForTheMove(const MoveTime& time, bool running, bool (*interrupted)()) {
    if (running) {
        const auto pondered = std::chrono::steady_clock::now() - searchStart;
        if (pondered >= std::chrono::milliseconds(time.budgetMs))
            stopWithExtraTime(time, time.budgetMs, interrupted);
        else
            timeTheSearch(time, interrupted);
        return;
    }
    searchRoot.answerAtOnce = time.answerAtOnce;
    startSearch();
    timeTheSearch(time, interrupted);
    searchRoot.answerAtOnce = false;
}

// A think without a time limit: until the search ends by itself (at the
// depth or node limit, or a mate) or a command cuts it short. A held search
// that ends by itself waits for the command.
void thinkWithoutLimit(bool running, bool held, const MoveRequest& request) {
    if (!running)
        startSearch();
    WaitOutcome outcome;
    while ((outcome = waitForSearch(UINT32_MAX, request.interrupted)) == TimeSpent) {
    }
    if (outcome == SearchFinished && held)
        while (!request.waiting())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopSearch();
}

// The game's end after the decision, as a game keeper claims it.
void findGameEnd(MoveDecision& decision) {
    if (decision.move != 0) {
        playGameMove(decision.move);
        if (isDraw(2))
            decision.draw = DrawClaim::AfterMove;
    } else if (decision.score == 0) {
        decision.draw = DrawClaim::NoMove;
    } else if (!mateFlag && !isInCheck()) {
        // Stalemated: claim the draw rather than let the clock run out.
        decision.draw = DrawClaim::Stalemate;
    }
    // Mates, as the search scored them.
    if (mateFlag) {
        if (decision.score <= -MateScore)
            decision.mate = MateClaim::Mated;
        else if (decision.score >= MateScore - 1)
            decision.mate = MateClaim::Mates;
    }
}

// The level's move among the lines of the search's last completed depth,
// the settings then put back; the line played is the one shown.
ScoredMove playAtTheLevel(const StrengthLevel& level, const SavedSettings& saved) {
    ScoredMove result = searchResult();
    const SearchThread* record = searchThreadRecord(0);
    if (level.lines > 1 && record && record->rankedLineCount > 0) {
        ScoredMove ranked[MaxLines];
        const int count = record->rankedLineCount;
        for (int i = 0; i < count; ++i)
            ranked[i] = record->rankedLines[i].result;
        const int chosen = chooseLine(ranked, count, level, pos.hashKey);
        result = ranked[chosen];
        logEntry("-M: level ", strengthElo, ": line ", chosen + 1, " of ", count, ", ", result.score, " against ",
                 ranked[0].score);
        if (saved.report && result.move)
            saved.report(record->rankedDepth, record->selDepth, result.score, totalSearchNodes(),
                         record->rankedLines[chosen].variation);
    }
    leaveStrengthLevel(saved);
    return result;
}

}  // namespace

MoveDecision chooseMove(const MoveRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    auto charge = [started] {
        chargeMoveTime(uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    };
    MoveDecision decision{};
    // The side the search plays, whatever turn "white" or "black" gave.
    decision.mover = pos.sideToMove;

    // A level plays without the book, and does not ponder.
    const bool limited = strengthLimited();
    // Book entries carry age 0; searched entries never do.
    if (Move move = request.bookAllowed && !request.searchRunning && !limited ? bookMove() : 0) {
        if (request.ponderUntilHit)
            request.ponderUntilHit();
        if (request.keepsGame)
            playGameMove(move);
        decision.move = move;
        decision.fromBook = true;
        bookMovePlayed = true;
        charge();
        return decision;
    }

    bool running = request.searchRunning;
    if (request.ponderUntilHit) {
        // A level only waits for the ponder's end, and then searches.
        if (!limited)
            startSearch();
        running = request.ponderUntilHit() && !limited;
    }
    ScoredMove result;
    if (request.ponderUntilHit && !running && !limited) {
        // The ponder missed: its result is the answer.
        stopSearch();
        decision.time.kind = MoveTime::UntilDone;
        result = searchResult();
    } else {
        decision.time = planMoveTime(bookMovePlayed);
        bookMovePlayed = false;
        if (!running)
            limitNodesToTheMove(decision.time);
        const StrengthLevel level = strengthLevel(strengthElo);
        const SavedSettings saved = limited ? enterStrengthLevel(level) : SavedSettings{};
        if (decision.time.kind == MoveTime::Timed)
            thinkForTheMove(decision.time, running, request.interrupted);
        else
            thinkWithoutLimit(running, decision.time.kind == MoveTime::UntilStopped, request);
        result = limited ? playAtTheLevel(level, saved) : searchResult();
    }

    // A search stopped before it found anything must not leave the engine
    // silent while the game goes on: it then plays its first legal move that
    // is not excluded. A game keeper claims a position drawn already instead.
    decision.move = result.move;
    decision.score = result.score;
    decision.mateFound = mateFlag;
    const bool drawnAlready = request.keepsGame && isDraw(2);
    if (decision.move == 0 && !drawnAlready)
        decision.move = firstAllowedMove();
    // Every legal move excluded: the engine does not move, and a result it
    // claimed would be false.
    if (decision.move == 0 && !drawnAlready && firstLegalMove() != 0) {
        logEntry("-M: no move: every move excluded");
        decision.everyMoveExcluded = true;
    } else if (request.keepsGame) {
        findGameEnd(decision);
    }
    searchRoot.nodeLimit = UINT64_MAX;
    advanceSearchAge();
    charge();
    return decision;
}
