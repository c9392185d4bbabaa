// The search's first iteration, which always completes, the depth it starts
// at, and what it publishes for the status lines: searched on this thread.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/search_support.h"
#include "tests/table_support.h"

namespace {

std::vector<uint32_t> reportedDepths;

void recordDepth(uint32_t depth, uint32_t, int16_t, uint64_t, const char*) { reportedDepths.push_back(depth); }

class SearchLimits : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        reportedDepths.clear();
        iterationReport = recordDepth;
    }
};

constexpr const char* Middlegame = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -";

}  // namespace

// A stop or the node limit waits for the first iteration, which is depth 1
// where the search must answer at once or may go no deeper.
TEST_F(SearchLimits, FirstIterationCompletesAndStartsWhereTheLimitsSay) {
    struct Case {
        const char* name;
        uint32_t depthLimit;
        bool atOnce;
        uint64_t nodeLimit;
        bool stopped;  // a stop is waiting before the search starts
        std::vector<uint32_t> depths;
    };
    const Case cases[] = {
        {"to depth 3", 3, false, UINT64_MAX, false, {2, 3}},
        {"to depth 1", 1, false, UINT64_MAX, false, {1}},
        {"at once, to depth 3", 3, true, UINT64_MAX, false, {1, 2, 3}},
        {"stopped", MaxDepth, false, UINT64_MAX, true, {2}},
        {"stopped, at once", MaxDepth, true, UINT64_MAX, true, {1}},
        {"no nodes", MaxDepth, false, 0, false, {1}},
        {"a small node limit", 2, false, 19999, false, {1, 2}},
        {"a node limit past depth 2's", 2, false, 20000, false, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newGame(Middlegame, false));
        reportedDepths.clear();
        searchRoot.depthLimit = c.depthLimit;
        searchRoot.answerAtOnce = c.atOnce;
        searchRoot.nodeLimit = c.nodeLimit;
        stopFlag = c.stopped;
        searchBoard();
        EXPECT_EQ(reportedDepths, c.depths);
        EXPECT_TRUE(searchResult().move != 0 && isLegalMove(searchResult().move));
        EXPECT_GT(thisThread.nodes, 0u);
    }
}

// A remembered exact result for the root starts the search deeper with its
// move in hand: a stop is honoured at once, and that move is played, shown
// in one line at the remembered depth.
TEST_F(SearchLimits, DeepTableResultHonoursAStopAtOnce) {
    ASSERT_TRUE(newGame(Middlegame, false));
    const Move remembered = textToMove("a2a3");
    ASSERT_TRUE(isLegalMove(remembered));
    placeEntry(writableBucket()[0], pos.hashKey, 6, Exact, searchAge, 12, remembered);
    stopFlag = 1;
    searchBoard();
    EXPECT_EQ(reportedDepths, std::vector<uint32_t>{6});
    EXPECT_EQ(searchResult().move, remembered);
}

// The root move being searched is numbered among the legal moves only: in
// check, two of the generator's five king moves.
TEST_F(SearchLimits, RootProgressCountsLegalMoves) {
    struct Case {
        const char* fen;
        uint32_t legalMoves;
    };
    for (const Case& c : {Case{StartFen, 20}, Case{"4k3/8/8/8/8/8/3q4/4K3 w - -", 2}}) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(newGame(c.fen, false));
        searchRoot.depthLimit = 3;
        searchBoard();
        const RootProgress progress = rootProgress();
        EXPECT_EQ(progress.count, c.legalMoves);
        EXPECT_GE(progress.number, 1u);
        EXPECT_LE(progress.number, c.legalMoves);
        EXPECT_TRUE(isLegalMove(progress.move));
        EXPECT_EQ(progress.depth, 3u);
    }
}

// Every node visited is counted, quiescence too: a search to depth 1 visits
// the root's moves and the captures below them.
TEST_F(SearchLimits, NodeCountIncludesQuiescence) {
    ASSERT_TRUE(newGame(Middlegame, false));
    searchRoot.depthLimit = 1;
    searchBoard();
    ScoredMove list[MaxMoves];
    const uint64_t rootMoves = uint64_t(generateMoves[pos.sideToMove](list) - list);
    EXPECT_GT(thisThread.nodes, rootMoves);
    EXPECT_GT(thisThread.selDepth, 1u);
}
