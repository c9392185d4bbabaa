// The selective search: the pass it is built on, the zugzwang guard, and
// fixed-depth results with it on and off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/search_support.h"

namespace {

class Selective : public SearchTest {};

// One thread, a cleared table, to the depth: the same result on every run.
ScoredMove searchTo(const std::string& fen, uint32_t depth, bool selective) {
    EXPECT_TRUE(newGame(fen.c_str(), false)) << fen;
    clearTableForNewGame();
    clearKillersAndHistory();
    engineState = Waiting;
    stopFlag = 0;
    searchRoot.selective = selective;
    searchRoot.depthLimit = depth;
    searchBoard();
    searchRoot.depthLimit = MaxDepth;
    searchRoot.selective = false;
    return searchResult();
}

// The generated move that a short algebraic move names: piece and target
// square; the file's moves need no disambiguation.
Move fromSan(std::string san) {
    while (!san.empty() && (san.back() == '+' || san.back() == '#'))
        san.pop_back();
    const std::string to = san.substr(san.size() - 2);
    const char* const Letters = "PNBRQ";
    const char* letter = std::strchr(Letters, san[0]);
    const int type = letter && *letter ? int(letter - Letters) + 1 : Pawn;
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    Move found = 0;
    for (ScoredMove* m = list; end && m < end; ++m) {
        const int from = moveFrom(m->move);
        const PieceCode piece = pos.board[from];
        const int moved = piece ? (piece + 1) / 2 : King;
        char text[8];
        moveToText(text, m->move);
        if (to == std::string(text + 2, 2) && moved == type) {
            EXPECT_EQ(found, 0) << san << " is ambiguous";
            found = m->move;
        }
    }
    return found;
}

}  // namespace

// A pass flips the side to move and drops the en-passant square, and is
// undone exactly; the position after it never repeats one before it.
TEST_F(Selective, NullMoveIsUndoneExactly) {
    ASSERT_TRUE(newGame("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3", false));
    const Position before = pos;
    const HistoryEntry* top = pos.historyTop;
    UndoBlock undo;
    makeNullMove(undo);
    EXPECT_EQ(pos.sideToMove, White);
    EXPECT_EQ(pos.epSquare, 0);
    EXPECT_EQ(pos.hashKey, before.hashKey ^ HashKeys[0][before.epSquare]);
    EXPECT_EQ(pos.historyTop, top + 1);
    EXPECT_EQ(top->move, 0);
    EXPECT_EQ(pos.historyTop->halfmoveClock, 0);
    EXPECT_FALSE(isDraw(1));
    unmakeNullMove(undo);
    EXPECT_EQ(pos.historyTop, top);
    EXPECT_STREQ(positionDifference(pos, before), "");
}

// Only a knight, bishop, rook or queen of the side to move lets it pass:
// with king and pawns alone, zugzwang is too common.
TEST_F(Selective, ZugzwangGuardCountsOnlyTheMoversPieces) {
    const struct {
        const char* fen;
        bool pieces;
    } cases[] = {
        {"8/8/8/8/4k3/8/4PK2/8 w - -", false},  {"8/8/8/8/4k3/8/4PK2/8 b - -", false},
        {"q7/8/8/8/4k3/8/4PK2/8 w - -", false}, {"q7/8/8/8/4k3/8/4PK2/8 b - -", true},
        {"8/8/8/8/4k3/8/4PK2/6N1 w - -", true}, {"8/8/8/8/4k3/8/4PK2/5B2 w - -", true},
        {"8/8/8/8/4k3/8/4PK2/7R w - -", true},  {"7k/8/8/8/8/8/8/1Q4K1 w - -", true},
        {"7k/8/8/8/8/8/8/6Kn b - -", true},     {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(newGame(c.fen, false)) << c.fen;
        EXPECT_EQ(hasPiecesBesidesPawns(), c.pieces) << c.fen;
    }
}

// The positions of tests/data/bk.epd that a one-thread search to depth 5
// solves, with the selective search off and on: '+' solved, '-' not.
TEST_F(Selective, TacticsAtFixedDepth) {
    constexpr uint32_t Depth = 5;
    const char* const SolvedFull = "+---+--+--++-++---+-+---";
    const char* const SolvedSelective = "+---------++++------+---";
    std::ifstream file(TROVIK_TEST_DATA "/bk.epd");
    ASSERT_TRUE(file) << "no " TROVIK_TEST_DATA "/bk.epd";
    std::string full, selective, line;
    while (std::getline(file, line)) {
        // Four fields of position, then "bm" and the best moves up to ';'.
        const size_t bm = line.find(" bm ");
        ASSERT_NE(bm, std::string::npos) << line;
        const std::string fen = line.substr(0, bm);
        const std::string moves = line.substr(bm + 4, line.find(';') - bm - 4);
        for (bool on : {false, true}) {
            const Move played = searchTo(fen, Depth, on).move;
            bool solved = false;
            size_t start = 0;
            while (start < moves.size()) {
                size_t space = moves.find(' ', start);
                if (space == std::string::npos)
                    space = moves.size();
                ASSERT_TRUE(newGame(fen.c_str(), false));
                const Move best = fromSan(moves.substr(start, space - start));
                EXPECT_NE(best, 0) << line;
                solved = solved || best == played;
                start = space + 1;
            }
            (on ? selective : full) += solved ? '+' : '-';
        }
    }
    EXPECT_EQ(full.size(), 24u);
    EXPECT_EQ(full, SolvedFull);
    EXPECT_EQ(selective, SolvedSelective);
}

// Mates are still found as mates with the selective search, no shorter than
// they are and at most two moves longer. A bare king would pass its way out
// of the mates below, were the zugzwang guard gone.
TEST_F(Selective, MatesStayMates) {
    const struct {
        const char* fen;
        int distance;  // moves, negative when the side to move is mated
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 1},
        {"k7/8/2K5/8/8/8/8/7R w - -", 2},
        {"8/8/k7/3K4/7R/8/8/8 w - -", 3},
        {"8/8/7k/1Q6/6K1/8/8/8 w - -", 4},
        {"4K3/8/4k3/8/8/3Q4/8/8 w - -", 5},
        {"8/8/3K2k1/2R5/8/8/8/8 w - -", 5},
        {"k7/8/2K5/2R5/8/8/8/8 b - -", -3},
        {"8/1k6/8/K7/2R5/8/8/8 b - -", -4},
        {"1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const int16_t score = searchTo(c.fen, 14, true).score;
        const int plies = MateScore - std::abs(score);
        ASSERT_LT(plies, MaxDepth) << "no mate: " << score;
        const int moves = score > 0 ? (plies + 1) / 2 : -(plies / 2);
        EXPECT_GE(std::abs(moves), std::abs(c.distance));
        EXPECT_LE(std::abs(moves), std::abs(c.distance) + 2);
        EXPECT_EQ(moves > 0, c.distance > 0);
    }
}
