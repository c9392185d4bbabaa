// The engine behind its second front door, UCI, through pipes.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "search/search.h"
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
              "option name Full clock type check default false\noption name OwnBook type check default true\n"
              "option name MultiPV type spin default 1 min 1 max 64\n"
              "option name Selective search type check default false\n"
              "option name Full evaluation type check default false\n"
              "option name UCI_LimitStrength type check default false\n"
              "option name UCI_Elo type spin default 1800 min 1000 max 2600\n"
              "option name Ponder type check default false\n" +
                  std::string(TablebasesBuilt ? "option name GaviotaTbPath type string default <empty>\n"
                                                "option name GaviotaTbCache type spin default 32 min 1 max 1024\n"
                                              : "") +
                  "option name Threads type spin default 1 min 1 max 256\n"
                  "option name Hash type spin default 32 min 1 max 65536\noption name Clear Hash type button\n"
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

// Every form of "go" ends in a legal best move, a timed one after the
// budget its clock gives; "stop" ends an infinite one.
TEST(Uci, GoWithEachClockForm) {
    struct Form {
        const char* go;
        const char* budget;  // null: no timed move
    };
    const Form forms[] = {
        // (200 - 100) / 40 centiseconds; the clock's margin leaves more than that.
        {"go wtime 2000 btime 2000", "budget 20 ms, limit 20 ms"},
        {"go wtime 10000 btime 10000 winc 100 binc 100", "budget 320 ms, limit 320 ms"},
        {"go wtime 3000 btime 3000 movestogo 5", "budget 400 ms, limit 400 ms"},
        // Less the front end's latency.
        {"go movetime 200", "budget 150 ms, limit 150 ms"},
        {"go depth 4", nullptr},
        {"go nodes 5000", nullptr},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.go);
        Session session = uciSession(std::string("position startpos moves d2d4\n") + form.go + "\nisready\nquit\n");
        EXPECT_TRUE(legalAfter(StartFen, "d2d4", bestMove(session.output))) << session.output;
        EXPECT_NE(session.output.find("readyok"), std::string::npos);
        EXPECT_EQ(session.status, 0);
        EXPECT_EQ(budgetLines(session.log), form.budget ? Budgets{form.budget} : Budgets{}) << session.log;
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
    engine.send("go wtime 60000 btime 1000 winc 0 binc 5000\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line));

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
        if (info.rfind("info depth ", 0) != 0)
            continue;  // the last line's total may overshoot by a quiescence search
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
    // Black's clock, not White's, with its increment: more than the clock
    // holds, so its margin rules, and no extra time is left. Depth and node
    // limits give no budget.
    EXPECT_EQ(budgetLines(engine.log()), Budgets{"budget 750 ms, limit 750 ms"}) << engine.log();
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
            std::vector<std::string> labels;
            int d = 0, seldepth = 0;
            std::string firstMove;
            for (std::string word; words >> word;) {
                if (word == "info" || word == "cp" || word == "mate")
                    continue;
                labels.push_back(word);
                if (word == "depth")
                    words >> d;
                else if (word == "seldepth")
                    words >> seldepth;
                else if (word == "pv") {
                    words >> firstMove;
                    break;
                } else {
                    std::string value;
                    words >> value;
                    if (word == "score")
                        words >> value;
                }
            }
            EXPECT_EQ(labels, (std::vector<std::string>{"depth", "seldepth", "score", "time", "nodes", "nps",
                                                        "hashfull", "pv"}))
                << line;
            EXPECT_EQ(d, ++depth) << line;
            EXPECT_GE(seldepth, d) << line;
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
    engine.send("go wtime 300000 btime 300000\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_NE(engine.log().find("-M: move(book): " + line.substr(9) + "\n"), std::string::npos) << engine.log();
    EXPECT_TRUE(budgetLines(engine.log()).empty()) << engine.log();
}

// ---------------------------------------------------------------------------
// What front ends and match tools send

namespace {

constexpr const char* Middlegame = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -";

// The value after a label in an info line, "" when the line has none.
std::string infoField(const std::string& line, const std::string& label) {
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (word == label && words >> word)
            return word;
    return "";
}

// The depths of the completed-depth lines, in order.
std::vector<int> completedDepths(const std::string& output) {
    std::vector<int> depths;
    for (const std::string& line : linesOf(output))
        if (line.rfind("info depth ", 0) == 0 && line.find(" pv") != std::string::npos)
            depths.push_back(std::stoi(infoField(line, "depth")));
    return depths;
}

// The lines an engine prints for one go, with its best move last; "stop"
// is sent once the first completed depth shows when `stopAfterDepth` is set.
std::string linesUntilBestMove(EngineProcess& engine, bool stopAfterDepth = false) {
    std::string output, line;
    while (engine.readLine(line, 20000)) {
        output += line + "\n";
        if (line.rfind("bestmove ", 0) == 0)
            break;
        if (stopAfterDepth && line.rfind("info depth ", 0) == 0) {
            engine.send("stop\n");
            stopAfterDepth = false;
        }
    }
    return output;
}

}  // namespace

// The book answers a move decision in a game, a go with a clock or a time
// for the move, at once and with its move shown as a line of its own first.
// Analysis and searches to a depth, a node count or a mate always search.
TEST(UciAnswers, BookAnswersOnlyAMoveDecision) {
    struct Case {
        const char* go;
        bool book;
    };
    const Case cases[] = {
        {"go wtime 300000 btime 300000", true},
        {"go movetime 5000", true},
        {"go wtime -2 btime 5000", true},
        {"go infinite", false},
        {"go depth 3", false},
        {"go nodes 20000", false},
        {"go mate 2", false},
        {"go wtime 300000 btime 300000 depth 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        EngineProcess engine(shippedBook());
        ASSERT_TRUE(engine.started());
        engine.send("uci\nucinewgame\nposition startpos\nisready\n");
        std::string line;
        ASSERT_TRUE(engine.readUntil("readyok", line));
        engine.send(std::string(c.go) + "\n");
        const std::string output = linesUntilBestMove(engine, std::string(c.go) == "go infinite");
        const std::vector<std::string> lines = linesOf(output);
        ASSERT_GE(lines.size(), 2u) << output;
        const std::string move = bestMove(output);
        EXPECT_TRUE(legalAfter(StartFen, "", move)) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        const bool fromBook = engine.log().find("-M: move(book): " + move + "\n") != std::string::npos;
        EXPECT_EQ(fromBook, c.book) << output;
        const bool timed = std::string(c.go).find("time ") != std::string::npos;
        EXPECT_EQ(budgetLines(engine.log()).size(), timed && !c.book ? 1u : 0u) << engine.log();
        if (c.book) {
            EXPECT_EQ(lines, (std::vector<std::string>{"info depth 0 score cp 0 time 0 nodes 0 nps 0 pv " + move,
                                                       "bestmove " + move}));
        } else {
            EXPECT_FALSE(completedDepths(output).empty()) << output;
        }
    }
}

// A clock at or below zero, or no time for the move, is answered at once
// from a depth-1 search that completes; its move is the one played.
TEST(UciAnswers, NoTimeLeftMovesAtOnceFromADepthOneSearch) {
    const char* const forms[] = {
        "go wtime -2 btime 5000", "go wtime 0 btime 0", "go wtime -100 btime -100 winc 1000 binc 1000",
        "go movetime 0",          "go movetime -5",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send(std::string("uci\nposition fen ") + Middlegame + "\nisready\n");
        std::string line;
        ASSERT_TRUE(engine.readUntil("readyok", line));
        engine.send(std::string(form) + "\n");
        const std::string output = linesUntilBestMove(engine);
        const std::vector<int> depths = completedDepths(output);
        ASSERT_FALSE(depths.empty()) << output;
        EXPECT_EQ(depths[0], 1) << output;
        std::string lastDepth;
        for (const std::string& each : linesOf(output))
            if (each.rfind("info depth ", 0) == 0)
                lastDepth = each;
        EXPECT_EQ(infoField(lastDepth, "pv"), bestMove(output)) << output;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        EXPECT_EQ(budgetLines(engine.log()), Budgets{"budget 0 ms, limit 0 ms"}) << engine.log();
    }
}

// go's limits: a depth from 1, a mate in at most N moves (2N - 1 plies), and
// a node limit of 0 or a small one, which end after the first iteration.
TEST(UciAnswers, GoLimitsEndTheSearch) {
    struct Case {
        const char* position;
        const char* go;
        std::vector<int> depths;
        const char* lastScore;  // in the last completed depth, when given
        const char* move;       // the best move, when it is known
    };
    const Case cases[] = {
        {Middlegame, "go depth 1", {1}, nullptr, nullptr},
        {Middlegame, "go depth 2", {2}, nullptr, nullptr},
        {Middlegame, "go nodes 0", {1}, nullptr, nullptr},
        {Middlegame, "go nodes 1", {1}, nullptr, nullptr},
        {"k7/8/2K5/8/8/8/8/7R w - -", "go mate 2", {2, 3}, "mate 2", "c6b6"},
        {"k7/8/2K5/8/8/8/8/7R w - -", "go mate 5", {2, 3}, "mate 2", "c6b6"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "go mate 1", {1}, "mate 1", "a1a8"},
        {Middlegame, "go mate 1", {1}, nullptr, nullptr},
        {Middlegame, "go mate 2", {2, 3}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + ", " + c.go);
        const std::string output = uciUntilBestMove(std::string("position fen ") + c.position + "\n" + c.go + "\n");
        EXPECT_EQ(completedDepths(output), c.depths) << output;
        const std::string move = bestMove(output);
        EXPECT_TRUE(legalAfter(c.position, "", move)) << output;
        if (c.move) {
            EXPECT_EQ(move, c.move) << output;
        }
        if (c.lastScore) {
            std::string last;
            for (const std::string& line : linesOf(output))
                if (line.find(" pv ") != std::string::npos)
                    last = line;
            EXPECT_NE(last.find(std::string(" score ") + c.lastScore + " "), std::string::npos) << output;
        }
    }
}

// The search counts every node it visits and looks at its limit after every
// alpha-beta move: it ends just past the limit, which the line before the
// best move shows.
TEST(UciAnswers, NodeLimitStopsCloseToIt) {
    constexpr long Limit = 30000;
    // One quiescence search below a depth-1 node, at most.
    constexpr long Overshoot = 3000;
    for (const char* position : {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"}) {
        SCOPED_TRACE(position);
        const std::string output =
            uciUntilBestMove(std::string("position ") + position + "\ngo nodes " + std::to_string(Limit) + "\n");
        const std::vector<std::string> lines = linesOf(output);
        ASSERT_GE(lines.size(), 2u);
        const std::string& total = lines[lines.size() - 2];
        ASSERT_EQ(total.rfind("info nodes ", 0), 0u) << output;
        const long nodes = std::stol(infoField(total, "nodes"));
        EXPECT_GE(nodes, Limit) << output;
        EXPECT_LE(nodes, Limit + Overshoot) << output;
        for (const std::string& line : lines) {
            if (line.rfind("info depth ", 0) == 0) {
                EXPECT_LT(std::stol(infoField(line, "nodes")), Limit) << line;
            }
        }
    }
}

// Option names and values are matched without regard to case; the book's
// option is announced as "OwnBook", and "Own book" is still taken.
TEST(UciAnswers, OptionNamesIgnoreCase) {
    struct Case {
        const char* setoption;
        const char* logged;
    };
    const Case cases[] = {
        {"setoption name OwnBook value false", "-M: option Own book=0\n"},
        {"setoption name ownbook value FALSE", "-M: option Own book=0\n"},
        {"setoption name OWNBOOK value True", "-M: option Own book=1\n"},
        {"setoption name Own book value false", "-M: option Own book=0\n"},
        {"setoption name own BOOK value 0", "-M: option Own book=0\n"},
        {"setoption name full CLOCK value TRUE", "-M: option Full clock=1\n"},
        {"setoption name OwnBooks value false", "-M: option refused: OwnBooks=false\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setoption);
        Session session = uciSession(std::string(c.setoption) + "\nquit\n");
        EXPECT_NE(session.log.find(c.logged), std::string::npos) << session.log;
        EXPECT_NE(session.output.find("option name OwnBook type check default true\n"), std::string::npos);
    }

    // Switched off by its UCI name, the book answers nothing.
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    engine.send("uci\nsetoption name ownbook value false\nucinewgame\nposition startpos\ngo wtime 5000 btime 5000\n");
    const std::string output = linesUntilBestMove(engine);
    EXPECT_FALSE(completedDepths(output).empty()) << output;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(engine.log().find("move(book)"), std::string::npos) << engine.log();
}

// "debug" switches the engine's "info string" lines on and off, and leaves a
// running search alone.
TEST(UciAnswers, DebugSwitchesOutputAndLeavesTheSearchRunning) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send(std::string("uci\nposition fen ") + Middlegame + "\ngo infinite\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("info depth 3", line));
    engine.send("debug on\n");
    std::string during;
    while (engine.readLine(line, 300))
        during += line + "\n";
    EXPECT_EQ(during.find("bestmove"), std::string::npos) << during;
    engine.send("isready\n");
    ASSERT_TRUE(engine.readUntil("readyok", line));
    engine.send("stop\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line, 2000 + SanitizerSlackMs));

    // On: the time for each move, and an option refused.
    engine.send("setoption name Colour value red\ngo movetime 50\n");
    std::string on = linesUntilBestMove(engine);
    EXPECT_NE(on.find("info string option refused: Colour=red\n"), std::string::npos) << on;
    EXPECT_NE(on.find("info string time for the move "), std::string::npos) << on;
    engine.send("debug off\ngo movetime 50\n");
    std::string off = linesUntilBestMove(engine);
    EXPECT_EQ(off.find("info string"), std::string::npos) << off;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// While a depth runs long, a status line about once a second: the nodes,
// their rate, the table's fullness and the time, with the root move being
// searched and its number among the legal moves.
TEST(UciAnswers, StatusLinesWhileADepthRunsLong) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send(std::string("uci\nposition fen ") + Middlegame + "\ngo infinite\n");
    std::vector<std::string> status;
    std::vector<long> sinceLastLine;  // for each status line, the time since the line before it
    long lastLineTime = 0;
    std::string line;
    while (status.size() < 2 && engine.readLine(line, 30000)) {
        if (line.find(" pv ") != std::string::npos) {
            lastLineTime = std::stol(infoField(line, "time"));
        } else if (line.find("currmove") != std::string::npos) {
            status.push_back(line);
            const long time = std::stol(infoField(line, "time"));
            sinceLastLine.push_back(time - lastLineTime);
            lastLineTime = time;
        }
    }
    engine.send("stop\n");
    ASSERT_TRUE(engine.readUntil("bestmove ", line, 5000 + SanitizerSlackMs));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);

    ASSERT_EQ(status.size(), 2u);
    for (const std::string& each : status) {
        SCOPED_TRACE(each);
        std::vector<std::string> labels;
        std::istringstream words(each);
        std::string word;
        words >> word;
        while (words >> word) {
            labels.push_back(word);
            words >> word;
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"depth", "currmove", "currmovenumber", "nodes", "nps", "hashfull",
                                                    "time"}));
        EXPECT_TRUE(legalAfter(Middlegame, "", infoField(each, "currmove")));
        const int number = std::stoi(infoField(each, "currmovenumber"));
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 40);  // the position's legal moves
        EXPECT_GE(std::stoi(infoField(each, "time")), 1000);
        EXPECT_GT(std::stol(infoField(each, "nodes")), 0);
        EXPECT_GT(std::stoi(infoField(each, "hashfull")), 0);
    }
    // A second after the last line of either kind, give or take the ten
    // milliseconds between looks.
    for (long apart : sinceLastLine) {
        EXPECT_GE(apart, 1000);
        EXPECT_LT(apart, 1500 + SanitizerSlackMs);
    }
}
