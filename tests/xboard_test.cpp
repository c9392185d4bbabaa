// The protocol as a person meets it in xboard: takebacks, pings, thinking
// output, analysis, fixed time and depth, and the hand-over of the board
// between the engine's two threads, all through pipes.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"

namespace {

// The moves the engine sent, in order.
std::vector<std::string> movesSent(const std::string& output) {
    std::vector<std::string> moves;
    for (const std::string& line : linesOf(output))
        if (line.rfind("move ", 0) == 0)
            moves.push_back(line.substr(5));
    return moves;
}

// A thinking line: depth, score, time and nodes as numbers, then the moves.
struct ThinkingLine {
    int depth;
    long score, centiseconds, nodes;
    std::string moves;
};

bool parseThinking(const std::string& line, ThinkingLine& t) {
    std::istringstream in(line);
    if (!(in >> t.depth >> t.score >> t.centiseconds >> t.nodes))
        return false;
    std::getline(in >> std::ws, t.moves);
    return true;
}

// The thinking and the move, after the handshake.
std::string untilMove(const std::string& input) { return outputUntil("xboard\nprotover 2\n" + input, "move "); }

// Reads until a thinking line comes; false if none does in time.
bool readThinking(EngineProcess& engine) {
    std::string line;
    ThinkingLine t;
    while (engine.readLine(line))
        if (parseThinking(line, t))
            return true;
    return false;
}

std::vector<ThinkingLine> thinkingLines(const std::string& output) {
    std::vector<ThinkingLine> lines;
    for (const std::string& line : linesOf(output)) {
        ThinkingLine t;
        if (parseThinking(line, t))
            lines.push_back(t);
    }
    return lines;
}

}  // namespace

// Undo after force, remove while the engine waits, and the errors when there
// is nothing to take back: the engine's next move is legal in the position
// the takebacks leave.
TEST(TakeBackCommands, TheNextMoveIsPlayedFromThePositionLeft) {
    struct Case {
        const char* name;
        std::string input;
        const char* before;  // the moves from the start that stand
        int errors;
    };
    const Case cases[] = {
        {"undo in force", "force\ne2e4\ne7e5\ng1f3\nundo\n", "e2e4 e7e5", 0},
        {"remove takes two", "force\ne2e4\ne7e5\ng1f3\nb8c6\nremove\n", "e2e4 e7e5", 0},
        {"undo past the start is refused", "force\ne2e4\nundo\nundo\nremove\n", "", 2},
        {"a move after an undo", "force\ne2e4\ne7e5\nundo\nd7d5\n", "e2e4 d7d5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = runSession("xboard\nprotover 2\nnew\ntime 100\notim 100\n" + c.input + "go\n");
        std::vector<std::string> moves = movesSent(session.output);
        ASSERT_EQ(moves.size(), 1u) << session.output;
        EXPECT_TRUE(legalAfter(StartFen, c.before, moves[0])) << moves[0];
        EXPECT_EQ(occurrences(session.output, "Error (command not legal now): "), c.errors) << session.output;
    }
}

// Taken back into the book, the engine plays from the book again.
TEST(TakeBackCommands, TheBookIsBackWhenTheGameIs) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 40 5 0\ntime 30000\notim 30000\ngo\nforce\nundo\ngo\nquit\n");
    std::string output = engine.readRest();
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(movesSent(output).size(), 2u) << output;
    EXPECT_EQ(occurrences(engine.log(), "-M: move(book): "), 2) << engine.log();
    EXPECT_EQ(occurrences(engine.log(), "-FEN:"), 0);
}

// The game as the front end has it: moves, and turns that "white" and
// "black" give apart from any move; an undo goes back to the position the
// last move was played from. Set up in this process, without the engine's
// own record of the game.
struct FrontEndGame {
    std::vector<std::string> steps;

    void apply(const std::string& command) {
        if (command == "new") {
            steps.clear();
        } else if (command == "undo") {
            while (!steps.empty() && isTurn(steps.back()))
                steps.pop_back();
            if (!steps.empty())
                steps.pop_back();
        } else if (command != "force") {
            steps.push_back(command);  // a move or a turn
        }
    }
    static bool isTurn(const std::string& step) { return step == "white" || step == "black"; }

    bool legal(const std::string& move) const {
        if (!newGame(StartFen, false))
            return false;
        for (const std::string& step : steps)
            if (isTurn(step) ? !giveMoveTo(step == "white" ? White : Black) : !playGameMove(textToMove(step.c_str())))
                return false;
        Move parsed = textToMove(move.c_str());
        return parsed != 0 && isLegalMove(parsed);
    }
};

// After a turn given by "white" or "black", every replay of the game (a
// takeback, the book's late load in a game that had no "new") gives the
// board the front end has: each move the engine sends is legal there, and a
// self-checked engine finds its board sound after every move it makes.
TEST(TurnsGiven, TakebacksAndTheBookReplayTheGameAsTheFrontEndHasIt) {
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        size_t moves;  // the engine's
    };
    const Case cases[] = {
        {"black, two moves in force, two undos", {"new", "force", "black", "e7e5", "e2e4", "undo", "undo", "go"}, 1},
        {"white after a move, no new", {"force", "e2e4", "white", "go"}, 1},
        {"black, two moves, undo, three more", {"new", "black", "go", "go", "undo", "go", "go", "go"}, 5},
        {"a turn after the last move goes with it", {"new", "force", "e2e4", "white", "undo", "black", "go"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine("", true);
        ASSERT_TRUE(handshake(engine));
        engine.send("sd 3\n");
        FrontEndGame game;
        size_t moves = 0;
        for (const std::string& command : c.commands) {
            engine.send(command + "\n");
            if (command == "new")
                engine.send("sd 3\n");  // "new" ends the depth limit
            if (command != "go") {
                game.apply(command);
                continue;
            }
            std::string line;
            ASSERT_TRUE(engine.readUntil("move ", line)) << "no move after " << command << "\n" << engine.readRest(100);
            const std::string move = line.substr(5);
            EXPECT_TRUE(game.legal(move)) << move;
            game.apply(move);
            ++moves;
        }
        EXPECT_EQ(moves, c.moves);
        std::string seen;
        EXPECT_TRUE(sync(engine, &seen)) << seen;
        EXPECT_EQ(seen.find("the position after"), std::string::npos) << seen;
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

// "pong" comes once everything before the ping is done: at once when idle,
// after the move when the ping came during a think.
TEST(Ping, IsAnsweredInTurn) {
    Session session = runSession(
        "xboard\nprotover 2\nping 1\nnew\nlevel 40 0:10 0\ntime 500\notim 500\n"
        "go\nping 2\nforce\nping 3\nquit\n");
    std::vector<std::string> lines = linesOf(session.output);
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    ASSERT_GE(at("pong 1"), 0) << session.output;
    EXPECT_LT(at("pong 1"), at("move "));
    EXPECT_GT(at("pong 2"), at("move ")) << session.output;
    EXPECT_GT(at("pong 3"), at("pong 2"));
}

// With post on, every completed depth from 2 is shown: its score, the time
// in centiseconds, the nodes and the moves, mates as 100000 + moves.
TEST(Post, ThinkingLinesShowEachDepth) {
    struct Case {
        const char* name;
        const char* position;
        long score;  // the last line's, or 0 when it may be anything
        const char* firstMove;
    };
    const Case cases[] = {
        {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 100001, "a1a8"},
        {"an ordinary position", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = untilMove(std::string("new\npost\nsetboard ") + c.position +
                                       "\nlevel 40 0:10 0\ntime 300\notim 300\nsd 6\ngo\n");
        std::vector<ThinkingLine> lines = thinkingLines(output);
        ASSERT_FALSE(lines.empty()) << output;
        EXPECT_EQ(lines.front().depth, 2);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].depth, int(i) + 2);
            EXPECT_FALSE(lines[i].moves.empty());
            EXPECT_EQ(lines[i].moves.find("NOE"), std::string::npos);
            if (i > 0) {
                EXPECT_GE(lines[i].nodes, lines[i - 1].nodes);
                EXPECT_GE(lines[i].centiseconds, lines[i - 1].centiseconds);
            }
        }
        if (c.score) {
            EXPECT_EQ(lines.back().score, c.score);
        }
        if (c.firstMove) {
            EXPECT_EQ(lines.back().moves.substr(0, 4), c.firstMove);
        }
    }
    // Black has one move, and is then mated: the score says so.
    std::string mated = untilMove("new\npost\nsetboard k7/8/1K6/8/8/8/8/7R b - -\ntime 300\notim 300\nsd 6\ngo\n");
    std::vector<ThinkingLine> lines = thinkingLines(mated);
    ASSERT_FALSE(lines.empty()) << mated;
    EXPECT_EQ(lines.back().score, -100001) << mated;

    std::string quiet = untilMove("new\npost\nnopost\ntime 300\notim 300\ngo\n");
    EXPECT_NE(quiet.find("move "), std::string::npos) << quiet;
    EXPECT_TRUE(thinkingLines(quiet).empty()) << quiet;
}

// Analysis thinks about every position the front end shows it and never
// moves; exit leaves it for force mode.
TEST(Analyze, FollowsThePositionAndNeverMoves) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\npost\nsetboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -\nanalyze\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("2 ", line)) << "no thinking";
    // Each position is analysed once nothing waits behind the command that set it.
    engine.send("a1a8\n");
    ASSERT_TRUE(engine.readUntil("2 ", line)) << "no thinking after a1a8";
    engine.send("undo\n");
    ASSERT_TRUE(engine.readUntil("2 ", line)) << "no thinking after undo";
    engine.send(".\nping 1\n");
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    engine.send("exit\nping 2\n");
    std::string output;
    while (engine.readLine(line) && line != "pong 2")
        output += line + "\n";
    EXPECT_EQ(line, "pong 2");
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(output.find("move "), std::string::npos) << output;
    // The set-up position, the one after a1a8 and the set-up one again.
    std::string log = engine.log();
    EXPECT_GE(occurrences(log, "-FEN:\t6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -"), 1) << log;
    EXPECT_EQ(occurrences(log, "-FEN:"), occurrences(log, "::cmd:: a1a8") + occurrences(log, "::cmd:: undo") + 1)
        << log;
}

// What the search reads is never written while it runs: "sd", "cores",
// "memory", "egtpath" and "option" during an analysis stop it, and it starts
// afresh with the change; the clocks, which only the engine's own thread
// reads, leave it running. ThreadSanitizer sees any write that races.
TEST(Analyze, SettingsSentDuringAnAnalysisTakeEffectAfresh) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\npost\ncores 2\nanalyze\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("2 ", line)) << "no thinking";
    for (const char* setting :
         {"sd 3", "cores 1", "cores 2", "memory 40", "option MultiPV=2", "egtpath gaviota /nowhere", "sd 4"}) {
        SCOPED_TRACE(setting);
        engine.send(std::string(setting) + "\n");
        ASSERT_TRUE(readThinking(engine)) << "no fresh analysis after it";
    }
    engine.send("st 5\nlevel 40 5 0\ntime 3000\notim 3000\nping 1\n");
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    engine.send("exit\nquit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// "st" gives every move its time less a little for the front end; "sd"
// stops the search at its depth with the clock still in force.
TEST(FixedTimeAndDepth, StAndSd) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nst 1\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    engine.send("go\n");
    ASSERT_TRUE(engine.readUntil("move ", line, 5000 + SanitizerSlackMs));

    // A level ends the fixed time; sd then cuts the search short.
    engine.send("new\npost\nlevel 40 5 0\nsd 3\ntime 30000\notim 30000\ngo\nping 2\n");
    std::string output;
    while (engine.readLine(line) && line != "pong 2")
        output += line + "\n";
    std::vector<ThinkingLine> lines = thinkingLines(output);
    ASSERT_FALSE(lines.empty()) << output;
    EXPECT_EQ(lines.back().depth, 3) << output;
    EXPECT_EQ(movesSent(output).size(), 1u) << output;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    // A second less the front end's 50 ms, with no extra time; the level's
    // budget, with extra time after a fail low up to the clock's margin.
    EXPECT_EQ(budgetLines(engine.log()), (Budgets{"budget 950 ms, limit 950 ms", "budget 7470 ms, limit 156870 ms"}))
        << engine.log();
}

// Words the engine must refuse with "Illegal move", and a legal en-passant
// capture right after a setup, which it must play.
TEST(MoveWords, RefusedAndAccepted) {
    struct Case {
        const char* name;
        const char* input;
        const char* refused;  // nullptr: no refusal at all
        const char* played;
        const char* fen;
    };
    const char* const EnPassant = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6";
    const char* const Promotion = "4k3/1P6/8/8/8/8/8/4K3 w - -";
    const Case cases[] = {
        {"en passant after setboard", "e5d6\n", nullptr, "e5d6", EnPassant},
        {"an upper-case promotion letter", "b7b8Q\n", "Illegal move: b7b8Q", "", Promotion},
        {"no promotion letter", "b7b8x\n", "Illegal move: b7b8x", "", Promotion},
        {"a lower-case letter", "b7b8r\n", nullptr, "b7b8r", Promotion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = runSession(std::string("xboard\nprotover 2\nnew\nsetboard ") + c.fen + "\n" + c.input +
                                     "time 100\notim 100\ngo\nquit\n");
        if (c.refused)
            EXPECT_NE(session.output.find(std::string(c.refused) + "\n"), std::string::npos) << session.output;
        else
            EXPECT_EQ(session.output.find("Illegal move"), std::string::npos) << session.output;
        std::vector<std::string> moves = movesSent(session.output);
        ASSERT_EQ(moves.size(), 1u) << session.output;
        EXPECT_TRUE(legalAfter(c.fen, c.played, moves[0])) << moves[0];
    }
}

// The bad word gets its answer while the engine waits for the opponent too.
TEST(MoveWords, RefusedWhileWaiting) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\ntime 100\notim 100\ne2e4\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line));
    engine.send("e7e8Q\n");
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "Illegal move: e7e8Q");
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// A command that cuts a think short is seen behind others, and in extra time.
TEST(Interrupts, SeenBehindOtherCommands) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 40 5 0\ntime 30000\notim 30000\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    engine.send("go\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Clock::time_point sent = Clock::now();
    engine.send("post\nping 2\nquit\n");
    EXPECT_EQ(engine.waitExit(5000 + SanitizerSlackMs), 0);
    EXPECT_LT(millisecondsSince(sent), 1000 + SanitizerSlackMs);
}

// Each decision is one search, however far ahead the front end sends. The
// engine moves its lone king; the opponent's rook move, sent before the
// engine has answered, is legal whatever that answer was.
TEST(HandOver, OneSearchPerDecisionWithInputSentAhead) {
#ifdef TROVIK_SANITIZED
    constexpr int Cycles = 60;
#else
    constexpr int Cycles = 300;
#endif
    std::string input = "xboard\nprotover 2\nnew\nlevel 40 0:01 0\n";
    for (int i = 0; i < Cycles; ++i)
        input += "setboard r3k3/8/8/8/8/8/8/7K w - -\ntime 20\notim 20\ngo\ntime 20\notim 20\na8a7\n";
    input += "quit\n";
    Session session = runSession(input, 60000);
    EXPECT_EQ(session.status, 0);
    int decisions = int(movesSent(session.output).size());
    EXPECT_EQ(decisions, 2 * Cycles) << session.output;
    EXPECT_EQ(occurrences(session.log, "-FEN:"), decisions);
    EXPECT_EQ(session.output.find("Illegal move"), std::string::npos);
}
