// The root control: iterative deepening steered through a scripted stand-in
// for the root's alpha-beta search, and the principal variation.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "search/search.h"
#include "tests/search_support.h"
#include "tests/scratch.h"
#include "tests/table_support.h"

namespace {

constexpr Move PawnE4 = encodeMove(E2, E4, Quiet);
constexpr Move PawnD4 = encodeMove(D2, D4, Quiet);
constexpr Move PawnC4 = encodeMove(C2, C4, Quiet);
constexpr Move KnightF3 = encodeMove(G1, F3, Quiet);

struct Call {
    int depth;
    int16_t alpha, beta;
    bool failLow;  // failLowFlag while this search ran

    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* out) {
    *out << "(" << c.depth << ", " << c.alpha << ", " << c.beta << (c.failLow ? ", fail low)" : ")");
}

// One scripted result of the root's search.
struct Step {
    int16_t score;
    Move move = PawnE4;
    bool stop = false;   // the main thread stops the search meanwhile
    bool force = false;  // the main thread switches to Force meanwhile
    // A move searched first, with this score, that the result's move beat.
    Move beaten = 0;
    int16_t beatenScore = 0;
    // The root's entry in slot 0, d4 at 33, written meanwhile at this depth
    // (a helper's, or the depth's own fail high); none at 0.
    int entryDepth = 0;
};

std::vector<Call> calls;
std::vector<Step> script;
size_t nextStep;

// The lines the root reports, as the front end would show them.
struct Line {
    uint32_t depth;
    int16_t score;
    std::string variation;
};
std::vector<Line> lines;

void recordLine(uint32_t depth, uint32_t, int16_t score, uint64_t, const char* variation) {
    lines.push_back({depth, score, variation});
}

// Records the window, and returns the next scripted result with its move as
// the root's best. A search past the end of the script is stopped.
int16_t scriptedSearch(int depth, int16_t alpha, int16_t beta) {
    calls.push_back({depth, alpha, beta, failLowFlag != 0});
    const Step step = nextStep < script.size() ? script[nextStep++] : Step{0, PawnE4, true};
    PlyRecord* root = thisThread.currentPly;
    ScoredMove* best = root->moves;
    if (step.beaten)
        *best++ = {step.beatenScore, step.beaten};
    *best = {step.score, step.move};
    root->best = best;
    root->listEnd = best + 1;
    if (step.entryDepth)
        placeEntry(writableBucket()[0], pos.hashKey, step.entryDepth, Exact, 1, 33, PawnD4);
    if (step.stop)
        stopFlag = 1;
    if (step.force)
        engineState = Force;
    return step.score;
}

// The log, opened in a directory of its own for one test and closed when
// the test ends: everywhere else in the tests, as in every program but the
// engine, its entries are dropped.
class OpenLog {
public:
    OpenLog() {
        if (directory_.made())
            openLog(directory_.file(LogFileName).c_str());
    }
    ~OpenLog() {
        std::lock_guard<std::mutex> lock(logMutex);
        if (std::ofstream* file = logFile())
            file->close();
    }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    bool opened() const { return logFile() && logFile()->is_open(); }
    std::string text() const {
        std::ifstream in(directory_.file(LogFileName));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::ofstream* logFile() { return dynamic_cast<std::ofstream*>(&logStream()); }

    ScratchDir directory_{"trovik-root-test"};  // removed once the destructor has closed the log
};

class RootControl : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_TRUE(setupPosition(StartFen));
        rootSearch = scriptedSearch;
    }

    // One search of the root through the script.
    static void run(const std::vector<Step>& steps) {
        script = steps;
        nextStep = 0;
        calls.clear();
        lines.clear();
        stopFlag = 0;
        engineState = Waiting;
        searchBoard();
    }

    // Writes the root's entry into slot 0 or slot 1 of its bucket. In slot 1
    // the probe at the start finds it, but the reconciliation at the end,
    // which reads slot 0 only, does not: slot 0 then holds another position.
    static void remember(int slot, int depth, Bound bound, int16_t score, Move move, uint16_t age = 1) {
        HashSlot* bucket = writableBucket();
        if (slot == 1)
            placeEntry(bucket[0], pos.hashKey ^ (uint64_t(1) << 32), 0, Exact, 1, -IllegalScore, 0);
        placeEntry(bucket[slot], pos.hashKey, depth, bound, age, score, move);
    }

    // Depth 8 after a remembered depth 7 of 40 with the depth's scores in
    // turn, the last one KnightF3's: the windows searched, the depth's result
    // kept when depth 9 is stopped.
    static void expectWindows(const std::vector<int16_t>& scores, const std::vector<Call>& expected) {
        clearHashTable();
        remember(1, 7, Exact, 40, PawnD4);
        std::vector<Step> steps;
        for (size_t i = 0; i < scores.size(); ++i)
            steps.push_back({scores[i], i + 1 == scores.size() ? KnightF3 : PawnC4});
        run(steps);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(searchResult().move, KnightF3);
        EXPECT_EQ(searchResult().score, scores.back());
        EXPECT_EQ(failLowFlag, 0);
    }
};

}  // namespace

TEST_F(RootControl, FirstDepthAndWindowComeFromTheTable) {
    struct Case {
        const char* name;
        bool entry;
        int depth;
        Bound bound;
        int16_t score;
        uint16_t age;
        bool mateBefore;  // a mate was found by the last search
        Call first;
        // The result when the first search is stopped: the table's, when its
        // exact entry started the search deeper; otherwise the stop waits
        // for the first iteration, whose result the script gives.
        ScoredMove result;
    };
    const ScoredMove searched = {0, PawnE4};
    const Case cases[] = {
        {"no entry", false, 0, Exact, 0, 1, false, {2, -8100, 8100, false}, searched},
        {"exact, depth 6", true, 6, Exact, 25, 1, false, {7, -5, 55, false}, {25, PawnD4}},
        {"exact, depth 1", true, 1, Exact, 25, 1, false, {2, -8100, 8100, false}, searched},
        {"lower bound, depth 1", true, 1, LowerBound, 40, 1, false, {2, -8100, 8100, false}, searched},
        {"lower bound, depth 3", true, 3, LowerBound, 40, 1, false, {2, 40, 8100, false}, searched},
        {"upper bound, depth 3", true, 3, UpperBound, -20, 1, false, {2, -8100, -20, false}, searched},
        // A book entry's depth, bound and score are no search's result.
        {"book entry", true, 6, Exact, 25, 0, false, {2, -8100, 8100, false}, searched},
        {"after a mate, no probe", true, 6, Exact, 25, 1, true, {2, -8100, 8100, false}, searched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        if (c.entry)
            remember(1, c.depth, c.bound, c.score, PawnD4, c.age);
        mateFlag = c.mateBefore;
        run({});
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.first);
        EXPECT_EQ(calls.back().depth, c.first.depth);
        EXPECT_EQ(searchResult().move, c.result.move);
        EXPECT_EQ(searchResult().score, c.result.score);
        EXPECT_FALSE(mateFlag);
    }
}

TEST_F(RootControl, ReSearchWindowsAfterAFailedAspiration) {
    struct Case {
        const char* name;
        std::vector<int16_t> scores;  // at depth 8, whose window is 10, 70
        std::vector<Call> expected;   // the depth-8 searches and the first of depth 9
    };
    const Case cases[] = {
        {"inside", {40}, {{8, 10, 70, false}, {9, 10, 70, false}}},
        {"fail low", {3, -50}, {{8, 10, 70, false}, {8, -8100, 4, true}, {9, -80, -20, false}}},
        {"fail low, then above",
         {3, 4, 12},
         {{8, 10, 70, false}, {8, -8100, 4, true}, {8, -8100, 8100, true}, {9, -18, 42, false}}},
        {"fail low, then at the floor",
         {3, -8100, -60},
         {{8, 10, 70, false}, {8, -8100, 4, true}, {8, -8100, 8100, true}, {9, -90, -30, false}}},
        {"fail high", {75, 90}, {{8, 10, 70, false}, {8, 74, 8100, false}, {9, 60, 120, false}}},
        {"fail high, then below",
         {75, 74, 50},
         {{8, 10, 70, false}, {8, 74, 8100, false}, {8, -8100, 8100, false}, {9, 20, 80, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectWindows(c.scores, c.expected);
    }
}

// What the time manager reads once the script's iterations have completed:
// the last depth, how many in a row kept its move, how far its score fell
// below the mean of the two before. A re-search after a fail low counts as
// its depth's one result.
TEST_F(RootControl, EachIterationPublishesTheBestMovesStability) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // from depth 2
        MoveStability expected;
    };
    const Case cases[] = {
        {"the first depth", {{20}}, {2, 1, 0}},
        {"kept, the score swinging", {{20}, {22}, {18}, {21}}, {5, 4, 0}},
        {"kept, the score falling", {{40}, {40}, {40}, {15}}, {5, 4, 25}},
        {"changed at the last depth", {{20}, {20}, {20}, {15, PawnD4}}, {5, 1, 5}},
        {"changed and changed back", {{20}, {20, PawnD4}, {20}}, {4, 1, 0}},
        {"a fail low resolved", {{40}, {40}, {5}, {-10}}, {4, 3, 50}},
        {"a score past the bound counts as the bound", {{2500}, {20}, {20}}, {3, 2, 1980}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.steps);
        const MoveStability published = moveStability();
        EXPECT_EQ(published.depth, c.expected.depth);
        EXPECT_EQ(published.stableDepths, c.expected.stableDepths);
        EXPECT_EQ(published.scoreDrop, c.expected.scoreDrop);
    }
}

// The selective search's window is 20 either side of the last score, and a
// fail widens only the failing side, from the score, by a delta that grows
// by half with each fail: a score that jumps is reached in a few steps.
TEST_F(RootControl, SelectiveWindowsWidenTheFailingSide) {
    struct Case {
        const char* name;
        std::vector<int16_t> scores;  // at depth 8, whose window is 20, 60
        std::vector<Call> expected;   // the depth-8 searches and the first of depth 9
    };
    const Case cases[] = {
        {"inside", {40}, {{8, 20, 60, false}, {9, 20, 60, false}}},
        {"a jump up",
         {200, 250, 270},
         {{8, 20, 60, false}, {8, 20, 230, false}, {8, 20, 295, false}, {9, 250, 290, false}}},
        {"fail low", {3, -20}, {{8, 20, 60, false}, {8, -27, 60, true}, {9, -40, 0, false}}},
        {"fail high, then low",
         {75, 10, 15},
         {{8, 20, 60, false}, {8, 20, 105, false}, {8, -35, 105, true}, {9, -5, 35, false}}},
        // A mate within the depth ends the search.
        {"up to the mate bound", {100, 8090, 8095}, {{8, 20, 60, false}, {8, 20, 130, false}, {8, 20, 8100, false}}},
    };
    searchRoot.selective = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectWindows(c.scores, c.expected);
    }
}

// A stopped iteration of the selective search leaves the move that beat the
// last depth's best, searched first, inside the window, unless the table's
// entry is deeper than the stopped depth (a helper's); otherwise the entry
// has the last word, as it always has without the option.
TEST_F(RootControl, SelectiveSearchKeepsAStoppedIterationsProvenMove) {
    struct Case {
        const char* name;
        bool selective;
        Step stopped;  // depth 3, whose window is -10, 30, after 10 for e4 at depth 2
        ScoredMove result;
    };
    const Case cases[] = {
        {"c4 beat e4", true, {12, PawnC4, true, false, PawnE4, 5}, {12, PawnC4}},
        {"c4 beat e4, an entry of the stopped depth", true, {12, PawnC4, true, false, PawnE4, 5, 3}, {12, PawnC4}},
        {"c4 beat e4, a deeper entry", true, {12, PawnC4, true, false, PawnE4, 5, 4}, {33, PawnD4}},
        {"c4 beat e4, the option off", false, {12, PawnC4, true, false, PawnE4, 5}, {33, PawnD4}},
        {"c4 beat d4, not the last depth's best", true, {12, PawnC4, true, false, PawnD4, 5}, {33, PawnD4}},
        {"c4 beat e4 below the window", true, {-50, PawnC4, true, false, PawnE4, -60}, {33, PawnD4}},
    };
    iterationReport = recordLine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        searchRoot.selective = c.selective;
        clearHashTable();
        remember(0, 1, Exact, 33, PawnD4);
        run({{10, PawnE4}, c.stopped});
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], (Call{3, int16_t(c.selective ? -10 : -20), int16_t(c.selective ? 30 : 40), false}));
        EXPECT_EQ(searchResult().move, c.result.move);
        EXPECT_EQ(searchResult().score, c.result.score);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().score, c.result.score);
        EXPECT_EQ(lines.back().depth, c.result.move != PawnD4 ? 3u
                                      : c.stopped.entryDepth  ? uint32_t(c.stopped.entryDepth)
                                                              : 1u);
    }
}

TEST_F(RootControl, IterationsBelowDepthFiveAreNotLogged) {
    OpenLog opened;
    ASSERT_TRUE(opened.opened());
    run({{0}, {0}, {0}, {0}, {0}});
    ASSERT_EQ(calls.size(), 6u);
    std::istringstream log(opened.text());
    std::vector<int> logged;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("-E:N= ", 0) == 0)
            logged.push_back(std::stoi(line.substr(line.find('\t') + 1)));
    }
    EXPECT_EQ(logged, (std::vector<int>{5, 6}));
}

TEST_F(RootControl, ForceEndsTheSearchAfterTheCurrentIteration) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        size_t searches;
    };
    const Case cases[] = {
        {"in a plain iteration", {{10, PawnE4}, {12, PawnD4, false, true}}, 2},
        {"in a fail low, which is still resolved", {{10, PawnE4}, {-100, PawnC4, false, true}, {-110, PawnD4}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
        EXPECT_EQ(calls.size(), c.searches);
        EXPECT_EQ(calls.back().depth, 3);
        EXPECT_EQ(searchResult().move, PawnD4);
        EXPECT_EQ(searchResult().score, c.script.back().score);
        EXPECT_EQ(stopFlag, 0);
    }
}

TEST_F(RootControl, StoppedSearchIsReconciledWithSlotZero) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        ScoredMove result;
        bool failLow;
    };
    // Slot 0 holds the root with the move d4 and the score 33, of depth 1.
    // The last line reported names the move and score the search leaves.
    iterationReport = recordLine;
    const Case cases[] = {
        {"stopped in depth 3", {{10, PawnE4}, {12, PawnC4, true}}, {33, PawnD4}, false},
        {"stopped re-searching a fail low: the last iteration stands",
         {{10, PawnE4}, {-100, PawnC4}, {-90, PawnC4, true}},
         {10, PawnE4},
         true},
        {"stopped in the full window after a fail low: the table's move",
         {{10, PawnE4}, {-100, PawnC4}, {-99, PawnC4}, {-50, PawnC4, true}},
         {33, PawnD4},
         false},
        {"stopped re-searching a fail high: the table's move",
         {{10, PawnE4}, {100, PawnC4}, {120, PawnC4, true}},
         {33, PawnD4},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        remember(0, 1, Exact, 33, PawnD4);
        run(c.script);
        EXPECT_EQ(calls.size(), c.script.size());
        EXPECT_EQ(searchResult().move, c.result.move);
        EXPECT_EQ(searchResult().score, c.result.score);
        EXPECT_EQ(failLowFlag != 0, c.failLow);
        ASSERT_FALSE(lines.empty());
        char move[8];
        moveToText(move, c.result.move);
        EXPECT_EQ(lines.back().variation.substr(0, 5), std::string(move) + " ");
        EXPECT_EQ(lines.back().score, c.result.score);
        EXPECT_EQ(lines.back().depth, c.result.move == PawnD4 ? 1u : 2u);
    }
}

TEST_F(RootControl, RepeatingTableMoveIsDoubtedAndTheNewSearchStands) {
    // Ra2-a1 would bring about the position after 2.Ra1 a third time.
    ASSERT_TRUE(setupPosition("3k4/8/8/8/8/8/8/R6K b - - 0 1"));
    UndoBlock undo[7];
    int made = 0;
    for (Move move :
         {encodeMove(D8, E8, Quiet), encodeMove(A1, B1, Quiet), encodeMove(E8, D8, Quiet), encodeMove(B1, A1, Quiet),
          encodeMove(D8, E8, Quiet), encodeMove(A1, A2, Quiet), encodeMove(E8, D8, Quiet)}) {
        saveUndoBlock(undo[made]);
        makeMove(move, undo[made++]);
    }
    const Move repeating = encodeMove(A2, A1, Quiet);
    const Move other = encodeMove(A2, A7, Quiet);
    remember(0, 9, Exact, 40, repeating);

    run({{500, other}, {520, other}});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{2, 0, 30, false}));
    EXPECT_EQ(slotEntry(writableBucket()[0]).depth, 8u);
    EXPECT_EQ(searchResult().move, other);
    EXPECT_EQ(searchResult().score, 520);
}

TEST(PrincipalVariation, FollowsSlotZeroAndSaysHowItEnds) {
    const Move line[] = {PawnE4, encodeMove(E7, E5, Quiet)};
    struct Case {
        const char* name;
        bool lastStored;
        int16_t lastScore;  // the entry after the line, with no move
        int count;
        const char* text;
    };
    const Case cases[] = {
        {"runs out of the table", false, 0, 10, "e2e4 e7e5 NOE "},
        {"ends in a checkmate", true, -8097, 10, "e2e4 e7e5 # "},
        {"ends in a draw", true, 0, 10, "e2e4 e7e5 draw "},
        {"ends at the count", true, -8097, 1, "e2e4 "},
        {"no moves asked for", true, -8097, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setupPosition(StartFen));
        clearHashTable();
        UndoBlock undo[2];
        for (int i = 0; i < 2; ++i) {
            storeHash(SearchStore, 5 - i, 0, Exact, line[i]);
            saveUndoBlock(undo[i]);
            makeMove(line[i], undo[i]);
        }
        if (c.lastStored)
            storeHash(SearchStore, 3, c.lastScore, Exact, 0);
        for (int i = 1; i >= 0; --i)
            unmakeMove(line[i], undo[i]);

        const Position before = pos;
        const HistoryEntry* top = pos.historyTop;
        thisThread.currentPly = thisThread.plyStack + 1;
        char text[64];
        std::memset(text, 'x', sizeof text);
        principalVariation(text, c.count, 0);
        EXPECT_STREQ(text, c.text);
        EXPECT_STREQ(positionDifference(before, pos), "");
        EXPECT_EQ(pos.historyTop, top);
        EXPECT_EQ(thisThread.currentPly, thisThread.plyStack + 1);
        thisThread.currentPly = thisThread.plyStack;
    }
    clearHashTable();
}

// A castling waits in the search for the reply that settles it; the line read
// from the table must make its moves the same way, or the move after the
// reply is tried with the castled king still on its pseudo-square.
TEST(PrincipalVariation, PassesACastlingAsTheSearchDoes) {
    const Move line[] = {encodeMove(E1, G1, CastleWhiteShort), encodeMove(A8, D8, Quiet), encodeMove(A1, B1, Quiet)};
    ASSERT_TRUE(setupPosition("r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1"));
    clearHashTable();
    UndoBlock undo[3];
    ScoredMove list[MaxMoves];
    for (int i = 0; i < 3; ++i) {
        storeHash(SearchStore, 5 - i, 0, Exact, line[i]);
        ASSERT_NE(generateMoves[pos.sideToMove](list), nullptr);  // settles, as in the search
        saveUndoBlock(undo[i]);
        makeMove(line[i], undo[i]);
    }
    for (int i = 2; i >= 0; --i)
        unmakeMove(line[i], undo[i]);

    const Position before = pos;
    thisThread.currentPly = thisThread.plyStack + 1;
    char text[64];
    principalVariation(text, 10, 0);
    EXPECT_STREQ(text, "e1g1 a8d8 a1b1 NOE ");
    EXPECT_STREQ(positionMismatch(), "");
    EXPECT_STREQ(positionDifference(before, pos), "");
    thisThread.currentPly = thisThread.plyStack;
    clearHashTable();
}
