#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/search_support.h"

// Each test plays games of its own and searches them on this thread; it
// leaves the search's limits, its table and its killers as the engine starts
// with them.
class Search : public SearchTest {};

// Searches a set-up position on this thread, to a depth limit.
static void searchPosition(const char* fen, uint32_t depth) {
    ASSERT_TRUE(newGame(fen, false)) << fen;
    clearKillersAndHistory();
    engineState = Waiting;
    stopFlag = 0;
    searchRoot.depthLimit = depth;
    searchBoard();
    searchRoot.depthLimit = MaxDepth;
}

static std::string rootMove() {
    char text[8];
    moveToText(text, searchResult().move);
    return text;
}

struct MateCase {
    const char* fen;
    int16_t score;
};

TEST_F(Search, FindsMatesWithTheirDistance) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 8099},                               // back-rank mate in one
        {"k7/8/2K5/8/8/8/8/7R w - -", 8097},                                   // mate in two
        {"7k/8/5K2/8/8/8/8/6R1 w - -", 8097},                                  // the king first, then the rook
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq -", 8095},  // mate in three
    };
    for (const MateCase& c : cases) {
        searchPosition(c.fen, 12);
        EXPECT_EQ(searchResult().score, c.score) << c.fen << " " << rootMove();
        EXPECT_TRUE(mateFlag) << c.fen;
        EXPECT_NE(searchResult().move, 0) << c.fen;
    }
}

TEST_F(Search, MatedAndStalematedRoots) {
    // Black to move is checkmated: no move, mated at ply 0.
    searchPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - -", 6);
    EXPECT_EQ(searchResult().move, 0);
    EXPECT_EQ(searchResult().score, -8100);
    EXPECT_TRUE(mateFlag);

    // Stalemate: no move; not a draw by the rules that isDraw knows, so -8190.
    searchPosition("7k/5Q2/6K1/8/8/8/8/8 b - -", 6);
    EXPECT_EQ(searchResult().move, 0);
    EXPECT_EQ(searchResult().score, -8190);
    EXPECT_FALSE(mateFlag);
}

TEST_F(Search, HugeMaterialLeadIsNoMate) {
    // No move mates here, however much material White has.
    searchPosition("6rk/6pp/8/8/8/RRBBN3/QQQQ4/QQQQ3K w - -", 2);
    EXPECT_FALSE(mateFlag) << rootMove();
    EXPECT_LT(searchResult().score, MateScore - 2) << rootMove();
    EXPECT_TRUE(isLegalMove(searchResult().move));
}

TEST_F(Search, WinsHangingMaterialAtSmallDepth) {
    // The knight on d5 takes the queen on c7 with check, then the rook on a8.
    searchPosition("r3k3/2q2ppp/8/3N4/8/8/5PPP/4K3 w - -", 4);
    EXPECT_EQ(rootMove(), "d5c7");
    EXPECT_GT(searchResult().score, 200);
}

TEST_F(Search, BareKingsAreADraw) {
    searchPosition("8/8/4k3/8/8/3K4/8/8 w - -", 6);
    EXPECT_EQ(searchResult().score, 0);
}

TEST_F(Search, NodeCountIsRepeatable) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -";
    searchPosition(fen, 5);
    uint64_t first = thisThread.nodes;
    Move move = searchResult().move;
    searchPosition(fen, 5);
    EXPECT_EQ(thisThread.nodes, first);
    EXPECT_EQ(searchResult().move, move);
    EXPECT_GT(first, 100u);
}

TEST_F(Search, StopFlagEndsTheSearchWithTheBoardBackAtTheRoot) {
    ASSERT_TRUE(newGame("r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -", false));
    Position before = pos;
    HistoryEntry* top = pos.historyTop;
    engineState = Waiting;
    stopFlag = 0;
    // The search runs on this thread, whose board it searches; the stop comes from another.
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&stopped] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped = std::chrono::steady_clock::now();
        stopFlag = 1;
    });
    searchBoard();
    stopper.join();
    auto lag = std::chrono::steady_clock::now() - stopped;
    stopFlag = 0;
    EXPECT_LT(lag, std::chrono::milliseconds(250));
    EXPECT_STREQ(positionDifference(before, pos), "");
    EXPECT_EQ(pos.historyTop, top);
    EXPECT_EQ(thisThread.currentPly, thisThread.plyStack);
    EXPECT_NE(searchResult().move, 0);
}

TEST_F(Search, RootAlongAFoundMateStillGetsAMove) {
    // Black is getting mated. Two plies later the table holds the new root
    // with its mate score; the search must still leave a move to play.
    searchPosition("8/2k5/8/3QK3/8/8/8/8 b - -", 10);
    ASSERT_TRUE(mateFlag);
    ASSERT_TRUE(playGameMove(searchResult().move));
    HashEntry reply;
    ASSERT_TRUE(readSlot(writableBucket()[0], pos.hashKey, reply));
    ASSERT_TRUE(playGameMove(Move(reply.move)));
    searchRoot.depthLimit = 10;
    searchBoard();
    searchRoot.depthLimit = MaxDepth;
    EXPECT_NE(searchResult().move, 0);
    EXPECT_TRUE(isLegalMove(searchResult().move));
}

TEST_F(Search, RootThatOccurredOnceBeforeIsSearchedAsUsual) {
    // The queen's knights go out and back: the root has occurred once before,
    // which is no draw yet, so the engine must still pick a move.
    ASSERT_TRUE(newGame(StartFen, false));
    for (const char* move : {"g1f3", "g8f6", "b1c3", "b8c6", "c3b1", "c6b8"})
        ASSERT_TRUE(playGameMove(textToMove(move)));
    clearKillersAndHistory();
    searchRoot.depthLimit = 5;
    searchBoard();
    searchRoot.depthLimit = MaxDepth;
    EXPECT_NE(searchResult().move, 0);
    EXPECT_TRUE(isLegalMove(searchResult().move));
}

TEST_F(Search, DoubtedRepetitionStaysDoubted) {
    // The rook shuffles while the black king steps back and forth: Ra2-a1
    // would bring about the position after 2.Ra1 a third time. The table
    // still names that move from a deeper search than the one that follows.
    ASSERT_TRUE(newGame("3k4/8/8/8/8/8/8/R6K b - - 0 1", false));
    for (const char* move : {"d8e8", "a1b1", "e8d8", "b1a1", "d8e8", "a1a2", "e8d8"})
        ASSERT_TRUE(playGameMove(textToMove(move)));
    const Move repeating = textToMove("a2a1");
    ASSERT_TRUE(wouldRepeat(repeating, 2));
    storeHash(SearchStore, 9, 40, Exact, repeating);

    clearKillersAndHistory();
    engineState = Waiting;
    stopFlag = 0;
    searchRoot.depthLimit = 3;
    searchBoard();
    searchRoot.depthLimit = MaxDepth;
    EXPECT_NE(searchResult().move, repeating);
    EXPECT_GT(searchResult().score, 300) << rootMove();
}
