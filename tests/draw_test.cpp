#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "position/position.h"
#include "search/search.h"

namespace {

// The tests set positions up and write the history by hand; each puts back
// the position, the history and the GameState that it found.
class DrawRules : public testing::Test {
protected:
    void TearDown() override {
        pos = keptPosition_;
        std::copy(keptHistory_.begin(), keptHistory_.end(), pos.history);
        pos.historyTop = keptTop_;
        gameState = keptGame_;
        pos.rightsAtSetup = keptRights_;
    }

private:
    const Position keptPosition_ = pos;
    const std::vector<HistoryEntry> keptHistory_{pos.history, pos.history + HistorySize};
    // Null on a thread that has set nothing up yet: kept as it is.
    HistoryEntry* const keptTop_ = pos.historyTop;
    const GameState keptGame_ = gameState;
    const uint16_t keptRights_ = pos.rightsAtSetup;
};

class IsDraw : public DrawRules {};
class WouldRepeat : public DrawRules {};

// Enough pawns that material never decides.
constexpr char Pawns[] = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -";

// A stack of n + 1 positions with distinct keys, each one ply after an
// irreversible move n plies back, the last one current.
void writeHistory(int n) {
    for (int i = 0; i <= n; ++i)
        pos.history[i] = HistoryEntry{0x9E3779B97F4A7C15ull * uint64_t(i + 1), 0, uint16_t(i)};
    pos.historyTop = pos.history + n;
}

// Makes the top key recur at each of the given distances back.
void repeatAt(std::initializer_list<int> distances) {
    for (int d : distances)
        (pos.historyTop - d)->key = pos.historyTop->key;
}

TEST_F(IsDraw, Material) {
    struct Case {
        const char* fen;
        bool draw;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", true},    {"4k3/8/8/8/8/8/8/3BK3 w - -", true},
        {"4kn2/8/8/8/8/8/8/4K3 b - -", true},   {"4k3/8/8/8/8/8/8/2NNK3 w - -", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", false}, {"4k3/4p3/8/8/8/8/8/4K3 w - -", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setupPosition(c.fen)) << c.fen;
        EXPECT_EQ(isDraw(2), c.draw) << c.fen;
        // The material rule needs no history at all.
        writeHistory(30);
        EXPECT_EQ(isDraw(2), c.draw) << c.fen << " deep in a game";
    }
}

TEST_F(IsDraw, FiftyMoveClock) {
    ASSERT_TRUE(setupPosition(Pawns));
    writeHistory(100);
    EXPECT_FALSE(isDraw(1));
    writeHistory(101);
    EXPECT_TRUE(isDraw(1));
}

TEST_F(IsDraw, RepetitionsOfTheSameSideToMove) {
    ASSERT_TRUE(setupPosition(Pawns));
    struct Case {
        int clock;
        std::initializer_list<int> repeats;
        int count;
        bool draw;
    } cases[] = {
        {5, {4}, 1, false},  // a repetition needs six reversible plies
        {6, {4}, 1, true},     {8, {4}, 2, false},   {8, {4, 8}, 2, true},
        {8, {8}, 1, true},     {8, {4, 8}, 1, true}, {12, {1, 3, 5, 7, 9}, 1, false},  // the other side to move
        {12, {5, 6}, 1, true},
    };
    for (const Case& c : cases) {
        writeHistory(c.clock);
        repeatAt(c.repeats);
        EXPECT_EQ(isDraw(uint8_t(c.count)), c.draw) << "clock " << c.clock << ", count " << c.count;
    }
}

TEST_F(IsDraw, NoRepetitionAcrossAnIrreversibleMove) {
    ASSERT_TRUE(setupPosition(Pawns));
    // Entry 4 is the position right after a capture; the top has clock 6.
    writeHistory(10);
    for (int i = 4; i <= 10; ++i)
        pos.history[i].halfmoveClock = uint16_t(i - 4);
    pos.history[2].key = pos.historyTop->key;
    EXPECT_FALSE(isDraw(1));
    pos.history[4].key = pos.historyTop->key;
    EXPECT_TRUE(isDraw(1));
    EXPECT_FALSE(isDraw(2));
}

// A long game can have its stack cut back, so a clock may count plies that
// are no longer there.
TEST_F(IsDraw, ScanStopsAtTheFirstEntry) {
    ASSERT_TRUE(setupPosition(Pawns));
    writeHistory(6);
    for (int i = 0; i <= 6; ++i)
        pos.history[i].halfmoveClock = uint16_t(40 + i);
    repeatAt({4, 6});
    EXPECT_TRUE(isDraw(2));
    EXPECT_FALSE(isDraw(3));
}

// Moves played for good, one undo block each, as game moves are.
void play(std::initializer_list<Move> moves) {
    for (Move m : moves) {
        UndoBlock undo;
        makeMove(m, undo);
    }
}

// What isDraw says once the move is really made.
bool drawAfter(Move m, uint8_t count) {
    UndoBlock undo;
    saveUndoBlock(undo);
    makeMove(m, undo);
    bool draw = isDraw(count);
    unmakeMove(m, undo);
    return draw;
}

TEST_F(WouldRepeat, KnightGoingBack) {
    ASSERT_TRUE(setupPosition(StartFen));
    const Move out = encodeMove(G1, F3, Quiet), back = encodeMove(F3, G1, Quiet);
    const Move blackOut = encodeMove(G8, F6, Quiet), blackBack = encodeMove(F6, G8, Quiet);
    play({out, blackOut, back, blackBack, out});
    // The move makes the sixth reversible ply, the least a repetition needs.
    EXPECT_TRUE(wouldRepeat(blackOut, 1));
    EXPECT_TRUE(drawAfter(blackOut, 1));
    play({blackOut, back});

    const uint64_t key = pos.hashKey;
    const HistoryEntry* top = pos.historyTop;
    EXPECT_TRUE(wouldRepeat(blackBack, 2));
    EXPECT_TRUE(drawAfter(blackBack, 2));
    EXPECT_EQ(pos.hashKey, key);
    EXPECT_EQ(pos.historyTop, top);

    const Move elsewhere = encodeMove(F6, H5, Quiet);
    EXPECT_FALSE(wouldRepeat(elsewhere, 1));
    EXPECT_FALSE(drawAfter(elsewhere, 1));

    // Kinds other than quiet moves never lead back.
    EXPECT_FALSE(wouldRepeat(encodeMove(F6, G8, Capture), 1));
}

TEST_F(WouldRepeat, WhiteKingGoingBack) {
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/p7/4K3 w - -"));
    const Move out = encodeMove(E1, D1, Quiet), back = encodeMove(D1, E1, Quiet);
    const Move blackOut = encodeMove(E8, D8, Quiet), blackBack = encodeMove(D8, E8, Quiet);
    play({out, blackOut, back, blackBack, out, blackOut});
    EXPECT_TRUE(wouldRepeat(back, 1));
    EXPECT_TRUE(drawAfter(back, 1));
    EXPECT_FALSE(wouldRepeat(back, 2));
    EXPECT_FALSE(drawAfter(back, 2));
}

}  // namespace
