// The search thread and the three events through which the main thread
// starts and stops it. Between searches the thread sleeps in idleWait with
// stoppedEvent set; the main thread fills the search's root and touches the
// table only while stoppedEvent is set, and keeps its own board, of which
// the root is a copy. Every search is one wake: the thread searches, then
// goes straight back to sleep.
#include <algorithm>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"

Event startEvent;    // automatic: wakes the search thread
Event stoppedEvent;  // manual: set exactly while the search thread is idle
Event startedEvent;  // automatic: the search thread has woken, once per wake

bool searchRunning = false;
std::chrono::steady_clock::time_point searchStart;
bool searchesInline = false;

// Enough for a search to reach its first few depths, and quick.
constexpr uint64_t InlineNodeLimit = 2000;

static std::thread searchThread;

// Sleeps until woken; returns the state it was woken into, read before the
// main thread goes on, so that a stop sent right after the wake still finds
// the search it meant to stop.
static EngineState idleWait() {
    setEvent(stoppedEvent);
    waitEvent(startEvent);
    resetEvent(stoppedEvent);
    EngineState state = engineState;
    setEvent(startedEvent);
    return state;
}

static void thinkHandler() { iterativeDeepening(); }

static void searchThreadMain() {
    for (;;) {
        EngineState state = idleWait();
        if (state == Quit)
            break;
        if (state == Thinking)
            thinkHandler();
    }
}

void createSearchEvents() {
    createEvent(stoppedEvent, true);
    createEvent(startedEvent, false);
    thisThread.currentPly = thisThread.plyStack;
    // Without a thread the search is idle whenever the loop runs.
    if (searchesInline)
        setEvent(stoppedEvent);
}

void startSearchThread() {
    if (!searchesInline)
        startThread(searchThread, searchThreadMain);
}

void joinSearchThread() { joinThread(searchThread); }

void startSearch() {
    loadPendingBook();
    engineState = Thinking;
    searchStart = std::chrono::steady_clock::now();
    searchRunning = true;
    setRootBoard();
    // The last search's stability must not time this one before it publishes its own.
    clearMoveStability();
    if (!searchesInline) {
        wakeSearchThread();
        return;
    }
    stopFlag = 0;
    uint64_t limit = searchRoot.nodeLimit;
    searchRoot.nodeLimit = std::min(limit, InlineNodeLimit);
    iterativeDeepening();
    searchRoot.nodeLimit = limit;
}

void stopSearch() {
    engineState = Force;
    stopFlag = 1;
    waitEvent(stoppedEvent);
    searchRunning = false;
    applyTableChanges();
}

void wakeSearchThread() {
    stopFlag = 0;
    setEvent(startEvent);
    waitEvent(startedEvent);
}
