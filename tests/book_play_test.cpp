/*
 * Drives the engine as a separate process over the xboard protocol and checks when its moves come
 * from the opening book. The tests send commands, collect the replies and wait for the engine to
 * exit; what the replies do not show, such as time budgets, is then looked up in its log. An
 * EngineProcess made without shippedBook() has no book to load.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "engine_process.h"

TEST(BookPlay, NewGamePlaysABookMoveWithoutSearching) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 40 5 0\ntime 30000\notim 30000\n");
    ASSERT_TRUE(sync(engine));
    auto start = Clock::now();
    engine.send("go\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    std::string log = engine.log();
    // "move " is five characters, so substr(5) leaves the bare move, which the log must name as
    // the book move.
    EXPECT_NE(log.find("-M: move(book): " + line.substr(5) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("-FEN:"), std::string::npos) << log;
    EXPECT_TRUE(budgetLines(log).empty()) << log;
}

TEST(BookPlay, FirstMoveOutOfTheBookThinksThreeTimesLonger) {
    // Budget 220 ms; after a book move the next search gets 660 ms.
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    engine.send("xboard\nprotover 2\nnew\nlevel 40 0:10 0\ntime 1000\notim 1000\ngo\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line));
    engine.send("time 1000\notim 1000\nh7h5\n");  // no book line goes there
    ASSERT_TRUE(engine.readUntil("move ", line));
    // The clock is set to 1000 again before each move, so the two budgets are comparable: 3 * 220
    // = 660 ms for the reply to h7h5, then 220 ms for this one.
    engine.send("time 1000\notim 1000\nb8c6\n");
    ASSERT_TRUE(engine.readUntil("move ", line));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    // The book move has no budget; only the first move after it is lengthened.
    EXPECT_EQ(budgetLines(engine.log()), (Budgets{"budget 660 ms, limit 660 ms", "budget 220 ms, limit 220 ms"}))
        << engine.log();
}

TEST(BookPlay, MissingBookIsReportedAtEveryNewGameAndPlayGoesOn) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // Two new commands must give two error reports, while the single go gives one move.
    engine.send("xboard\nprotover 2\nnew\ntime 500\notim 500\ngo\nnew\nquit\n");
    std::string output = engine.readRest();
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(occurrences(output, "tellusererror BOOK ERROR!\n"), 2) << output;
    EXPECT_EQ(occurrences(output, "move "), 1) << output;
    EXPECT_EQ(occurrences(engine.log(), "-\ttellusererror BOOK ERROR!\n\n"), 2);
}

TEST(BookPlay, OtherPositionsLoadNoBookAndSayNothing) {
    EngineProcess engine;  // no book: a load would be reported
    ASSERT_TRUE(engine.started());
    engine.send(
        "xboard\nprotover 2\nsetboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
        "time 500\notim 500\ngo\nquit\n");
    std::string output = engine.readRest();
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(occurrences(output, "BOOK ERROR"), 0) << output;
    EXPECT_EQ(occurrences(output, "move "), 1) << output;
}
