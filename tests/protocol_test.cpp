#include <gtest/gtest.h>

#include <iterator>

#include "engine/engine.h"
#include "engine_process.h"
#include "search/search.h"

TEST(Harness, AnEngineLeftRunningIsEndedAndItsDirectoryRemoved) {
    pid_t pid;
    std::string directory;
    {
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(handshake(engine));
        pid = engine.pid();
        directory = engine.directory();
    }
    EXPECT_EQ(kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_FALSE(std::filesystem::exists(directory)) << directory;
}

// Whole sessions, byte for byte: what the engine prints, its exit status and
// its log.
struct SessionCase {
    const char* name;
    std::string input;
    std::string output;
    std::string log;
};

TEST(Protocol, SessionsAreAnsweredAndLoggedByteForByte) {
    const std::string features =
        "\nfeature done=0\nfeature setboard=1\nfeature myname=\"Trovik\" ping=1 analyze=1 sigint=0 sigterm=0\n"
        "feature smp=1 memory=1\nfeature exclude=1\n" +
        std::string(TablebasesBuilt ? "feature egt=\"gaviota\"\n" : "") +
        "feature option=\"Full clock -check 0\"\nfeature option=\"Own book -check 1\"\n"
        "feature option=\"MultiPV -spin 1 1 64\"\nfeature option=\"Selective search -check 0\"\n"
        "feature option=\"Full evaluation -check 0\"\nfeature option=\"Limit strength -check 0\"\n"
        "feature option=\"Elo -spin 1800 1000 2600\"\nfeature done=1\n";
    const SessionCase cases[] = {
        {"handshake", "xboard\nprotover 2\nquit\n", features, "::cmd:: protover\n::cmd:: 2\n::cmd:: quit\n"},
        {"another first token is warned about and the handshake goes on", "hello\nquit\n",
         "Engine works only with xboard protocol ver. 2\n" + features, "::cmd:: quit\n"},
        {"the end of input ends like quit", "xboard\nprotover 2\nforce", features,
         "::cmd:: protover\n::cmd:: 2\n::cmd:: force\n"},
        {"the arguments of time and level are not logged and unknown tokens are",
         "xboard\nlevel 40 0:30 0\ntime 3000 otim 2900\naccepted done\nquit\n", features,
         "::cmd:: level\n::cmd:: time\n::cmd:: accepted\n::cmd:: done\n::cmd:: quit\n"},
        {"a long token is cut in the log and ignored", "xboard\n" + std::string(300, 'x') + "\nquit\n", features,
         "::cmd:: " + std::string(255, 'x') + "\n::cmd:: quit\n"},
        {"quit matches by prefix", "xboard\nquitting\nforce\n", features, "::cmd:: quitting\n"},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = runSession(c.input);
        EXPECT_EQ(session.output, c.output);
        EXPECT_EQ(session.log, c.log);
        EXPECT_EQ(session.status, 0);
    }
}

// The clock settings, through the same routines the command loop calls.
struct ClockCase {
    const char* moves;
    const char* increment;
    long centiseconds;
    uint32_t budgetMs;
};

// Each test sets the level and the clock by hand, from the engine's start-up
// settings, and leaves them so.
class ClockSettings : public testing::Test {
protected:
    void SetUp() override { resetClock(); }
    void TearDown() override { resetClock(); }
};

TEST_F(ClockSettings, BudgetFollowsTheClockAndTheLevel) {
    const ClockCase cases[] = {
        {"40", "0", 30000, 7470},  // (30000 - 100) / 40 centiseconds
        {"40", "0", 199, 40},      // no margin below 2 seconds
        {"40", "0", 200, 20},
        {"0", "12", 12000, 12000 + 2970},  // 0 moves per control means 40
        {"40", "0", 150, 30},
        {"30", "0.1", 1000, 100 + 300},         // fractional increments, in milliseconds
        {"40", "0", -50, 0},                    // an overdrawn clock moves at once
        {"40", "0", 99999999999L, 536870880},   // readings past 2^31 - 1 count as that much
        {"1", "0", 99999999999L, 4294967295u},  // and the budget stops at the largest it holds
    };
    for (const ClockCase& c : cases) {
        setLevel(c.moves, "5", c.increment);
        setClock(c.centiseconds);
        EXPECT_EQ(timeControl.moveBudgetMs, c.budgetMs) << c.moves << " " << c.increment << " " << c.centiseconds;
    }
}

TEST_F(ClockSettings, LevelFieldsThatAreNotNumbersChangeNothing) {
    setLevel("40", "0:30", "0");
    EXPECT_EQ(timeControl.movesPerControl, 40u);
    EXPECT_EQ(timeControl.incrementMs, 0u);
    setLevel("x", "1", "y");
    EXPECT_EQ(timeControl.movesPerControl, 40u);
    EXPECT_EQ(timeControl.incrementMs, 0u);
    setLevel("0", "0:02", "0.5");
    EXPECT_EQ(timeControl.movesPerControl, 40u);
    EXPECT_EQ(timeControl.incrementMs, 500u);
}

TEST_F(ClockSettings, NoMoveMaySpendTheWholeClock) {
    for (long centiseconds : {0L, 10L, 300L, 3000L, 30000L}) {
        setClock(centiseconds);
        EXPECT_LT(spendableMs(), std::max<uint32_t>(timeControl.clockMs, 1u)) << centiseconds;
    }
}

// Each move's time as the time manager plans it, from either protocol's
// clock: the kind of think, the budget, the limit with extra time after a
// fail low, and the answer at once.
struct PlanCase {
    const char* name;
    void (*clock)();
    bool firstOutOfBook;
    MoveTime::Kind kind;
    uint32_t budgetMs, limitMs;
    bool answerAtOnce;
};

void checkPlans(const PlanCase* begin, const PlanCase* end) {
    for (const PlanCase* c = begin; c < end; ++c) {
        SCOPED_TRACE(c->name);
        resetClock();
        searchRoot.depthLimit = MaxDepth;
        searchRoot.nodeLimit = UINT64_MAX;
        c->clock();
        const MoveTime time = planMoveTime(c->firstOutOfBook);
        EXPECT_EQ(time.kind, c->kind);
        if (time.kind != MoveTime::Timed)
            continue;
        EXPECT_EQ(time.budgetMs, c->budgetMs);
        EXPECT_EQ(time.limitMs, c->limitMs);
        EXPECT_EQ(time.answerAtOnce, c->answerAtOnce);
    }
    searchRoot.depthLimit = MaxDepth;
    searchRoot.nodeLimit = UINT64_MAX;
}

TEST_F(ClockSettings, XboardClocksPlanEachMove) {
    const PlanCase cases[] = {
        // (30000 - 100) / 40 centiseconds; extra time up to the clock less its margin of 15200 ms.
        {"level and time", [] { setLevel("40", "5", "0"), setClock(30000); }, false, MoveTime::Timed, 7470, 156870,
         false},
        {"out of the book: three times", [] { setLevel("40", "5", "0"), setClock(30000); }, true, MoveTime::Timed,
         22410, 284800, false},
        {"out of the book, 5 moves a control: half", [] { setLevel("5", "5", "0"), setClock(30000); }, true,
         MoveTime::Timed, 29900, 104650, false},
        {"the own clock before any time", [] { setLevel("40", "5", "0"); }, false, MoveTime::Timed, 7470, 156870,
         false},
        {"st: a second less the latency allowance", [] { setMoveTime("1"); }, true, MoveTime::Timed, 950, 950, false},
        {"sd without any clock: to the depth", [] { searchRoot.depthLimit = 5; }, false, MoveTime::UntilDone, 0, 0,
         false},
        {"sd with a level: the own clock", [] { setLevel("40", "5", "0"), searchRoot.depthLimit = 5; }, false,
         MoveTime::Timed, 7470, 156870, false},
        {"almost no time: at once", [] { setClock(40); }, false, MoveTime::Timed, 10, 10, true},
        {"overdrawn", [] { setClock(-3); }, false, MoveTime::Timed, 0, 0, true},
    };
    checkPlans(std::begin(cases), std::end(cases));
}

TEST_F(ClockSettings, UciClocksPlanEachMove) {
    const PlanCase cases[] = {
        {"wtime, winc, movestogo", [] { readGoClock({.clockMs = 60000, .incrementMs = 1000, .movesToGo = 20}); }, false,
         MoveTime::Timed, 3950, 43450, false},
        {"out of the book", [] { readGoClock({.clockMs = 60000}); }, true, MoveTime::Timed, 4410, 56800, false},
        {"movetime", [] { readGoClock({.moveTimeMs = 500}); }, true, MoveTime::Timed, 450, 450, false},
        {"movetime beyond the clock", [] { readGoClock({.clockMs = 300, .moveTimeMs = 500}); }, false, MoveTime::Timed,
         250, 250, false},
        {"movetime 0", [] { readGoClock({.moveTimeMs = 0}); }, false, MoveTime::Timed, 0, 0, true},
        {"wtime 0", [] { readGoClock({.clockMs = 0}); }, false, MoveTime::Timed, 0, 0, true},
        {"depth", [] { readGoClock({.depth = 5}); }, false, MoveTime::UntilDone, 0, 0, false},
        {"nodes", [] { readGoClock({.nodes = 1000}); }, false, MoveTime::UntilDone, 0, 0, false},
        {"infinite", [] { readGoClock({.infinite = true}); }, false, MoveTime::UntilStopped, 0, 0, false},
        {"nothing at all", [] { readGoClock({}); }, false, MoveTime::UntilDone, 0, 0, false},
    };
    checkPlans(std::begin(cases), std::end(cases));
    // The go's limits go to the search's root.
    readGoClock({.depth = 5, .mate = 2, .nodes = 1000});
    EXPECT_EQ(searchRoot.depthLimit, 3u);
    EXPECT_EQ(searchRoot.nodeLimit, 1000u);
    readGoClock({});
    EXPECT_EQ(searchRoot.depthLimit, uint32_t(MaxDepth));
    EXPECT_EQ(searchRoot.nodeLimit, UINT64_MAX);
}

// The share of the budget by the best move's stability: less the longer the
// move has held, more when it has just changed or the score falls, most
// while failing low, never more than twice the budget.
TEST(TimeByStability, ShareOfTheBudget) {
    struct Case {
        uint32_t stableDepths, scoreDrop;
        bool failingLow;
        uint32_t percent;
    };
    const Case cases[] = {
        {0, 0, false, 160}, {1, 0, false, 160},  {3, 0, false, 100},    {6, 0, false, 55},     {40, 0, false, 55},
        {6, 30, false, 85}, {3, 25, false, 125}, {3, 1000, false, 160}, {1, 1000, false, 200}, {6, 0, true, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stabilityPercent(c.stableDepths, c.scoreDrop, c.failingLow), c.percent)
            << c.stableDepths << " depths, " << c.scoreDrop << " cp" << (c.failingLow ? ", failing low" : "");
}

// Only the selective search on a clock is timed by stability: up to three
// budgets, or the budget and half of what the clock could spend beyond it.
TEST_F(ClockSettings, SelectiveSearchOnAClockIsTimedByStability) {
    struct Case {
        const char* name;
        GoClock go;
        bool selective, limited;
        bool byStability;
        uint32_t budgetMs, ceilingMs;
    };
    const Case cases[] = {
        {"sudden death with increment", {.clockMs = 4000, .incrementMs = 40}, true, false, true, 110, 330},
        {"two moves to go", {.clockMs = 10000, .movesToGo = 2}, true, false, true, 4500, 6900},
        {"the last move before the control", {.clockMs = 10000, .movesToGo = 1}, true, false, true, 9000, 9150},
        {"the full-width search", {.clockMs = 4000, .incrementMs = 40}, false, false, false, 110, 0},
        {"movetime stays fixed", {.moveTimeMs = 500}, true, false, false, 450, 0},
        {"almost no time", {.clockMs = 400}, true, false, false, 10, 0},
        {"a level", {.clockMs = 4000, .incrementMs = 40}, true, true, false, 110, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetClock();
        searchRoot.selective = c.selective;
        limitStrength = c.limited;
        readGoClock(c.go);
        const MoveTime time = planMoveTime(false);
        EXPECT_EQ(time.budgetMs, c.budgetMs);
        EXPECT_EQ(time.byStability, c.byStability);
        if (time.byStability) {
            EXPECT_EQ(time.ceilingMs, c.ceilingMs);
            EXPECT_LE(time.ceilingMs, spendableMs());
        }
    }
    searchRoot.selective = false;
    limitStrength = false;
    searchRoot.depthLimit = MaxDepth;
    searchRoot.nodeLimit = UINT64_MAX;
}

// The moves a front end is shown of a variation: without the walk's end mark,
// and no more than fit a front end's line.
TEST(Thinking, VariationShownToTheFrontEnd) {
    std::string thirty;
    for (int i = 0; i < 15; ++i)
        thirty += "d4f4 c3d3 ";
    std::string twentyFour;
    for (int i = 0; i < 12; ++i)
        twentyFour += std::string(i ? " " : "") + "d4f4 c3d3";
    const std::pair<std::string, std::string> cases[] = {
        {"e2e4 e7e5 NOE ", "e2e4 e7e5"}, {"a1a8 # ", "a1a8"}, {"d4f4 c3d3 draw ", "d4f4 c3d3"},
        {"e7e8q g8h8 ", "e7e8q g8h8"},   {"NOE ", ""},        {thirty, twentyFour},
    };
    for (const auto& [variation, shown] : cases) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s", variation.c_str());
        keepMovesOnly(text);
        EXPECT_EQ(std::string(text), shown) << variation;
    }
}
