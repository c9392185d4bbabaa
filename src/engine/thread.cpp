// The search thread and the three events through which the main thread hands
// it the board and takes it back. Between searches the thread sleeps in
// idleWait with stoppedEvent set; the main thread touches the board, the
// table and the ply stack only while stoppedEvent is set.
#include <algorithm>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"

Event startEvent;     // automatic: wakes the search thread
Event stoppedEvent;   // manual: set exactly while the search thread is idle
Event startedEvent;   // automatic: the search thread has woken

static std::thread searchThread;

static void idleWait() {
    setEvent(stoppedEvent);
    waitEvent(startEvent);
    resetEvent(stoppedEvent);
}

static void thinkHandler() {
    setEvent(startedEvent);
    iterativeDeepening();
    idleWait();
    setEvent(startedEvent);
}

static void quitHandler() {}

// By EngineState: Force, Thinking, Waiting, Quit.
static void (*const Handlers[4])() = {idleWait, thinkHandler, idleWait, quitHandler};

static void searchThreadMain() {
    EngineState state = engineState;
    do {
        Handlers[state]();
        state = engineState;
    } while (state != Quit);
    setEvent(startedEvent);
}

void createSearchEvents() {
    createEvent(stoppedEvent, true);
    createEvent(startedEvent, false);
    currentPly = plyStack;
}

void startSearchThread() { startThread(searchThread, searchThreadMain); }

void joinSearchThread() { joinThread(searchThread); }

void stopSearch() {
    engineState = Force;
    stopFlag = 1;
    waitEvent(stoppedEvent);
}

void wakeSearchThread() {
    stopFlag = 0;
    setEvent(startEvent);
    waitEvent(startedEvent);
}
