// xboard's analysis from book positions and its status command, a depth
// limit of one ply, and an overdrawn clock, through pipes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"

namespace {

// The depths of the thinking lines ("depth score time nodes moves"), in order.
std::vector<int> thinkingDepths(const std::string& output) {
    std::vector<int> depths;
    for (const std::string& line : linesOf(output)) {
        std::istringstream in(line);
        int depth;
        long score, time, nodes;
        if (in >> depth >> score >> time >> nodes)
            depths.push_back(depth);
    }
    return depths;
}

}  // namespace

// Analysis searches a position that the book knows, and answers "." with a
// status line: time, nodes, depth, moves left and moves in all, the move.
TEST(XboardLimits, AnalysisSearchesBookPositionsAndAnswersStatus) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\npost\nanalyze\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("4 ", line));
    engine.send(".\n");
    ASSERT_TRUE(engine.readUntil("stat01: ", line));
    std::istringstream status(line.substr(7));
    long centiseconds = -1, nodes = -1;
    int depth = 0, left = -1, total = 0;
    std::string move;
    status >> centiseconds >> nodes >> depth >> left >> total >> move;
    EXPECT_GE(centiseconds, 0) << line;
    EXPECT_GT(nodes, 0) << line;
    EXPECT_GE(depth, 4) << line;
    EXPECT_EQ(total, 20) << line;
    EXPECT_GE(left, 1) << line;
    EXPECT_LE(left, total) << line;
    EXPECT_TRUE(legalAfter(StartFen, "", move)) << line;
    std::string seen;
    engine.send("exit\n");
    ASSERT_TRUE(sync(engine, &seen));
    EXPECT_EQ(seen.find("move "), std::string::npos) << seen;

    // Outside analysis "." is no command.
    engine.send(".\n");
    seen.clear();
    ASSERT_TRUE(sync(engine, &seen));
    EXPECT_EQ(seen, "");
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(engine.log().find("move(book)"), std::string::npos);
}

// "sd 1" searches one ply, with a clock or a fixed time; a clock overdrawn ("time -3") is answered at once
// from a depth-1 search, whose move is the one played.
TEST(XboardLimits, DepthOneAndAnOverdrawnClock) {
    struct Case {
        const char* clock;
        int firstDepth, lastDepth;
        const char* budget;
    };
    const Case cases[] = {
        {"sd 1\ntime 30000 otim 30000\n", 1, 1, "budget 7470 ms, limit 156870 ms"},
        // A fixed time less the front end's latency, and no extra time.
        {"sd 1\nst 2\n", 1, 1, "budget 1950 ms, limit 1950 ms"},
        {"time -3 otim 3000\n", 1, 0, "budget 0 ms, limit 0 ms"},
        {"time 0 otim 3000\n", 1, 0, "budget 0 ms, limit 0 ms"},
    };
    const char* const Fen = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(handshake(engine));
        engine.send(std::string("new\npost\nsetboard ") + Fen + "\n" + c.clock);
        ASSERT_TRUE(sync(engine));
        Clock::time_point sent = Clock::now();
        engine.send("go\n");
        std::string output, line;
        while (engine.readLine(line, 20000)) {
            output += line + "\n";
            if (line.rfind("move ", 0) == 0)
                break;
        }
        // "sd 1" ends the search long before its budget.
        if (c.lastDepth) {
            EXPECT_LT(millisecondsSince(sent), 300 + SanitizerSlackMs);
        }
        const std::vector<int> depths = thinkingDepths(output);
        ASSERT_FALSE(depths.empty()) << output;
        EXPECT_EQ(depths.front(), c.firstDepth) << output;
        if (c.lastDepth) {
            EXPECT_EQ(depths.back(), c.lastDepth) << output;
        }
        // The last thinking line's first move is the move played.
        const std::vector<std::string> lines = linesOf(output);
        ASSERT_GE(lines.size(), 2u);
        std::istringstream lastThinking(lines[lines.size() - 2]);
        std::string number, firstMove;
        for (int field = 0; field < 4; ++field)
            lastThinking >> number;
        lastThinking >> firstMove;
        EXPECT_EQ("move " + firstMove, lines.back()) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        EXPECT_EQ(budgetLines(engine.log()), Budgets{c.budget}) << engine.log();
    }
}

// "nps N": a move searches N nodes for each second of its time, and stops
// there long before the time is up; "nps 0" ends it.
TEST(XboardLimits, NodesPerSecondBoundTheMove) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nst 10\nnps 3000\npost\ngo\n");
    std::string seen, line;
    const auto start = Clock::now();
    while (engine.readLine(line, 20000) && line.rfind("move ", 0) != 0)
        seen += line + "\n";
    EXPECT_LT(millisecondsSince(start), 5000 + SanitizerSlackMs) << seen;
    long nodes = 0;  // the last thinking line's
    for (const std::string& thinking : linesOf(seen)) {
        std::istringstream in(thinking);
        int depth;
        long score, time, count;
        if (in >> depth >> score >> time >> count)
            nodes = count;
    }
    // The 10 s less the front end's allowance of 50 ms, at 3000 nodes a second.
    EXPECT_GT(nodes, 0) << seen;
    EXPECT_LT(nodes, 30000 + 20000) << seen;
    engine.send("nps 0\nquit\n");
    engine.waitExit();
    EXPECT_NE(engine.log().find("-M: nps 3000: 29850 nodes"), std::string::npos) << engine.log();
}
