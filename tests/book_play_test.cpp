#include <gtest/gtest.h>

#include <chrono>

#include "engine_process.h"

using Clock = std::chrono::steady_clock;

static int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(BookPlay, NewGamePlaysABookMoveWithoutSearching) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine, shippedBook()));
    ASSERT_TRUE(handshake(engine));
    send(engine, "new\nlevel 40 5 0\ntime 30000\notim 30000\n");
    ASSERT_TRUE(sync(engine));
    auto start = Clock::now();
    send(engine, "go\n");
    std::string line;
    ASSERT_TRUE(readUntil(engine, "move ", line));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    send(engine, "quit\n");
    EXPECT_EQ(waitExit(engine), 0);
    std::string log = readLog(engine);
    EXPECT_NE(log.find("-M: move(book): " + line.substr(5) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("-FEN:"), std::string::npos) << log;
    removeDirectory(engine);
}

TEST(BookPlay, FirstMoveOutOfTheBookThinksThreeTimesLonger) {
    // Budget 220 ms; after a book move the next search gets 660 ms.
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine, shippedBook()));
    send(engine, "xboard\nprotover 2\nnew\nlevel 40 0:10 0\ntime 1000\notim 1000\ngo\n");
    std::string line;
    ASSERT_TRUE(readUntil(engine, "move ", line));
    send(engine, "time 1000\notim 1000\nh7h5\n");   // no book line goes there
    auto sent = Clock::now();
    ASSERT_TRUE(readUntil(engine, "move ", line));
    auto spent = Clock::now() - sent;
    EXPECT_GT(spent, std::chrono::milliseconds(500));
    EXPECT_LT(spent, std::chrono::milliseconds(1500));
    send(engine, "quit\n");
    EXPECT_EQ(waitExit(engine), 0);
    removeDirectory(engine);
}

TEST(BookPlay, MissingBookIsReportedAtEveryNewGameAndPlayGoesOn) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    send(engine, "xboard\nprotover 2\nnew\ntime 500\notim 500\ngo\nnew\nquit\n");
    std::string output = readRest(engine);
    EXPECT_EQ(waitExit(engine), 0);
    EXPECT_EQ(count(output, "tellusererror BOOK ERROR!\n"), 2) << output;
    EXPECT_EQ(count(output, "move "), 1) << output;
    EXPECT_EQ(count(readLog(engine), "-\ttellusererror BOOK ERROR!\n\n"), 2);
    removeDirectory(engine);
}

TEST(BookPlay, OtherPositionsLoadNoBookAndSayNothing) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));   // no book: a load would be reported
    send(engine, "xboard\nprotover 2\nsetboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
                 "time 500\notim 500\ngo\nquit\n");
    std::string output = readRest(engine);
    EXPECT_EQ(waitExit(engine), 0);
    EXPECT_EQ(count(output, "BOOK ERROR"), 0) << output;
    EXPECT_EQ(count(output, "move "), 1) << output;
    removeDirectory(engine);
}
