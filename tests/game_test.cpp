#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "position/position.h"
#include "search/search.h"
#include "tests/consistency.h"

namespace {

constexpr char Corners[] = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

bool play(const char* text) { return playGameMove(textToMove(text)); }

}  // namespace

TEST(GameMove, NoMoveChangesNothing) {
    ASSERT_TRUE(setupPosition(StartFen));
    Position saved = pos;
    EXPECT_FALSE(playGameMove(0));
    EXPECT_STREQ(positionDifference(pos, saved), "");
    EXPECT_EQ(pos.historyTop, pos.history);
    EXPECT_EQ(gameState.sideToMove, White);
}

TEST(GameMove, CastlingIsSettledAtOnce) {
    ASSERT_TRUE(setupPosition(Corners));
    ASSERT_TRUE(play("e1g1"));
    EXPECT_EQ(pos.kingSquare[White], G1);
    EXPECT_EQ(pos.castling, BlackShortRight | BlackLongRight | WhiteCastledShort);
    EXPECT_EQ(gameState.whiteKing, G1);
    EXPECT_EQ(gameState.castling, pos.castling);
    EXPECT_EQ(gameState.sideToMove, Black);
    EXPECT_CONSISTENT();

    ASSERT_TRUE(play("e8c8"));
    EXPECT_EQ(pos.kingSquare[Black], C8);
    EXPECT_EQ(pos.castling, WhiteCastledShort | BlackCastledLong);
    EXPECT_EQ(gameState.blackKing, C8);
    EXPECT_EQ(gameState.board[D8], BlackRook);
    EXPECT_EQ(gameState.sideToMove, White);
    EXPECT_CONSISTENT();
}

TEST(GameMove, GameStateFollowsTheGame) {
    ASSERT_TRUE(setupPosition("4k3/8/8/8/3p4/8/4P3/4K3 b - -"));
    ASSERT_TRUE(play("e8d8"));
    EXPECT_EQ(gameState.sideToMove, White);
    EXPECT_EQ(pos.sideToMove, White);
    ASSERT_TRUE(play("e2e4"));
    EXPECT_EQ(gameState.epSquare, E3);
    EXPECT_EQ(gameState.board[E4], WhitePawn);
    EXPECT_EQ(gameState.board[E2], NoPiece);
    EXPECT_EQ(std::memcmp(gameState.board, pos.board, 64), 0);

    // "white" and "black" change the Position's side only; the next game
    // move flips the GameState's own.
    pos.sideToMove = White;
    ASSERT_TRUE(play("e1f1"));
    EXPECT_EQ(pos.sideToMove, Black);
    EXPECT_EQ(gameState.sideToMove, White);
    EXPECT_EQ(gameState.whiteKing, F1);
}

// Six hundred moves without a capture or a pawn move: the history is
// re-based so that the game and the deepest search line always fit, and the
// entries the draw test can reach stay in place.
TEST(GameMove, LongGameKeepsWhatTheDrawTestReads) {
    ASSERT_TRUE(setupPosition(StartFen));
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const char* blackFirst[] = {"g8f6", "g1f3", "f6g8", "f3g1"};
    std::vector<uint64_t> keys{pos.hashKey};
    std::vector<int> clocks{0};
    int maxTop = 0;
    for (int ply = 0; ply < 1201; ++ply) {
        // One pawn move late in the game restarts the count.
        const char* text = ply < 1000 ? cycle[ply % 4] : ply == 1000 ? "a2a3" : blackFirst[(ply - 1001) % 4];
        ASSERT_TRUE(play(text)) << ply;
        keys.push_back(pos.hashKey);
        clocks.push_back(ply == 1000 ? 0 : clocks.back() + 1);

        int top = int(pos.historyTop - pos.history);
        maxTop = std::max(maxTop, top);
        ASSERT_LE(top + PlyStackSize + 1, HistorySize) << ply;
        int clock = clocks.back();
        ASSERT_EQ(pos.historyTop->key, pos.hashKey) << ply;
        if (clock <= 100) {
            ASSERT_EQ(pos.historyTop->halfmoveClock, clock) << ply;
        } else {
            ASSERT_GT(pos.historyTop->halfmoveClock, 100) << ply;
        }
        int reach = std::min(clock, 100);
        ASSERT_GE(top, reach) << ply;
        for (int back = 1; back <= reach; ++back) {
            ASSERT_EQ(pos.historyTop[-back].key, keys[keys.size() - 1 - back]) << ply << " " << back;
            if (clock <= 100) {
                ASSERT_EQ(pos.historyTop[-back].halfmoveClock, clocks[clocks.size() - 1 - back]) << ply << " " << back;
            }
        }
    }
    EXPECT_GT(maxTop, 800);
    EXPECT_CONSISTENT();
}

namespace {

// Everything a takeback must give back exactly.
struct GameSnapshot {
    Position position;
    std::vector<HistoryEntry> history;
    GameState game;
};

GameSnapshot snapshot() { return {pos, std::vector<HistoryEntry>(pos.history, pos.historyTop + 1), gameState}; }

void expectSame(const GameSnapshot& a, const GameSnapshot& b) {
    EXPECT_STREQ(positionDifference(a.position, b.position), "");
    ASSERT_EQ(a.history.size(), b.history.size());
    for (size_t i = 0; i < a.history.size(); ++i) {
        EXPECT_EQ(a.history[i].key, b.history[i].key) << i;
        EXPECT_EQ(a.history[i].move, b.history[i].move) << i;
        EXPECT_EQ(a.history[i].halfmoveClock, b.history[i].halfmoveClock) << i;
    }
    EXPECT_EQ(std::memcmp(a.game.board, b.game.board, 64), 0);
    EXPECT_EQ(a.game.castling, b.game.castling);
    EXPECT_EQ(a.game.epSquare, b.game.epSquare);
    EXPECT_EQ(a.game.sideToMove, b.game.sideToMove);
}

}  // namespace

// Taking moves back leaves the game as though they had never been played:
// castlings, en passant and promotions undone, the repetition history and
// the fifty-move clock as they were, also after the history was re-based in
// a long game.
TEST(TakeBack, GivesBackTheGameAsItWas) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> played, takenBack;
    };
    std::vector<const char*> shuffle;
    for (int i = 0; i < 250; ++i)
        for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"})
            shuffle.push_back(move);
    const Case cases[] = {
        {"castlings", Corners, {"e1g1"}, {"e8c8", "f1e1"}},
        {"en passant and promotion", "4k3/1P6/8/8/3p4/8/4P3/4K3 w - -", {"e2e4"}, {"d4e3", "b7b8q"}},
        {"a repetition under way", StartFen, {"g1f3", "g8f6", "f3g1", "f6g8"}, {"g1f3", "g8f6"}},
        {"a game long enough to re-base the history", StartFen, shuffle, {"e2e4", "e7e5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newGame(c.fen, false));
        for (const char* move : c.played)
            ASSERT_TRUE(play(move)) << move;
        GameSnapshot before = snapshot();
        for (const char* move : c.takenBack)
            ASSERT_TRUE(play(move)) << move;
        ASSERT_TRUE(takeBack(int(c.takenBack.size())));
        expectSame(snapshot(), before);
        EXPECT_CONSISTENT();
    }
}

TEST(TakeBack, NothingToTakeBackChangesNothing) {
    ASSERT_TRUE(newGame(StartFen, false));
    ASSERT_TRUE(play("e2e4"));
    GameSnapshot before = snapshot();
    EXPECT_FALSE(takeBack(2));
    expectSame(snapshot(), before);
    EXPECT_TRUE(takeBack(1));
    EXPECT_EQ(pos.hashKey, startPositionKey());
    EXPECT_FALSE(takeBack(1));
}

// xboard's "white" and "black": the en-passant square of the other side's
// move goes, and a side that could take the king is not given the move.
TEST(GiveMove, KeepsThePositionPlayable) {
    ASSERT_TRUE(newGame(StartFen, false));
    ASSERT_TRUE(play("e2e4"));
    ASSERT_TRUE(giveMoveTo(White));
    EXPECT_EQ(pos.sideToMove, White);
    EXPECT_EQ(pos.epSquare, 0);
    EXPECT_STREQ(positionMismatch(), "");
    const uint64_t key = pos.hashKey;
    ASSERT_TRUE(setupPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"));
    EXPECT_EQ(key, pos.hashKey);
    EXPECT_FALSE(isLegalMove(textToMove("d2e3")));

    ASSERT_TRUE(newGame("4k3/8/8/8/8/8/4R3/4K3 b - -", false));
    GameSnapshot before = snapshot();
    EXPECT_FALSE(giveMoveTo(White));
    expectSame(snapshot(), before);
    EXPECT_TRUE(giveMoveTo(Black));
    expectSame(snapshot(), before);
}
