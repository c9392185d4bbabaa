#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_process.h"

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
    EXPECT_EQ(kill(pid, 0), -1);   // reaped, not a zombie
    EXPECT_FALSE(std::filesystem::exists(directory)) << directory;
}

static const char* const Features = "\nfeature done=0\nfeature setboard=1\nfeature done=1\n";

TEST(Protocol, HandshakeAnswersByteForByte) {
    Session session = runSession("xboard\nprotover 2\nquit\n");
    EXPECT_EQ(session.output, Features);
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.log, "::cmd:: protover\n::cmd:: 2\n::cmd:: quit\n");
}

TEST(Protocol, OtherFirstTokenIsWarnedAboutAndTheHandshakeGoesOn) {
    Session session = runSession("uci\nquit\n");
    EXPECT_EQ(session.output, std::string("Engine works only with xboard protocol ver. 2\n") + Features);
    EXPECT_EQ(session.status, 0);
}

TEST(Protocol, EndOfInputEndsLikeQuit) {
    Session session = runSession("xboard\nprotover 2\nforce");
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.log, "::cmd:: protover\n::cmd:: 2\n::cmd:: force\n");
}

TEST(Protocol, ArgumentsOfTimeAndLevelAreNotLoggedAndUnknownTokensAre) {
    Session session = runSession("xboard\nlevel 40 0:30 0\ntime 3000 otim 2900\naccepted done\nquit\n");
    EXPECT_EQ(session.log, "::cmd:: level\n::cmd:: time\n::cmd:: accepted\n::cmd:: done\n::cmd:: quit\n");
}

TEST(Protocol, LongTokenIsCutInTheLogAndIgnored) {
    std::string token(300, 'x');
    Session session = runSession("xboard\n" + token + "\nquit\n");
    EXPECT_EQ(session.output, Features);
    EXPECT_EQ(session.log, "::cmd:: " + std::string(255, 'x') + "\n::cmd:: quit\n");
    EXPECT_EQ(session.status, 0);
}

TEST(Protocol, QuitMatchesByPrefix) {
    Session session = runSession("xboard\nquitting\nforce\n");
    EXPECT_EQ(session.log, "::cmd:: quitting\n");
    EXPECT_EQ(session.status, 0);
}

// The clock settings, through the same routines the command loop calls.
struct ClockCase {
    const char* moves;
    const char* increment;
    long centiseconds;
    uint32_t budgetMs;
};

TEST(Clock, BudgetFollowsTheClockAndTheLevel) {
    const ClockCase cases[] = {
        {"40", "0", 30000, 7470},            // (30000 - 100) / 40 centiseconds
        {"40", "0", 199, 40},                // no margin below 2 seconds
        {"40", "0", 200, 20},
        {"0", "12", 12000, 12000 + 2970},    // 0 moves per control means 40
        {"40", "0", 150, 30},
        {"30", "0.1", 1000, 100 + 300},      // fractional increments, in milliseconds
        {"40", "0", -50, 0},                 // an overdrawn clock moves at once
    };
    for (const ClockCase& c : cases) {
        setLevel(c.moves, "5", c.increment);
        setClock(c.centiseconds);
        EXPECT_EQ(moveBudgetMs, c.budgetMs) << c.moves << " " << c.increment << " " << c.centiseconds;
    }
    setLevel("40", "0", "0");
}

TEST(Clock, LevelFieldsThatAreNotNumbersChangeNothing) {
    setLevel("40", "0:30", "0");
    EXPECT_EQ(movesPerControl, 40u);
    EXPECT_EQ(incrementMs, 0u);
    setLevel("x", "1", "y");
    EXPECT_EQ(movesPerControl, 40u);
    EXPECT_EQ(incrementMs, 0u);
    setLevel("0", "0:02", "0.5");
    EXPECT_EQ(movesPerControl, 40u);
    EXPECT_EQ(incrementMs, 500u);
    setLevel("40", "0", "0");
}

TEST(Clock, NoMoveMaySpendTheWholeClock) {
    for (long centiseconds : {0L, 10L, 300L, 3000L, 30000L}) {
        setClock(centiseconds);
        EXPECT_LT(spendableMs(), std::max<uint32_t>(clockMs, 1u)) << centiseconds;
    }
}
