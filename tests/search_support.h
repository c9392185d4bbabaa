// In-process searches as the engine runs them: the board becomes the root,
// the calling thread the first search thread, and the result comes from its
// record. One reset puts back everything a search reads or keeps.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "search/search.h"

// Searches the position on the calling thread's board, which stays as it is.
inline ScoredMove searchBoard() {
    setRootBoard();
    iterativeDeepening();
    return searchResult();
}

// The root's settings, the table, this thread's killers and quiet history,
// the stand-ins and the flags as at program start.
inline void resetSearch() {
    searchRoot.depthLimit = MaxDepth;
    searchRoot.nodeLimit = UINT64_MAX;
    searchRoot.answerAtOnce = false;
    searchRoot.lines = 1;
    searchRoot.selective = false;
    allowAllRootMoves();
    rootSearch = alphaBeta;
    iterationReport = nullptr;
    stopFlag = 0;
    failLowFlag = 0;
    engineState = Waiting;
    setSearchThreads(1);
    if (hashTableBytes() != hashTableBytesFor(DefaultHashMegabytes))
        resizeHashTable(DefaultHashMegabytes);
    clearKillersAndHistory();
    clearTableForNewGame();
    thisThread.currentPly = thisThread.plyStack;
    // As a search leaves it, for the tests that search single nodes.
    thisThread.stopsHonoured = true;
}

// The fixture of the search's tests: reset before and after each.
class SearchTest : public testing::Test {
protected:
    void SetUp() override { resetSearch(); }
    void TearDown() override { resetSearch(); }
};
