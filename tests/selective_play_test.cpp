// Short games with the selective search on, in both protocols, by one thread
// and by two: every move the engine plays is legal in the game so far, and
// each decision gets exactly one move.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace {

// A middlegame full of captures and checks, and an ending where passing
// would often be the best move: both where null moves and null windows act.
const char* const Starts[] = {
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -",
    "8/2k5/1pp2r2/p2p4/P2P1R2/1PP3K1/8/8 w - -",
};
constexpr int Plies = 6;

}  // namespace

TEST(SelectiveGames, XboardPlaysLegalMoves) {
    for (int threads : {1, 2}) {
        for (const char* fen : Starts) {
            SCOPED_TRACE(std::to_string(threads) + " threads from " + fen);
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            ASSERT_TRUE(handshake(engine));
            engine.send("option Selective search=1\ncores " + std::to_string(threads) +
                        "\nmemory 16\nnew\nforce\nsetboard " + fen + "\nst 0.1\n");
            ASSERT_TRUE(sync(engine));
            std::string moves, line, output;
            // "go" has the engine play the side to move: it plays both sides.
            for (int ply = 0; ply < Plies; ++ply) {
                engine.send("go\n");
                ASSERT_TRUE(engine.readUntil("move ", line, 60000));
                const std::string move = line.substr(5);
                EXPECT_TRUE(legalAfter(fen, moves, move)) << moves << " then " << move;
                moves.append(" ").append(move);
                ASSERT_TRUE(sync(engine, &output));
                EXPECT_EQ(occurrences(output, "move "), 0) << output;
            }
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
            const std::string log = engine.log();
            EXPECT_NE(log.find("-M: option Selective search=1"), std::string::npos) << log;
            EXPECT_NE(log.find("-M: option Threads=" + std::to_string(threads)), std::string::npos) << log;
        }
    }
}

TEST(SelectiveGames, UciPlaysLegalMoves) {
    for (int threads : {1, 2}) {
        for (const char* fen : Starts) {
            SCOPED_TRACE(std::to_string(threads) + " threads from " + fen);
            EngineProcess engine;
            ASSERT_TRUE(engine.started());
            engine.send("uci\nsetoption name Selective search value true\nsetoption name Threads value " +
                        std::to_string(threads) + "\nsetoption name Hash value 8\nucinewgame\nisready\n");
            std::string line;
            ASSERT_TRUE(engine.readUntil("readyok", line));
            std::string moves;
            for (int ply = 0; ply < Plies; ++ply) {
                engine.send(std::string("position fen ") + fen + (moves.empty() ? "" : " moves" + moves) +
                            "\ngo movetime 100\n");
                ASSERT_TRUE(engine.readUntil("bestmove ", line, 60000));
                const std::string move = line.substr(9, line.find(' ', 9) - 9);
                EXPECT_TRUE(legalAfter(fen, moves, move)) << moves << " then " << move;
                moves.append(" ").append(move);
                engine.send("isready\n");
                std::string output;
                while (engine.readLine(line) && line != "readyok")
                    output += line + "\n";
                EXPECT_EQ(occurrences(output, "bestmove "), 0) << output;
            }
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
            const std::string log = engine.log();
            EXPECT_NE(log.find("-M: option Selective search=1"), std::string::npos) << log;
            EXPECT_NE(log.find("-M: option Threads=" + std::to_string(threads)), std::string::npos) << log;
        }
    }
}
