// Single nodes of the alpha-beta and quiescence searches, driven on small
// fixture positions with the table and the killers set by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "eval/eval.h"
#include "search/search.h"
#include "tests/search_support.h"
#include "tests/table_support.h"

namespace {

// A node's record, by its distance from the root: the record above it holds
// the move that led there, as in the search. Most tests search one ply below
// the root.
PlyRecord* nodeAt(int ply) { return thisThread.plyStack + 1 + ply; }
PlyRecord* const Node = nodeAt(1);

class NodeSearch : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        thisThread.nodes = 0;
    }

    // Sets the position up and plays the move from it as the search would,
    // making the record of the node, this many plies from the root, current.
    static void reach(const char* fen, Move lastMove, int ply = 1) {
        ASSERT_TRUE(setupPosition(fen)) << fen;
        PlyRecord* node = nodeAt(ply);
        PlyRecord* parent = node - 1;
        saveUndoBlock(parent->undo);
        makeMove(lastMove, parent->undo);
        parent->moves[0] = {0, lastMove};
        parent->current = parent->moves;
        thisThread.currentPly = node;
        node->needsMoves = 1;
    }

    // Plays the game's moves, then the line's from the root as the search
    // would, making the record at the line's end current.
    static void playLine(const char* fen, std::initializer_list<Move> game, std::initializer_list<Move> line) {
        ASSERT_TRUE(setupPosition(fen)) << fen;
        for (Move move : game) {
            UndoBlock undo;
            saveUndoBlock(undo);
            makeMove(move, undo);
        }
        int ply = 0;
        for (Move move : line) {
            PlyRecord* parent = nodeAt(ply++);
            saveUndoBlock(parent->undo);
            makeMove(move, parent->undo);
            parent->moves[0] = {0, move};
            parent->current = parent->moves;
        }
        thisThread.currentPly = nodeAt(ply);
        nodeAt(ply)->needsMoves = 1;
    }

    // Writes an entry for the current position straight into slot 0.
    static void remember(int depth, Bound bound, int16_t score, Move move) {
        placeEntry(writableBucket()[0], pos.hashKey, depth, bound, 1, score, move);
    }

    // The evaluation after a move, as the side that made it sees it.
    static int16_t evaluationAfter(Move move) {
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(move, undo);
        int16_t score = int16_t(-evaluate());
        unmakeMove(move, undo);
        return score;
    }
};

constexpr Move encode(int from, int to, int kind = Quiet) { return encodeMove(from, to, kind); }

}  // namespace

// ---------------------------------------------------------------------------
// Quiescence

TEST_F(NodeSearch, QuiescenceStandsPatOnTheEvaluationAndStoresNothing) {
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove;
        int alphaBelow, betaAbove;  // the window around the node's evaluation
    };
    const Case cases[] = {
        // Black could take on e4, but the evaluation already reaches beta.
        {"stand pat at beta", "4k3/8/8/3p4/8/8/4P2P/4K3 w - -", encode(E2, E4), -50, 0},
        {"stand pat above beta", "4k3/8/8/3p4/8/8/4P2P/4K3 w - -", encode(E2, E4), -50, -10},
        {"no capture", "4k3/8/8/8/8/8/4P3/4K3 w - -", encode(E1, D1), -1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reach(c.fen, c.lastMove);
        thisThread.nodes = 0;
        const int16_t e = evaluate();
        ASSERT_NE(e, 0);
        EXPECT_EQ(quiesce(0, int16_t(e + c.alphaBelow), int16_t(e + c.betaAbove)), e);
        EXPECT_EQ(Node->best, &Node->placeholder);
        EXPECT_EQ(thisThread.nodes, 0u);
        EXPECT_EQ(probed(), nullptr);
    }
}

TEST_F(NodeSearch, MatedInQuiescenceScoresItsDistanceFromTheRoot) {
    struct Case {
        int ply;
        int16_t qdepth;
        int16_t score;
    };
    const Case cases[] = {{6, -2, -8094}, {1, 0, -8099}, {17, -7, -8083}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ply " << c.ply << ", qdepth " << c.qdepth);
        clearHashTable();
        reach("6k1/5ppp/8/8/8/8/8/R5K1 w - -", encode(A1, A8), c.ply);
        EXPECT_EQ(quiesce(c.qdepth, -8100, 8100), c.score);
        EXPECT_EQ(nodeAt(c.ply)->best, &nodeAt(c.ply)->placeholder);
        // The table counts the mate from the entry's own position: mated here.
        const HashEntry* slot = probed();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->move, 0u);
        EXPECT_EQ(slot->depth, 0u);
        EXPECT_EQ(slot->bound, Exact);
        EXPECT_EQ(slotScore(*slot), -8100);
    }
}

TEST_F(NodeSearch, CaptureLeavingKingAndMinorAgainstKingScoresZeroUnsearched) {
    // Nc4xe5 leaves king and knight against king; the black king could take
    // back, but the position is not searched further.
    reach("8/5k2/8/4r3/2N5/8/8/7K b - -", encode(F7, F6));
    ASSERT_LT(evaluate(), 0);
    EXPECT_EQ(quiesce(0, -8100, 8100), 0);
    EXPECT_EQ(Node->best->move, encode(C4, E5, Capture));
    EXPECT_EQ(thisThread.nodes, 1u);
}

TEST_F(NodeSearch, QuiescenceFloorScoresMovesByTheEvaluationAfterThem) {
    // Qd1xd5 wins a pawn unless the e6 pawn's recapture is seen.
    const Move queenTakes = encode(D1, D5, Capture);
    reach("5k2/8/4p3/3p4/8/8/8/3QK3 b - -", encode(F8, E8));
    const int16_t standPat = evaluate();
    const int16_t afterCapture = evaluationAfter(queenTakes);
    ASSERT_GT(afterCapture, standPat);

    EXPECT_EQ(quiesce(QuiesceFloor, -8100, 8100), afterCapture);
    EXPECT_EQ(thisThread.nodes, 1u);

    thisThread.nodes = 0;
    clearHashTable();
    EXPECT_EQ(quiesce(QuiesceFloor + 1, -8100, 8100), standPat);
    EXPECT_EQ(thisThread.nodes, 2u);
}

// ---------------------------------------------------------------------------
// Alpha-beta

TEST_F(NodeSearch, TableEntryDecidesTheNodeBeforeItsMovesAreGenerated) {
    struct Case {
        const char* name;
        int ply;  // the node searches depth 2
        int depth;
        Bound bound;
        int16_t score;
        bool decides;
    };
    // The window is -100, 100.
    const Case cases[] = {
        {"exact of the same depth", 1, 2, Exact, 37, true},  {"exact, deeper", 1, 5, Exact, 37, true},
        {"exact, shallower", 1, 1, Exact, 37, false},        {"lower bound at beta", 1, 2, LowerBound, 100, true},
        {"lower bound inside", 1, 2, LowerBound, 37, false}, {"upper bound at alpha", 1, 2, UpperBound, -100, true},
        {"upper bound inside", 1, 2, UpperBound, 37, false}, {"at the root", 0, 5, Exact, 37, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        reach("4k3/8/8/3p4/8/8/4P3/4K3 w - -", encode(E1, D1), c.ply);
        remember(c.depth, c.bound, c.score, encode(E8, D7));
        thisThread.nodes = 0;
        PlyRecord* const node = nodeAt(c.ply);
        node->listEnd = node->moves;
        const int16_t score = alphaBeta(2, -100, 100);
        if (c.decides) {
            EXPECT_EQ(score, c.score);
            EXPECT_EQ(node->best, &node->placeholder);
            EXPECT_EQ(node->placeholder.score, c.score);
            EXPECT_EQ(node->needsMoves, 1);
            EXPECT_EQ(node->listEnd, node->moves);
            EXPECT_EQ(thisThread.nodes, 0u);
        } else {
            EXPECT_GT(thisThread.nodes, 0u);
            EXPECT_NE(node->best, &node->placeholder);
        }
    }
}

TEST_F(NodeSearch, TableMatesAreCountedFromTheEntrysPosition) {
    // The entry says how far the mate is from its own position; met three
    // plies from the root, the mate is three plies further from the root.
    struct Case {
        const char* name;
        int16_t stored, found;
    };
    const Case cases[] = {
        {"mating in three plies", 8097, 8094},
        {"mated in two plies", -8098, -8095},
        {"no mate", 700, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        reach("4k3/8/8/3p4/8/8/4P3/4K3 w - -", encode(E1, D1), 3);
        remember(5, Exact, c.stored, encode(E8, D7));
        EXPECT_EQ(alphaBeta(2, -8100, 8100), c.found);
    }
}

TEST_F(NodeSearch, HashMoveGoesFirstEvenWhenItIsAKiller) {
    const Move kingUp = encode(E1, E2), rookUp = encode(H1, H2), rookAcross = encode(H1, F1);
    struct Case {
        const char* name;
        Move hashMove, killer1, killer2;
        Move first, second;
    };
    const Case cases[] = {
        {"killers only", 0, rookUp, rookAcross, rookUp, rookAcross},
        {"hash move is the first killer", kingUp, kingUp, rookAcross, kingUp, rookAcross},
        {"hash move is the second killer", kingUp, rookUp, kingUp, kingUp, rookUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        reach("4k3/8/8/8/8/8/8/4K2R b - -", encode(E8, D8));
        if (c.hashMove)
            remember(0, UpperBound, 0, c.hashMove);
        Node->killer1 = c.killer1;
        Node->killer2 = c.killer2;
        alphaBeta(1, -8100, 8100);
        // Selection swaps each move searched to the front of the rest.
        EXPECT_EQ(Node->moves[0].move, c.first);
        EXPECT_EQ(Node->moves[1].move, c.second);
    }
}

TEST_F(NodeSearch, StopDuringTheThirdMoveReturnsTheBetterOfTheFirstTwo) {
    // The hash move e4 and the killer d4 are decided at once by the table;
    // the third move's subtree is far too deep to finish before the stop.
    const Move e4 = encode(E2, E4), d4 = encode(D2, D4);
    constexpr int Depth = 40;
    const auto decideAfter = [](Move move, int16_t score) {
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(move, undo);
        remember(60, Exact, score, 0);
        unmakeMove(move, undo);
    };

    // A stop that comes before the third move is made is tried again, later.
    for (int waitMs = 20;; waitMs *= 2) {
        ASSERT_LT(waitMs, 20000) << "the search never reached its third move";
        clearHashTable();
        clearKillersAndHistory();
        reach("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", encode(G8, F6));
        decideAfter(e4, 30);
        decideAfter(d4, -20);
        // Deep enough that no store from within the subtree replaces it.
        remember(Depth - 1, UpperBound, 0, e4);
        const HashEntry entry = *probed();
        Node->killer1 = d4;
        thisThread.nodes = 0;
        const Position before = pos;

        int16_t score = 0;
        std::thread stopper([waitMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            stopFlag = 1;
        });
        score = alphaBeta(Depth, -8100, 8100);
        stopper.join();
        stopFlag = 0;
        if (thisThread.nodes < 3)
            continue;

        EXPECT_EQ(score, 20);
        EXPECT_EQ(Node->best->move, d4);
        EXPECT_EQ(thisThread.currentPly, Node);
        EXPECT_STREQ(positionDifference(before, pos), "");
        ASSERT_NE(probed(), nullptr);
        EXPECT_EQ(dataOf(*probed()), dataOf(entry));
        break;
    }
}

TEST_F(NodeSearch, BookEntryNamesAMoveAndDecidesNothing) {
    // A book entry for the position after 1.e4 names 1...e5. Its depth,
    // bound and score are as a load leaves them (zero: exact, depth 0,
    // -8190), or as a search of another position left them in its slot.
    const Move e4 = encode(E2, E4), e5 = encode(E7, E5);
    struct Case {
        const char* name;
        int depth;  // of the search from the start position
        int bookDepth;
        int16_t bookScore;
    };
    const Case cases[] = {
        {"as loaded, met by the quiescence search", 1, 0, -8190},
        {"a deep exact score, met by the alpha-beta search", 2, 5, -500},
    };
    const auto search = [&](const Case& c, bool withBook) {
        clearHashTable();
        clearKillersAndHistory();
        // At the root.
        reach("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", encode(F6, G8), 0);
        if (withBook) {
            UndoBlock undo;
            saveUndoBlock(undo);
            makeMove(e4, undo);
            storeBookEntry(e5);
            EXPECT_EQ(probedSlot(), 0);
            changeEntry(writableBucket()[0], pos.hashKey, [&c](HashEntry& entry) {
                entry.depth = uint64_t(c.bookDepth);
                entry.score = uint64_t(c.bookScore + IllegalScore);
            });
            unmakeMove(e4, undo);
        }
        const int16_t score = alphaBeta(c.depth, -8100, 8100);
        return ScoredMove{score, nodeAt(0)->best->move};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoredMove plain = search(c, false);
        const ScoredMove withBook = search(c, true);
        EXPECT_EQ(withBook.score, plain.score);
        EXPECT_EQ(withBook.move, plain.move);
    }
}

// The selective parts at a mate's window: Black, to move, is mated next
// move whatever it plays (Rd8#), though the static score, a knight against a
// rook, is far above any mated bound. Neither the static score's cut nor a
// pass may claim the node escapes the mate.
TEST_F(NodeSearch, SelectiveSearchKeepsAMateAtAMatedWindow) {
    searchRoot.selective = true;
    struct Case {
        const char* name;
        int16_t alpha, beta;
    };
    // Mated at ply 3: Black's move, Rd8+, and no evasion.
    constexpr int16_t Mated = -(MateScore - 3);
    const Case cases[] = {
        {"the full window", -8100, 8100},
        {"a null window at the mate", Mated, int16_t(Mated + 1)},
        {"a null window just above it", int16_t(Mated + 1), int16_t(Mated + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int depth : {2, 3}) {
            clearHashTable();
            reach("7k/5K1p/7P/8/8/8/3R4/n7 w - -", encode(D2, D1));
            thisThread.rootDepth = uint32_t(depth + 1);
            const int16_t score = alphaBeta(depth, c.alpha, c.beta);
            if (c.alpha < Mated)
                EXPECT_EQ(score, Mated) << depth;
            else
                EXPECT_LE(score, c.alpha) << depth;
        }
    }
}

// A pass that cuts where no move does: after 1.Kh6 Black, to move, is in
// zugzwang and loses material whatever it plays, while the static score
// reaches beta and so does the reduced search after a pass. From the
// verifying depth on, the node itself, searched shallower, must confirm the
// pass's cut; here it does not, and the node fails low as the full-width
// search does.
TEST_F(NodeSearch, NullMoveVerificationKeepsAZugzwangsFailLow) {
    struct Case {
        int depth;
        int16_t beta;
    };
    const Case cases[] = {{8, -100}, {8, -50}, {9, -100}, {9, -50}};
    const auto search = [](const Case& c, bool selective) {
        searchRoot.selective = selective;
        clearHashTable();
        clearKillersAndHistory();
        reach("1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - -", encode(G5, H6));
        EXPECT_GE(evaluate(), c.beta);
        return alphaBeta(c.depth, int16_t(c.beta - 1), c.beta);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", beta " << c.beta);
        EXPECT_LT(search(c, false), c.beta);
        EXPECT_LT(search(c, true), c.beta);
    }
}

// A late quiet move reduced: White mates in two with 1.Kf7 Kh7 2.Rh1#, a
// king move that comes late in the order, and every other move is known from
// the table to lose. The reduced search cannot see the mate but beats alpha,
// so the move is searched again at full depth, and with the full window:
// the node's score is the mate's.
TEST_F(NodeSearch, ReducedMoveThatBeatsAlphaIsSearchedAgainAtFullDepth) {
    searchRoot.selective = true;
    const Move kf7 = encode(F6, F7);
    reach("6k1/8/5K2/8/8/8/8/6R1 b - -", encode(G8, H8));
    const ScoredMove* const end = generateMoves[pos.sideToMove](Node->moves);
    for (const ScoredMove* m = Node->moves; m < end; ++m) {
        if (m->move == kf7)
            continue;
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(m->move, undo);
        remember(60, Exact, 500, 0);
        unmakeMove(m->move, undo);
    }
    const int16_t score = alphaBeta(3, -8100, 8100);
    EXPECT_EQ(score, MateScore - 4);
    EXPECT_EQ(Node->best->move, kf7);
    // Late enough to be reduced at a node of the principal variation.
    EXPECT_GE(Node->best - Node->moves, 13);
}

// ---------------------------------------------------------------------------
// The selective search's soundness

// A position that repeats one of the search line's is a draw at once, at a
// halfmove clock of 4 too, whatever the table holds for it; one that repeats
// only the game before the root takes the game's threefold. The full-width
// search keeps the table's word.
TEST_F(NodeSearch, RepetitionInsideTheLineIsADrawBeforeTheTable) {
    const Move kd1 = encode(E1, D1), kd8 = encode(E8, D8), ke1 = encode(D1, E1), ke8 = encode(D8, E8);
    struct Case {
        const char* name;
        std::initializer_list<Move> game, line;
        bool draw;
    };
    const Case cases[] = {
        {"the root again, four plies on", {}, {kd1, kd8, ke1, ke8}, true},
        {"a position of the game once", {kd1, kd8, ke1, ke8}, {kd1, kd8}, false},
        {"a position of the game twice", {kd1, kd8, ke1, ke8, kd1, kd8, ke1, ke8}, {kd1, kd8}, true},
    };
    for (const Case& c : cases) {
        for (bool selective : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (selective ? ", selective" : ", full width"));
            searchRoot.selective = selective;
            clearHashTable();
            playLine("4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", c.game, c.line);
            remember(60, Exact, 500, 0);
            const int16_t score = alphaBeta(2, 499, 500);
            EXPECT_EQ(score, selective && c.draw ? 0 : 500);
        }
    }
}

// Black's rooks mate unless White checks for ever: 1.Qe8+ Kh7 2.Qh5+ Kg8
// repeats the node four plies on, and from that depth the perpetual is the
// node's score.
TEST_F(NodeSearch, PerpetualCheckIsSeenWhereTheLineFirstRepeats) {
    searchRoot.selective = true;
    for (int depth : {4, 5, 6}) {
        SCOPED_TRACE(depth);
        clearHashTable();
        clearKillersAndHistory();
        reach("8/6pk/8/7Q/8/8/rr6/6K1 b - - 0 1", encode(H7, G8));
        thisThread.rootDepth = uint32_t(depth + 1);
        EXPECT_EQ(alphaBeta(depth, -8100, 8100), 0);
    }
}

// On the selective search's principal variation the table names its move
// and nothing else: no entry cuts or narrows the window there, so the node's
// score and its stored bound are its own search's. At a null window an exact
// entry still decides.
TEST_F(NodeSearch, SelectiveSearchReadsNoBoundsOnThePrincipalVariation) {
    searchRoot.selective = true;
    const auto search = [&](int16_t alpha, int16_t beta, int entryDepth, Bound bound, int16_t stored) {
        clearHashTable();
        clearKillersAndHistory();
        reach("4k3/8/8/3p4/8/8/4P3/4K3 w - -", encode(E1, D1));
        if (entryDepth > 0)
            remember(entryDepth, bound, stored, 0);
        thisThread.nodes = 0;
        return alphaBeta(2, alpha, beta);
    };
    const int16_t own = search(-500, 500, 0, Exact, 0);
    ASSERT_GT(own, -400);
    ASSERT_LT(own, 400);
    struct Case {
        const char* name;
        int depth;
        Bound bound;
        int16_t stored;
    };
    const Case cases[] = {
        {"an exact entry, deeper", 9, Exact, int16_t(own + 50)},
        {"a lower bound inside the window", 2, LowerBound, int16_t(own + 50)},
        {"an upper bound inside the window", 2, UpperBound, int16_t(own - 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(-500, 500, c.depth, c.bound, c.stored), own);
        EXPECT_GT(thisThread.nodes, 0u);
        if (c.depth == 2) {
            // The node's own exact result replaced the bound of its depth.
            ASSERT_NE(probed(), nullptr);
            EXPECT_EQ(probed()->bound, Exact);
            EXPECT_EQ(slotScore(*probed()), own);
        }
    }
    EXPECT_EQ(search(int16_t(own - 1), own, 9, Exact, int16_t(own + 50)), own + 50);
    EXPECT_EQ(thisThread.nodes, 0u);
}

// The selective search stores the node's static evaluation with its result
// and finds it there again; the full-width search stores none.
TEST_F(NodeSearch, SelectiveSearchStoresTheStaticEvaluation) {
    for (bool selective : {false, true}) {
        SCOPED_TRACE(selective);
        searchRoot.selective = selective;
        clearHashTable();
        reach("4k3/8/8/3p4/8/8/4P3/4K3 w - -", encode(E1, D1));
        alphaBeta(2, -50, -49);
        ASSERT_NE(probed(), nullptr);
        EXPECT_EQ(slotStaticEval(*probed()), selective ? evaluate() : NoStaticEval);
    }
}

// Two queens against a bare king: nearly every move is a check, and
// extended every time a search to depth 6 took about 12000 nodes. Extended
// only for checks that lose nothing on their square and within twice the
// iteration's depth, it stays within half of that, and the mate stays the
// mate in two.
TEST_F(NodeSearch, CheckingSequencesStayWithinANodeBudget) {
    searchRoot.selective = true;
    constexpr int Depth = 6;
    reach("4k3/8/8/8/8/8/3QQ3/4K3 b - -", encode(E8, F8));
    thisThread.rootDepth = Depth + 1;
    EXPECT_EQ(alphaBeta(Depth, -8100, 8100), MateScore - 4);
    EXPECT_LT(thisThread.nodes, 6000u);
}

// A capture that cuts becomes a killer of the full-width search; the
// selective search keeps its killers for quiet moves, which the capture
// order does not reach.
TEST_F(NodeSearch, SelectiveSearchKillersAreQuietMoves) {
    const Move takesQueen = encode(E3, D4, Capture);
    for (bool selective : {false, true}) {
        SCOPED_TRACE(selective);
        searchRoot.selective = selective;
        clearHashTable();
        clearKillersAndHistory();
        reach("4k3/8/8/3q4/8/4P3/8/4K3 b - -", encode(D5, D4));
        EXPECT_GE(alphaBeta(2, -100, -99), -99);
        EXPECT_EQ(Node->best->move, takesQueen);
        EXPECT_EQ(Node->killer1, selective ? Move(0) : takesQueen);
    }
}

// The singular test searches the node without its table move: that search
// neither reads nor writes the node's entry, never plays the move, and
// without any other legal move only fails low, neither mated nor stalemated.
TEST_F(NodeSearch, SearchWithoutTheTableMoveLeavesTheNodesEntry) {
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove, excluded;
        int16_t stored;
    };
    const Case cases[] = {
        // Rxd5 wins the queen; without it White is a queen down.
        {"the winning capture", "4k3/8/8/3q4/8/8/3R4/1K6 b - -", encode(E8, F8), encode(D2, D5, Capture), 500},
        // Bf1 is the only answer to the rook's check.
        {"the only move, in check", "4r2k/8/8/8/8/3B4/6PP/7K b - -", encode(E8, E1), encode(D3, F1), 0},
        // a4 is the only move, a rook down: no stalemate without it.
        {"the only move", "3k2r1/8/8/8/8/P6p/7P/7K b - -", encode(D8, C8), encode(A3, A4), -300},
    };
    searchRoot.selective = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        clearKillersAndHistory();
        reach(c.fen, c.lastMove);
        remember(9, LowerBound, c.stored, c.excluded);
        const HashSlot* bucket = currentBucket();
        const uint64_t before[2] = {bucket[0].data.load(), bucket[1].data.load()};
        const int16_t singularBeta = int16_t(c.stored - 2 * 8);
        Node->excluded = c.excluded;
        const int16_t score = alphaBeta(4, int16_t(singularBeta - 1), singularBeta);
        Node->excluded = 0;
        EXPECT_LT(score, singularBeta);
        EXPECT_NE(Node->best->move, c.excluded);
        EXPECT_EQ(bucket[0].data.load(), before[0]);
        EXPECT_EQ(bucket[1].data.load(), before[1]);
    }
}

// The zugzwang of the verification test, below the verifying depth: a pass
// reaches beta and cuts the node that in truth fails low, unless the table
// says it fails low, even from an entry too shallow to decide the node.
TEST_F(NodeSearch, NoNullMoveWhereTheTableSaysTheNodeFailsLow) {
    searchRoot.selective = true;
    constexpr int16_t Beta = -50;
    for (bool entry : {false, true}) {
        SCOPED_TRACE(entry);
        clearHashTable();
        clearKillersAndHistory();
        reach("1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - -", encode(G5, H6));
        ASSERT_GE(evaluate(), Beta);
        if (entry)
            remember(1, UpperBound, int16_t(Beta - 200), 0);
        const int16_t score = alphaBeta(5, int16_t(Beta - 1), Beta);
        if (entry)
            EXPECT_LT(score, Beta);
        else
            EXPECT_GE(score, Beta);
    }
}

// Castling through an attacked square is refused by the reply's generator;
// the table may hold the same position from a legal path (castled before
// the rook came), which must not make the castling legal.
TEST_F(NodeSearch, AnUnsettledCastlingTakesNoTableWord) {
    for (bool selective : {false, true})
        for (int depth : {0, 3}) {
            SCOPED_TRACE(std::to_string(selective) + " " + std::to_string(depth));
            searchRoot.selective = selective;
            clearHashTable();
            reach("4kr2/8/8/8/8/8/8/4K2R w K - 0 1", encode(E1, G1, CastleWhiteShort));
            remember(9, Exact, 50, 0);
            const int16_t score = depth ? alphaBeta(depth, -100, -99) : quiesce(0, -100, -99);
            EXPECT_EQ(score, IllegalScore);
        }
}
