// What both protocols share: the first word, which chooses the protocol for
// the rest of the engine's life; the start-up before the first command; and
// the quit after the last. The protocols' own files never call back here.
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// Everything the engine needs before its first command: the tables, the
// search thread, and the start position set up as "new" leaves it, the book
// left to be loaded when it is first needed.
void startEngine() {
    // Every setting as at program start, so that each run of a loop that is
    // run again (the fuzzing seam) starts alike.
    resetClock();
    resetOptions();
    setEngineMemory(0);
    bookMovePlayed = false;
    searchRoot.depthLimit = MaxDepth;
    searchRoot.nodeLimit = UINT64_MAX;
    createEvent(startEvent, false);
    engineState = Waiting;
    createSearchEvents();
    startSearchThread();
    initTables();
    initPieceSquareTables();
    // The new game clears the transposition table; a front end that moves
    // before "new" plays from the start position, with the book.
    newGameBookDeferred();
    stopSearch();
}

// "quit", or the end of input, which means the same: stops the search and
// ends the search thread.
void quitEngine() {
    stopSearch();
    engineState = Quit;
    if (searchesInline)
        return;
    wakeSearchThread();
    joinSearchThread();
}

}  // namespace

int commandLoop() {
    makeStdioUnbuffered();
    ignoreInterrupts();
    char first[TokenSize] = "";
    readToken(first);
    uciMode = std::strcmp(first, "uci") == 0;
    // xboard is told to wait while the engine starts.
    if (!uciMode)
        xboardHandshake(first);
    startEngine();
    if (uciMode)
        uciLoop();
    else
        xboardLoop();
    quitEngine();
    return 0;
}
