// Search threads on this test thread, the first search thread: helpers that
// search beside it and are idle again when it returns, and the table's
// memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"
#include "tests/search_support.h"
#include "tests/table_support.h"

namespace {

class Threads : public SearchTest {
protected:
    // Searches the position afresh to the depth with this many threads.
    static void search(const char* fen, uint32_t threads, uint32_t depth) {
        ASSERT_TRUE(newGame(fen, false)) << fen;
        clearKillersAndHistory();
        setSearchThreads(threads);
        engineState = Waiting;
        stopFlag = 0;
        searchRoot.depthLimit = depth;
        searchBoard();
        searchRoot.depthLimit = MaxDepth;
    }
};

}  // namespace

// However the threads share the tree, a mate is the same distance away.
TEST_F(Threads, MatesAtTheSameDistanceWithOneAndFourThreads) {
    const struct {
        const char* fen;
        int16_t score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 8099}, {"k7/8/2K5/8/8/8/8/7R w - -", 8097},
        {"8/8/k7/3K4/7R/8/8/8 w - -", 8095},     {"8/8/7k/1Q6/6K1/8/8/8 w - -", 8093},
        {"k7/8/2K5/2R5/8/8/8/8 b - -", -8094},   {"8/1k6/8/K7/2R5/8/8/8 b - -", -8092},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            search(c.fen, threads, 12);
            EXPECT_EQ(searchResult().score, c.score);
            EXPECT_TRUE(mateFlag);
            EXPECT_TRUE(searchResult().move == 0 || isLegalMove(searchResult().move));
            EXPECT_EQ(busyHelpers(), 0u);
            clearTableForNewGame();
        }
    }
}

// The search returns only once every helper is idle, whether it ended at
// its depth or was stopped; the nodes it reports are every thread's, and
// its board is back at the root.
TEST_F(Threads, EveryHelperIdleWhenTheSearchReturns) {
    const char* const Fen = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -";
    for (uint32_t threads : {2u, 4u}) {
        for (bool stopped : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << (stopped ? "stopped" : "to depth 6"));
            ASSERT_TRUE(newGame(Fen, false));
            const Position before = pos;
            const HistoryEntry* top = pos.historyTop;
            setSearchThreads(threads);
            engineState = Waiting;
            stopFlag = 0;
            searchRoot.depthLimit = stopped ? MaxDepth : 6;
            std::thread stopper;
            if (stopped)
                stopper = std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    stopFlag = 1;
                });
            searchBoard();
            if (stopper.joinable())
                stopper.join();
            stopFlag = 0;
            searchRoot.depthLimit = MaxDepth;
            EXPECT_EQ(busyHelpers(), 0u);
            EXPECT_GT(totalSearchNodes(), thisThread.nodes.load());
            EXPECT_TRUE(isLegalMove(searchResult().move));
            EXPECT_STREQ(positionDifference(pos, before), "");
            EXPECT_EQ(pos.historyTop, top);
            EXPECT_EQ(thisThread.currentPly, thisThread.plyStack);
        }
    }
}

// The table takes the largest power of two of buckets that fits; a size the
// system cannot give leaves the table as it was, entries and all.
TEST_F(Threads, TableSizesAndARefusedSize) {
    const struct {
        uint64_t megabytes, bytes;
    } sizes[] = {{1, 1 << 20}, {3, 2 << 20}, {32, 32 << 20}, {100, 64 << 20}, {0, 0}, {uint64_t(1) << 50, 0}};
    for (const auto& size : sizes)
        EXPECT_EQ(hashTableBytesFor(size.megabytes), size.bytes) << size.megabytes;

    ASSERT_TRUE(resizeHashTable(3));
    EXPECT_EQ(hashTableBytes(), uint64_t(2) << 20);
    EXPECT_EQ(hashBucketMask, (uint64_t(1) << 15) - 1);
    ASSERT_TRUE(newGame(StartFen, false));
    storeHash(SearchStore, 5, 20, Exact, textToMove("e2e4"));
    const HashSlot* bucket = writableBucket();
    // More than the address space holds.
    for (uint64_t megabytes : {uint64_t(1) << 30, uint64_t(1) << 44, uint64_t(1) << 60}) {
        EXPECT_FALSE(resizeHashTable(megabytes)) << megabytes;
        EXPECT_EQ(hashTableBytes(), uint64_t(2) << 20);
        EXPECT_EQ(writableBucket(), bucket);
        ASSERT_NE(probed(), nullptr);
        EXPECT_EQ(probed()->move, textToMove("e2e4"));
    }
    ASSERT_TRUE(resizeHashTable(DefaultHashMegabytes));
    EXPECT_EQ(probed(), nullptr);
}
