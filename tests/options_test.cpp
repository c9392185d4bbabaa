// The engine's options: announced and set in both protocols, and what each
// one changes.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_process.h"
#include "search/search.h"

// Every change is logged; a name the engine does not know, or a value that is
// no check value, changes nothing.
TEST(Options, SetInBothProtocols) {
    struct Case {
        const char* name;
        std::string input;
        std::string log;  // the option entries, in order
    };
    const Case cases[] = {
        {"xboard",
         "xboard\nprotover 2\noption Full clock=1\noption Own book=0\noption Own book=maybe\n"
         "option Colour=1\nquit\n",
         "-M: option Full clock=1\n-M: option Own book=0\n-M: option refused: Own book=maybe\n"
         "-M: option refused: Colour=1\n"},
        {"UCI",
         "uci\nsetoption name Full clock value true\nsetoption name Own book value false\n"
         "setoption name Own book value 7\nsetoption name Colour value true\nquit\n",
         "-M: option Full clock=1\n-M: option Own book=0\n-M: option refused: Own book=7\n"
         "-M: option refused: Colour=true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = runSession(c.input);
        std::string entries;
        std::istringstream log(session.log);
        for (std::string line; std::getline(log, line);)
            if (line.rfind("-M: ", 0) == 0)
                entries += line + "\n";
        EXPECT_EQ(entries, c.log) << session.log;
        EXPECT_EQ(session.status, 0);
    }
}

// Sets the level and the clock by hand, from the engine's start-up settings,
// and leaves them so.
class FullClockBudget : public testing::Test {
protected:
    void SetUp() override { resetClock(); }
    void TearDown() override { resetClock(); }
};

// With "Full clock" the clock is shared among the moves left to the next
// control: the last move before it gets most of what is left. A sudden-death
// game keeps the share of 40.
TEST_F(FullClockBudget, SharesTheClockAmongTheMovesLeft) {
    struct Case {
        const char* moves;
        uint32_t moveNumber;
        uint32_t budgetMs;
    };
    const Case cases[] = {
        {"40", 1, 7470},                      // (30000 - 100) / 40 centiseconds, as without the option
        {"40", 21, 14950},                    // 20 moves left
        {"40", 40, 299000},                   // the last move of the control
        {"40", 41, 7470},                     // the next control starts
        {"30", 30, 299000}, {"0", 40, 7470},  // sudden death: the share of 40
    };
    for (const Case& c : cases) {
        setLevel(c.moves, "5", "0");
        setClock(30000);
        budgetForTheWholeClock(c.moveNumber);
        EXPECT_EQ(timeControl.moveBudgetMs, c.budgetMs) << c.moves << " moves, move " << c.moveNumber;
    }
}

// The whole clock through pipes: at move 40 of a 40-move control the engine
// gets two of its three seconds, where a fortieth of the clock is 50 ms.
TEST(Options, FullClockSpendsTheLastMoveOfAControl) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "Full clock on" : "Full clock off");
        EngineProcess engine;
        ASSERT_TRUE(handshake(engine));
        engine.send(std::string(full ? "option Full clock=1\n" : "") +
                    "new\nlevel 40 0:20 0\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 40\n"
                    "time 300\notim 300\nping 1\n");
        std::string line;
        ASSERT_TRUE(engine.readUntil("pong 1", line));
        engine.send("go\n");
        ASSERT_TRUE(engine.readUntil("move ", line, 10000));
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        // (300 - 100) centiseconds for this one move, or a fortieth of them.
        EXPECT_EQ(budgetLines(engine.log()),
                  Budgets{full ? "budget 2000 ms, limit 2000 ms" : "budget 50 ms, limit 50 ms"})
            << engine.log();
    }
}

// With "Own book" off no book is loaded and the first move is searched.
TEST(Options, OwnBookOffSearchesEveryMove) {
    struct Case {
        const char* name;
        const char* input;
    };
    const Case cases[] = {
        {"xboard", "xboard\nprotover 2\noption Own book=0\nnew\ntime 500\notim 500\ngo\nquit\n"},
        {"UCI",
         "uci\nsetoption name Own book value false\nucinewgame\nposition startpos\ngo wtime 5000 btime 5000\n"
         "quit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine(shippedBook());
        ASSERT_TRUE(engine.started());
        engine.send(c.input);
        std::string output = engine.readRest();
        EXPECT_EQ(engine.waitExit(), 0);
        std::string log = engine.log();
        EXPECT_EQ(occurrences(log, "move(book)"), 0) << log;
        EXPECT_EQ(occurrences(log, "-FEN:"), 1) << log;
        EXPECT_EQ(occurrences(output, "BOOK ERROR"), 0) << output;
    }
}

// Resetting puts every option back and carries each change out: the fuzz
// target resets between inputs, so a value left behind, or a change not
// carried out, would reach the next input.
TEST(Options, ResetPutsEveryKindBack) {
    const std::pair<const char*, const char*> changes[] = {
        {"Full clock", "1"}, {"Own book", "0"}, {"MultiPV", "4"}, {"Selective search", "1"},
        {"Ponder", "1"},     {"Threads", "3"},  {"Hash", "2"},
    };
    for (const auto& [name, value] : changes)
        ASSERT_TRUE(setOption(name, value)) << name;
    ASSERT_EQ(searchThreads(), 3u);
    resetOptions();
    EXPECT_FALSE(fullClock);
    EXPECT_TRUE(ownBook);
    EXPECT_EQ(searchRoot.lines, 1);
    EXPECT_FALSE(searchRoot.selective);
    EXPECT_FALSE(ponder);
    EXPECT_EQ(searchThreads(), 1u);
    EXPECT_EQ(hashTableBytes(), hashTableBytesFor(DefaultHashMegabytes));
    // A second reset finds nothing to carry out.
    resetOptions();
    EXPECT_EQ(searchRoot.lines, 1);
}
