// Several lines at once and a chosen set of root moves, searched on this
// thread: the lines each depth reports, the move the search leaves, and the
// root's table slot that such searches leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/search_support.h"

namespace {

struct Line {
    uint32_t depth;
    uint32_t number;  // reportedLine: 0 for a single-line search
    int16_t score;
    std::string firstMove;
};

std::vector<Line> reported;

void recordLine(uint32_t depth, uint32_t, int16_t score, uint64_t, const char* variation) {
    std::string moves = variation;
    reported.push_back({depth, reportedLine, score, moves.substr(0, moves.find(' '))});
}

class SearchLines : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        reported.clear();
        iterationReport = recordLine;
    }

    // A fresh game in the position, searched to the depth with that many lines.
    static void search(const char* fen, uint32_t depth, int lines) {
        ASSERT_TRUE(newGame(fen, false)) << fen;
        searchAgain(depth, lines);
    }
    // The same position again, with the table as the last search left it.
    static void searchAgain(uint32_t depth, int lines) {
        clearKillersAndHistory();
        reported.clear();
        engineState = Waiting;
        stopFlag = 0;
        searchRoot.lines = lines;
        searchRoot.depthLimit = depth;
        searchBoard();
        searchRoot.lines = 1;
        searchRoot.depthLimit = MaxDepth;
    }

    static Move move(const char* text) {
        const Move m = textToMove(text);
        EXPECT_TRUE(m && isLegalMove(m)) << text;
        return m;
    }
};

std::string text(Move move) {
    char buffer[8] = "";
    if (move)
        moveToText(buffer, move);
    return buffer;
}

// The lines of one depth, in the order reported.
std::vector<Line> linesAt(uint32_t depth) {
    std::vector<Line> lines;
    for (const Line& line : reported)
        if (line.depth == depth)
            lines.push_back(line);
    return lines;
}

}  // namespace

// Every depth reports min(N, legal moves) lines numbered from 1, best first,
// each with its own first move; the best line's move is the one the search
// leaves, and the one-line search's where one move is clearly best.
TEST_F(SearchLines, EachDepthReportsItsLinesBestFirst) {
    struct Case {
        const char* name;
        const char* fen;
        uint32_t depth;
        int lines;
        const char* best;  // known best move, or null
        size_t shown;      // lines per depth
    };
    const Case cases[] = {
        {"back-rank mate", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", 4, 3, "a1a8", 3},
        {"a queen to take", "3qk3/8/8/8/8/8/3R4/3RK3 w - -", 5, 4, "d2d8", 4},
        {"a rook mates in the corner", "k7/8/1K6/8/8/8/8/7R w - -", 5, 3, "h1h8", 3},
        {"a rook against a knight", "r3k3/8/8/8/8/2N5/8/4K3 w - -", 5, 3, nullptr, 3},
        {"start position", StartFen, 5, 4, nullptr, 4},
        {"three king moves, five lines", "7k/8/8/8/8/8/P7/K7 b - -", 4, 5, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search(c.fen, c.depth, 1);
        const ScoredMove single = searchResult();
        search(c.fen, c.depth, c.lines);
        // Where one move is clearly best, both searches find it.
        if (c.best) {
            EXPECT_EQ(text(single.move), c.best);
            EXPECT_EQ(text(searchResult().move), c.best);
        }

        ASSERT_FALSE(reported.empty());
        const uint32_t last = reported.back().depth;
        // Deeper depths are skipped only when every line is a mate already.
        EXPECT_LE(last, c.depth);
        for (uint32_t depth = 2; depth <= last; ++depth) {
            const std::vector<Line> lines = linesAt(depth);
            ASSERT_EQ(lines.size(), c.shown) << "depth " << depth;
            std::set<std::string> moves;
            for (size_t k = 0; k < lines.size(); ++k) {
                EXPECT_EQ(lines[k].number, k + 1);
                EXPECT_TRUE(moves.insert(lines[k].firstMove).second) << lines[k].firstMove << " twice";
                if (k > 0) {
                    EXPECT_LE(lines[k].score, lines[k - 1].score) << "line " << k + 1 << " at depth " << depth;
                }
            }
        }
        const std::vector<Line> final = linesAt(last);
        EXPECT_EQ(final[0].firstMove, text(searchResult().move));
        EXPECT_EQ(final[0].score, searchResult().score);
    }
}

// With a set of root moves, whatever the search reports or leaves is in the
// set, with one line or several; a set of one move is searched too.
TEST_F(SearchLines, ARestrictedRootKeepsToItsMoves) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> allowed;
        int lines;
    };
    const Case cases[] = {
        {"the mate left out", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", {"a1a7", "g1f1", "h2h4"}, 1},
        {"the capture left out, two lines", "3qk3/8/8/8/8/8/3R4/3RK3 w - -", {"d2d3", "d2h2", "e1f2"}, 2},
        {"one move", StartFen, {"a2a3"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newGame(c.fen, false));
        std::set<std::string> allowed;
        allowNoRootMove();
        for (const char* m : c.allowed) {
            allowRootMove(move(m), true);
            allowed.insert(m);
        }
        searchAgain(5, c.lines);
        EXPECT_TRUE(allowed.count(text(searchResult().move))) << text(searchResult().move);
        ASSERT_FALSE(reported.empty());
        for (const Line& line : reported)
            EXPECT_TRUE(allowed.count(line.firstMove)) << line.firstMove << " at depth " << line.depth;
        EXPECT_EQ(linesAt(5).size(), std::min<size_t>(c.lines, allowed.size()));
    }
}

// xboard's exclude and include change the set one move at a time, starting
// from every legal move; moves that are not legal are never let in.
TEST_F(SearchLines, ExcludeAndIncludeStartFromEveryLegalMove) {
    ASSERT_TRUE(newGame(StartFen, false));
    EXPECT_TRUE(rootMoveAllowed(move("e2e4")));
    allowRootMove(move("e2e4"), false);
    EXPECT_FALSE(rootMoveAllowed(move("e2e4")));
    EXPECT_TRUE(rootMoveAllowed(move("d2d4")));
    EXPECT_EQ(searchRoot.allowedMoves.count, 19);
    allowRootMove(move("e2e4"), true);
    allowRootMove(move("e2e4"), true);
    EXPECT_EQ(searchRoot.allowedMoves.count, 20);
    allowRootMove(textToMove("e2e5"), true);
    EXPECT_EQ(searchRoot.allowedMoves.count, 20);
    allowNoRootMove();
    EXPECT_EQ(firstAllowedMove(), 0);
    allowRootMove(move("h2h3"), true);
    EXPECT_EQ(text(firstAllowedMove()), "h2h3");
    // A new position takes every move again.
    ASSERT_TRUE(playGameMove(move("h2h3")));
    EXPECT_FALSE(searchRoot.allowedMoves.restricted);
    EXPECT_TRUE(rootMoveAllowed(move("e7e5")));
}

// Every move excluded: the search leaves what it leaves in a position
// without legal moves, a stalemate or, in check, a checkmate.
TEST_F(SearchLines, ExcludingEveryMoveIsHavingNone) {
    struct Case {
        const char* excluded;  // every move excluded here
        const char* noMoves;   // a position without legal moves, in check alike
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 b - -", "k7/8/1Q6/8/8/8/8/7K b - -"},       // not in check: a stalemate
        {"4k3/8/8/8/8/8/4R3/4K3 b - -", "R5k1/5ppp/8/8/8/8/8/6K1 b - -"},  // in check: mated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excluded);
        search(c.noMoves, 4, 1);
        const ScoredMove none = searchResult();
        const bool mated = mateFlag;
        ASSERT_EQ(reported.size(), 1u);
        const std::string shown = reported[0].firstMove;
        ASSERT_TRUE(newGame(c.excluded, false));
        allowNoRootMove();
        searchAgain(4, 3);
        EXPECT_EQ(searchResult().move, 0);
        EXPECT_EQ(searchResult().score, none.score);
        EXPECT_EQ(bool(mateFlag), mated);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].firstMove, shown);
    }
}

// A restricted or multi-line search leaves the root's slot as it found it,
// so the next full search is not misled by a part of the moves: after the
// mate was excluded, the same search to the same depth finds it.
TEST_F(SearchLines, TheRootSlotIsLeftAlone) {
    const char* fen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";
    ASSERT_TRUE(newGame(fen, false));
    allowRootMove(move("a1a8"), false);
    searchAgain(4, 1);
    EXPECT_NE(text(searchResult().move), "a1a8");
    allowAllRootMoves();
    searchAgain(4, 1);
    EXPECT_EQ(text(searchResult().move), "a1a8");

    // Several lines, then one: the second line's result does not stand for the root.
    ASSERT_TRUE(newGame(fen, false));
    searchAgain(4, 3);
    searchAgain(4, 1);
    EXPECT_EQ(text(searchResult().move), "a1a8");
    EXPECT_EQ(reported.back().score, searchResult().score);
}
