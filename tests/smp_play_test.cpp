// Short games with helper threads in both protocols: one move for every
// decision, and every search, whether its time ran out or "stop" or a move
// ended it, leaves every helper idle, as the log shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine_process.h"

namespace {

const char* const Middlegame = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -";
constexpr int Decisions = 4;

int countLines(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// Each search the log shows ends with all of its helpers idle.
void expectEveryHelperIdle(const std::string& log, int threads) {
    const int searches = countLines(log, "-FEN:");
    EXPECT_GE(searches, Decisions) << log;
    std::ostringstream idle;
    idle << "-E: " << threads - 1 << " helpers idle";
    EXPECT_EQ(countLines(log, idle.str()), searches) << log;
}

}  // namespace

TEST(SmpGames, XboardMovesOncePerDecision) {
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(handshake(engine));
        engine.send("cores " + std::to_string(threads) + "\nmemory 16\nnew\nforce\nsetboard " + Middlegame +
                    "\nst 0.1\n");
        ASSERT_TRUE(sync(engine));
        std::string output, line;
        // "go" has the engine play the side to move: it plays both sides.
        for (int decision = 0; decision < Decisions; ++decision) {
            engine.send("go\n");
            ASSERT_TRUE(engine.readUntil("move ", line, 60000));
            ASSERT_TRUE(sync(engine, &output));
            EXPECT_EQ(countLines(output, "move "), 0) << output;
        }
        // An analysis that a move ends, and one that "exit" ends.
        engine.send("force\nanalyze\n");
        ASSERT_TRUE(sync(engine));
        engine.send("undo\n");
        ASSERT_TRUE(sync(engine, &output));
        engine.send("exit\n");
        ASSERT_TRUE(sync(engine, &output));
        EXPECT_EQ(countLines(output, "move "), 0) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        const std::string log = engine.log();
        EXPECT_NE(log.find("-M: option Threads=" + std::to_string(threads)), std::string::npos) << log;
        EXPECT_NE(log.find("-M: memory 16\n-M: table 8 MB"), std::string::npos) << log;
        expectEveryHelperIdle(log, threads);
    }
}

TEST(SmpGames, UciAnswersEveryGoOnce) {
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send("uci\nsetoption name Threads value " + std::to_string(threads) +
                    "\nsetoption name Hash value 8\nucinewgame\nisready\n");
        std::string line;
        ASSERT_TRUE(engine.readUntil("readyok", line));
        std::string moves;
        for (int decision = 0; decision < Decisions; ++decision) {
            engine.send(std::string("position fen ") + Middlegame + (moves.empty() ? "" : " moves" + moves) +
                        "\ngo wtime 2000 btime 2000\n");
            ASSERT_TRUE(engine.readUntil("bestmove ", line, 60000));
            moves.append(" ").append(line, 9);
        }
        // "stop" ends an infinite search with one best move.
        engine.send("go infinite\n");
        ASSERT_TRUE(engine.readUntil("info depth", line, 60000));
        engine.send("stop\nisready\n");
        std::string output;
        while (engine.readLine(line) && line != "readyok")
            output += line + "\n";
        EXPECT_EQ(countLines(output, "bestmove "), 1) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        const std::string log = engine.log();
        EXPECT_NE(log.find("-M: option Threads=" + std::to_string(threads)), std::string::npos) << log;
        EXPECT_NE(log.find("-M: option Hash=8\n-M: table 8 MB"), std::string::npos) << log;
        expectEveryHelperIdle(log, threads);
    }
}

// A table the system cannot give is reported, and the engine plays on with
// the one it has.
TEST(SmpGames, RefusedMemoryKeepsTheTable) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("memory 300000000\nnew\nforce\nsetboard " + std::string(Middlegame) + "\nst 0.1\n");
    std::string output;
    ASSERT_TRUE(sync(engine, &output));
    EXPECT_NE(output.find("tellusererror No memory for a table of"), std::string::npos) << output;
    EXPECT_NE(output.find("the table stays 32 MB"), std::string::npos) << output;
    std::string line;
    engine.send("go\n");
    ASSERT_TRUE(engine.readUntil("move ", line, 60000));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_NE(engine.log().find("-M: table of "), std::string::npos);
}
