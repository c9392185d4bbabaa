// Mate distances. The engine claims each mate at exactly its distance, which
// a plain search with no table confirms here; and a game it plays against
// itself, its table kept from move to move, never claims a mate it cannot
// give or shortens a mate it suffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"
#include "search_reports.h"

namespace {

// ---------------------------------------------------------------------------
// A plain mate search: every legal move, no table, no evaluation.

// Makes each legal move in turn and asks `visit` about the position after
// it; true as soon as it says yes. `legal` counts the legal moves seen. The
// positions here have no castling rights, so the king test settles legality.
template <class Visit> bool someLegalMove(Visit visit, int& legal) {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    for (ScoredMove* m = list; end && m < end; ++m) {
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(m->move, undo);
        bool found = false;
        if (!canTakeKing[pos.sideToMove]()) {
            ++legal;
            found = visit();
        }
        unmakeMove(m->move, undo);
        if (found)
            return true;
    }
    return false;
}

bool mates(int moves);

// The side to move is checkmated now or within the opponent's next `moves`
// moves, whatever it plays.
bool matedWithin(int moves) {
    if (moves == 0 && !isInCheck())
        return false;
    int legal = 0;
    const bool escapes = someLegalMove([&] { return moves == 0 || !mates(moves); }, legal);
    return legal == 0 ? isInCheck() : !escapes;
}

// The side to move mates within `moves` moves, whatever the defence. Short
// of the last move, the moves that leave the defence fewest replies are
// tried first: only the order changes, and the mate is found sooner.
bool mates(int moves) {
    int legal = 0;
    if (moves <= 1)
        return moves == 1 && someLegalMove([] { return matedWithin(0); }, legal);
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    if (!end)
        return false;
    for (ScoredMove* m = list; m < end; ++m) {
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(m->move, undo);
        int replies = 0;
        if (canTakeKing[pos.sideToMove]())
            replies = MaxMoves;
        else
            someLegalMove([] { return false; }, replies);
        unmakeMove(m->move, undo);
        m->score = int16_t(replies);
    }
    std::stable_sort(list, end, [](const ScoredMove& a, const ScoredMove& b) { return a.score < b.score; });
    for (ScoredMove* m = list; m < end && m->score < MaxMoves; ++m) {
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(m->move, undo);
        const bool found = matedWithin(moves - 1);
        unmakeMove(m->move, undo);
        if (found)
            return true;
    }
    return false;
}

// A mate at the distance UCI gives it, or nearer: for N > 0 the side to
// move mates within N moves, for N < 0 it is mated within -N moves.
bool mateWithin(int distance) { return distance > 0 ? mates(distance) : matedWithin(-distance); }

bool setUp(const std::string& fen, const std::vector<std::string>& moves = {}) {
    if (!newGame(fen.c_str(), false))
        return false;
    for (const std::string& move : moves)
        if (!playGameMove(textToMove(move.c_str())))
            return false;
    return true;
}

// The line from the position set up keeps to a mate at exactly the
// distance (as UCI counts it) against the best defence, as far as it goes:
// each mating move leaves a mate one move nearer and none nearer still, and
// each defence is the longest there is. A line as long as its mate ends in it.
testing::AssertionResult keepsToTheMate(const std::string& fen, const std::vector<std::string>& before,
                                        const std::vector<std::string>& line, int distance) {
    if (!setUp(fen, before))
        return testing::AssertionFailure() << "the position does not set up";
    int left = std::abs(distance);  // the mating side's moves to the mate
    bool mating = distance > 0;
    std::string played;
    for (const std::string& move : line) {
        const Move m = textToMove(move.c_str());
        if (!m || !isLegalMove(m) || !playGameMove(m))
            return testing::AssertionFailure() << move << " is no legal move after" << played;
        played += " " + move;
        if (mating) {
            --left;
            if (!matedWithin(left) || (left > 0 && matedWithin(left - 1)))
                return testing::AssertionFailure() << "no mate in " << left << " after" << played;
        } else if (left == 0 || !mates(left) || mates(left - 1)) {
            return testing::AssertionFailure() << "no longest defence:" << played;
        }
        mating = !mating;
    }
    const size_t plies = distance > 0 ? size_t(2 * distance - 1) : size_t(-2 * distance);
    if (line.size() >= plies && !matedWithin(0))
        return testing::AssertionFailure() << "no mate at the end of" << played;
    return testing::AssertionSuccess();
}

struct MateCase {
    const char* fen;
    int distance;  // as UCI counts it
};

// Mates in one to five for the side to move, and two it suffers.
const MateCase Mates[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 1}, {"k7/8/2K5/8/8/8/8/7R w - -", 2},   {"8/8/k7/3K4/7R/8/8/8 w - -", 3},
    {"8/8/7k/1Q6/6K1/8/8/8 w - -", 4},    {"4K3/8/4k3/8/8/3Q4/8/8 w - -", 5}, {"8/8/3K2k1/2R5/8/8/8/8 w - -", 5},
    {"k7/8/2K5/2R5/8/8/8/8 b - -", -3},   {"8/1k6/8/K7/2R5/8/8/8 b - -", -4},
};

}  // namespace

// The distances of the table below, by the plain search: a mate that
// distance away, and none nearer.
TEST(Mates, KnownDistancesHoldByPlainSearch) {
    for (const MateCase& c : Mates) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setUp(c.fen));
        EXPECT_TRUE(mateWithin(c.distance));
        EXPECT_FALSE(mateWithin(c.distance > 0 ? c.distance - 1 : c.distance + 1));
    }
}

// Each position searched afresh, through either protocol: no depth claims a
// mate nearer than it is, the search ends by itself once the mate is within
// its depth, and its last line names the distance exactly and the move played.
TEST(Mates, ClaimedAtTheirExactDistance) {
    for (bool uci : {true, false}) {
        for (const MateCase& c : Mates) {
            SCOPED_TRACE(std::string(uci ? "uci " : "xboard ") + c.fen);
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            if (uci)
                engine.send(std::string("uci\nposition fen ") + c.fen + "\ngo movetime 20000\n");
            else
                engine.send(std::string("xboard\nprotover 2\npost\nsetboard ") + c.fen + "\nst 20\ngo\n");
            const Clock::time_point start = Clock::now();
            const Search search = readSearch(engine, uci, 30000);
            EXPECT_LT(millisecondsSince(start), 10000);
            ASSERT_FALSE(search.reports.empty());
            for (const Report& r : search.reports)
                if (r.mate) {
                    EXPECT_EQ(r.score > 0, c.distance > 0) << "depth " << r.depth;
                    EXPECT_GE(std::abs(r.score), std::abs(c.distance)) << "depth " << r.depth;
                }
            const Report& last = search.reports.back();
            EXPECT_TRUE(last.mate);
            EXPECT_EQ(last.score, c.distance);
            EXPECT_EQ(last.firstMove, search.move);
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
        }
    }
}

// Every line shown with a mate score walks to that mate against the best
// defence, with one line and with several, each checked by the plain search
// (the later lines' longer mates as far as it stays quick).
TEST(Mates, LinesWalkToTheirMateAgainstTheBestDefence) {
    constexpr int MostCheckedMoves = 5;
    for (int lines : {1, 3})
        for (const MateCase& c : Mates) {
            SCOPED_TRACE(std::string(c.fen) + ", MultiPV " + std::to_string(lines));
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            engine.send("uci\nsetoption name MultiPV value " + std::to_string(lines) + "\nposition fen " + c.fen +
                        "\ngo depth " + std::to_string(2 * std::abs(c.distance) + 1) + "\n");
            const Search search = readSearch(engine, true);
            ASSERT_FALSE(search.reports.empty());
            for (const Report& r : search.reports) {
                if (r.mate && std::abs(r.score) <= MostCheckedMoves) {
                    EXPECT_TRUE(keepsToTheMate(c.fen, {}, r.line, r.score)) << "depth " << r.depth;
                }
            }
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
        }
}

// King and rook against king, a mate in five, played out by one engine for
// both sides with its table kept between the moves. Every mate it claims is
// there within the claimed distance, the winner's distance never grows, and
// the game ends in mate within the first distance claimed.
TEST(Mates, SelfPlayKeepsEveryClaim) {
    const std::string start = "8/8/3K2k1/2R5/8/8/8/8 w - -";
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci\n");
    std::vector<std::string> moves;
    int firstClaim = 0, lastClaim = 0, winnerMoves = 0;
    for (int ply = 0; ply < 30; ++ply) {
        ASSERT_TRUE(setUp(start, moves));
        int legal = 0;
        if (!someLegalMove([] { return true; }, legal))
            break;
        SCOPED_TRACE("after " + std::to_string(ply) + " moves");
        std::string position = "position fen " + start;
        for (size_t i = 0; i < moves.size(); ++i)
            position += (i == 0 ? " moves " : " ") + moves[i];
        // Deep enough for every mate of the game, and no deeper.
        engine.send(position + "\ngo depth 10\n");
        const Search search = readSearch(engine, true);
        ASSERT_FALSE(search.reports.empty());
        const Report& last = search.reports.back();
        EXPECT_EQ(last.firstMove, search.move);
        ASSERT_TRUE(last.mate) << "depth " << last.depth << " score " << last.score;

        const bool winner = ply % 2 == 0;
        ASSERT_EQ(last.score > 0, winner);
        EXPECT_TRUE(mateWithin(last.score)) << "claims mate " << last.score;
        if (winner) {
            if (firstClaim == 0)
                firstClaim = last.score;
            else
                EXPECT_LE(last.score, lastClaim);
            lastClaim = last.score;
            ++winnerMoves;
        }
        ASSERT_TRUE(isLegalMove(textToMove(search.move.c_str()))) << search.move;
        EXPECT_TRUE(keepsToTheMate(start, moves, last.line, last.score));
        moves.push_back(search.move);
    }
    ASSERT_TRUE(setUp(start, moves));
    EXPECT_TRUE(matedWithin(0)) << "the game did not end in mate";
    EXPECT_LE(winnerMoves, firstClaim);
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}
