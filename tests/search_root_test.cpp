// The search's root and the records of its threads: a search on another
// thread leaves the caller's board alone, fresh records search alike, and
// the totals are the records' sum.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/engine.h"
#include "search/search.h"
#include "tests/search_support.h"

namespace {

class SearchRootRecord : public SearchTest {};

// Runs the search of the root on a thread of its own, whose records are fresh.
void searchOnNewThread() {
    std::thread first([] { iterativeDeepening(); });
    first.join();
}

// The board and its history from the setup to the top.
struct BoardCopy {
    Position position;
    std::vector<HistoryEntry> history;
};
BoardCopy copyOfBoard() { return {pos, std::vector<HistoryEntry>(pos.history, pos.historyTop + 1)}; }

TEST_F(SearchRootRecord, SearchOnAnotherThreadTakesTheRootAndLeavesTheCallersBoard) {
    // The root: White mates in one. The caller then goes on to another game.
    ASSERT_TRUE(newGame("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", false));
    searchRoot.depthLimit = 4;
    setRootBoard();
    const Move mate = textToMove("d1d8");
    ASSERT_TRUE(newGame(StartFen, false));
    for (const char* move : {"e2e4", "e7e5", "g1f3"})
        ASSERT_TRUE(playGameMove(textToMove(move))) << move;
    const BoardCopy before = copyOfBoard();

    searchOnNewThread();

    EXPECT_EQ(searchResult().move, mate);
    EXPECT_EQ(searchResult().score, MateScore - 1);
    const BoardCopy after = copyOfBoard();
    EXPECT_STREQ(positionDifference(after.position, before.position), "");
    ASSERT_EQ(after.history.size(), before.history.size());
    for (size_t i = 0; i < before.history.size(); ++i) {
        EXPECT_EQ(after.history[i].key, before.history[i].key) << i;
        EXPECT_EQ(after.history[i].move, before.history[i].move) << i;
    }
}

// Nothing of a thread's record carries over into another thread's search:
// the same root from a cleared table takes the same nodes on each.
TEST_F(SearchRootRecord, FreshRecordsSearchTheSameRootAlike) {
    ASSERT_TRUE(newGame("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", false));
    searchRoot.depthLimit = 6;
    setRootBoard();
    uint64_t nodes[2];
    ScoredMove results[2];
    for (int i = 0; i < 2; ++i) {
        clearTableForNewGame();
        searchOnNewThread();
        nodes[i] = totalSearchNodes();
        results[i] = searchResult();
    }
    EXPECT_GT(nodes[0], 0u);
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(results[0].move, results[1].move);
    EXPECT_EQ(results[0].score, results[1].score);
}

TEST_F(SearchRootRecord, TotalsAreTheSumOfTheRecords) {
    ASSERT_TRUE(newGame("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false));
    setSearchThreads(3);
    searchRoot.depthLimit = 6;
    searchBoard();
    ASSERT_EQ(countedHelpers(), 2u);
    uint64_t sum = 0;
    uint32_t records = 0;
    for (; const SearchThread* record = searchThreadRecord(records); ++records)
        sum += record->nodes.load(std::memory_order_relaxed);
    EXPECT_EQ(records, 3u);
    EXPECT_EQ(searchThreadRecord(0), &thisThread);
    EXPECT_EQ(sum, totalSearchNodes());
    for (uint32_t i = 0; i < records; ++i)
        EXPECT_GT(searchThreadRecord(i)->nodes.load(std::memory_order_relaxed), 0u) << i;
}

}  // namespace
