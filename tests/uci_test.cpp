// The engine behind its second front door, UCI, through pipes.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"

namespace {

std::string bestMove(const std::string& output) {
    for (const std::string& line : linesOf(output))
        if (line.rfind("bestmove ", 0) == 0)
            return line.substr(9);
    return "";
}

// Sends the lines after "uci" and returns everything printed until the engine ends.
Session uciSession(const std::string& input, int timeoutMs = 10000) { return runSession("uci\n" + input, timeoutMs); }

// The search's lines and the best move.
std::string uciUntilBestMove(const std::string& input) { return outputUntil("uci\n" + input, "bestmove "); }

}  // namespace

TEST(Uci, HandshakeAndReadiness) {
    // No book in the engine's directory: the new game says so, in UCI's words.
    Session session = uciSession("isready\nucinewgame\nisready\nquit\n");
    EXPECT_EQ(session.output,
              "id name Trovik\nid author the Trovik developers\n"
              "option name Full clock type check default false\noption name Own book type check default true\n"
              "uciok\nreadyok\ninfo string BOOK ERROR!\nreadyok\n");
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.log,
              "::cmd:: isready\n::cmd:: ucinewgame\n-\ttellusererror BOOK ERROR!\n\n::cmd:: isready\n"
              "::cmd:: quit\n");
}

// The position is set up from its start and its moves; a move that is not
// legal ends the list there, with a word to the front end.
TEST(Uci, PositionsAndTheirMoves) {
    struct Case {
        const char* name;
        std::string position;
        const char* fen;
        const char* played;
        const char* refusal;
    };
    const char* const Ruy = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3";
    const Case cases[] = {
        {"start position", "position startpos", StartFen, "", nullptr},
        {"start position and moves", "position startpos moves e2e4 e7e5 g1f3", StartFen, "e2e4 e7e5 g1f3", nullptr},
        {"a FEN", std::string("position fen ") + Ruy, Ruy, "", nullptr},
        {"a FEN and moves", std::string("position fen ") + Ruy + " moves g8f6 e1g1", Ruy, "g8f6 e1g1", nullptr},
        {"an illegal move ends the list", "position startpos moves e2e4 e7e5 e1e3 g1f3", StartFen, "e2e4 e7e5",
         "info string illegal move e1e3"},
        {"a word that is no move", "position startpos moves e2e4 hello", StartFen, "e2e4",
         "info string illegal move hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = uciSession(c.position + "\ngo depth 3\nquit\n");
        std::string move = bestMove(session.output);
        EXPECT_TRUE(legalAfter(c.fen, c.played, move)) << session.output;
        if (c.refusal)
            EXPECT_NE(session.output.find(std::string(c.refusal) + "\n"), std::string::npos) << session.output;
        else
            EXPECT_EQ(session.output.find("info string illegal"), std::string::npos) << session.output;
        EXPECT_EQ(session.status, 0);
    }
}

// A game that goes on from the one in progress keeps it: only the new moves
// are played, a shorter list is taken back, and a position refused leaves
// the game as it was.
TEST(Uci, PositionsFollowTheGameInProgress) {
    Session session = uciSession(
        "position startpos moves e2e4\n"
        "position startpos moves e2e4 e7e5 g1f3\n"
        "position startpos moves e2e4 e7e5\n"
        "position fen 8/8/8/8/8/8/8/8 w - -\n"
        "go depth 3\nquit\n");
    EXPECT_NE(session.output.find("info string illegal position: not one king of each colour\n"), std::string::npos)
        << session.output;
    EXPECT_EQ(bestMove(session.output), "0000") << session.output;
    // One key line per move played: e2e4, then e7e5 and g1f3; the takeback
    // logs the position it leaves.
    int keys = 0;
    for (const std::string& line : linesOf(session.log))
        keys += line.size() > 2 && line.find(' ') != std::string::npos && line.find(':') == std::string::npos &&
                line.find_first_not_of("0123456789abcdef ") == std::string::npos;
    EXPECT_EQ(keys, 4) << session.log;
}

// Every form of "go" ends in a legal best move; "stop" ends an infinite one.
TEST(Uci, GoWithEachClockForm) {
    const char* const forms[] = {
        "go wtime 2000 btime 2000",
        "go wtime 10000 btime 10000 winc 100 binc 100",
        "go wtime 3000 btime 3000 movestogo 5",
        "go movetime 200",
        "go depth 4",
        "go nodes 5000",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        Session session = uciSession(std::string("position startpos moves d2d4\n") + form + "\nisready\nquit\n");
        EXPECT_TRUE(legalAfter(StartFen, "d2d4", bestMove(session.output))) << session.output;
        EXPECT_NE(session.output.find("readyok"), std::string::npos);
        EXPECT_EQ(session.status, 0);
    }

    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci\nposition startpos moves d2d4\ngo infinite\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("info depth 3", line));
    engine.send("isready\n");
    ASSERT_TRUE(engine.readUntil("readyok", line));  // at once, while searching
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine.send("stop\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line, 2000 + SanitizerSlackMs));
    EXPECT_TRUE(legalAfter(StartFen, "d2d4", line.substr(9))) << line;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// The end of input stops an infinite search as "stop" does, and the engine
// ends, whatever blanks the front end sent after its last command.
TEST(Uci, EndOfInputEndsAnInfiniteSearch) {
    for (const char* tail : {"", "\n", " \n", "\t\r\n\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(tail)));
        Session session = uciSession(std::string("position startpos moves d2d4\ngo infinite\n") + tail);
        EXPECT_TRUE(legalAfter(StartFen, {"d2d4"}, bestMove(session.output))) << session.output;
        EXPECT_EQ(session.status, 0);
    }
}

// The clock is never overdrawn, and "depth" and "nodes" cap the search.
TEST(Uci, LimitsHold) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci\nposition startpos moves e2e4\nisready\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("readyok", line));
    Clock::time_point sent = Clock::now();
    engine.send("go wtime 60000 btime 1000 winc 0 binc 5000\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line));
    EXPECT_LT(millisecondsSince(sent), 1000 + SanitizerSlackMs);  // Black's clock, not White's

    engine.send("position startpos\ngo depth 3\n");
    std::string output;
    while (engine.readLine(line) && line.rfind("bestmove", 0) != 0)
        output += line + "\n";
    EXPECT_EQ(output.find("info depth 4"), std::string::npos) << output;
    EXPECT_NE(output.find("info depth 3"), std::string::npos) << output;

    engine.send("ucinewgame\nposition startpos\ngo nodes 3000\n");
    output.clear();
    while (engine.readLine(line) && line.rfind("bestmove", 0) != 0)
        output += line + "\n";
    for (const std::string& info : linesOf(output)) {
        std::istringstream words(info);
        for (std::string word; words >> word;)
            if (word == "nodes") {
                long nodes;
                words >> nodes;
                EXPECT_LE(nodes, 3000) << info;
            }
    }
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// The info line of each depth, with mates in moves.
TEST(Uci, InfoLines) {
    struct Case {
        const char* position;
        const char* score;  // the last info line's
    };
    const Case cases[] = {
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -", "score mate 1"},
        {"position fen k7/8/1K6/8/8/8/8/7R b - -", "score mate -1"},
        {"position startpos", "score cp "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        std::string output = uciUntilBestMove(std::string(c.position) + "\ngo depth 4\n");
        std::string last;
        int depth = 1;
        for (const std::string& line : linesOf(output)) {
            if (line.rfind("info depth ", 0) != 0)
                continue;
            std::istringstream words(line);
            std::string info, label, kind;
            int d;
            long value, time, nodes, nps;
            std::string timeWord, nodesWord, npsWord, pvWord, firstMove;
            words >> info >> label >> d >> kind >> kind >> value >> timeWord >> time >> nodesWord >> nodes >> npsWord >>
                nps >> pvWord >> firstMove;
            EXPECT_EQ(d, ++depth) << line;
            EXPECT_EQ(timeWord + nodesWord + npsWord + pvWord, "timenodesnpspv") << line;
            EXPECT_EQ(firstMove.size() >= 4, true) << line;
            last = line;
        }
        EXPECT_NE(last.find(c.score), std::string::npos) << output;
    }
}

// No legal move: "bestmove 0000", and no result line, which UCI leaves to
// the front end.
TEST(Uci, NoMoveIsNullMove) {
    for (const char* fen : {"k7/2Q5/1K6/8/8/8/8/8 b - -", "R5k1/5ppp/8/8/8/8/8/6K1 b - -"}) {
        SCOPED_TRACE(fen);
        Session session = uciSession(std::string("position fen ") + fen + "\ngo wtime 1000 btime 1000\nquit\n");
        EXPECT_EQ(bestMove(session.output), "0000") << session.output;
        EXPECT_EQ(session.output.find("1/2-1/2"), std::string::npos);
        EXPECT_EQ(session.output.find("1-0"), std::string::npos);
    }
}

// From the start position the book answers at once.
TEST(Uci, BookMoveFromTheStart) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    engine.send("uci\nucinewgame\nposition startpos\nisready\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("readyok", line));
    Clock::time_point sent = Clock::now();
    engine.send("go wtime 300000 btime 300000\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line));
    EXPECT_LT(millisecondsSince(sent), 500 + SanitizerSlackMs);
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_NE(engine.log().find("-M: move(book): " + line.substr(9) + "\n"), std::string::npos) << engine.log();
}
