#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <vector>
#include <thread>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"

// A session after the handshake. The input stays open until the engine has
// acted on all of it: the end of input would cut a search short.
static Session play(const std::string& input) {
    Session game;
    EngineProcess engine;
    if (!engine.started()) {
        ADD_FAILURE() << "the engine did not start";
        return game;
    }
    engine.send("xboard\nprotover 2\n" + input);
    EXPECT_TRUE(sync(engine, &game.output)) << game.output;
    engine.send("quit\n");
    game.output += engine.readRest();
    game.status = engine.waitExit();
    game.log = engine.log();
    return game;
}

// The text of the first "move" line, or "" when there is none.
static std::string firstMove(const std::string& output) {
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("move ", 0) == 0)
            return line.substr(5);
    return "";
}

// The log line next to the first line equal to `line`: the one after it
// (offset 1) or before it (offset -1); "" when there is none.
static std::string lineNextTo(const std::string& log, const std::string& line, int offset) {
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string each; std::getline(text, each);)
        lines.push_back(each);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line && i + offset < lines.size())
            return lines[i + offset];
    return "";
}

// A game-move key line: two words of one to eight lowercase hexadecimal digits.
static bool isKeyLine(const std::string& line) {
    size_t blank = line.find(' ');
    auto hex = [](const std::string& word) {
        return !word.empty() && word.size() <= 8 && word.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    return blank != std::string::npos && hex(line.substr(0, blank)) && hex(line.substr(blank + 1));
}

static std::string afterHandshake(const std::string& output) {
    size_t done = output.find("feature done=1\n");
    return done == std::string::npos ? output : output.substr(done + 15);
}

TEST(Game, AnswersTheOpponentWithinTheBudgetAndLogsBothKeys) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    // Thirty seconds for 40 moves: (3000 - 100) / 40 centiseconds a move.
    constexpr long BudgetMs = 720;
    engine.send("new\nlevel 40 0:30 0\ntime 3000\notim 3000\n");
    ASSERT_TRUE(sync(engine));
    auto sent = Clock::now();
    engine.send("e2e4\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line));
    EXPECT_GT(millisecondsSince(sent), BudgetMs - 20);  // our stopwatch starts before the engine reads the move
    std::string reply = line.substr(5);
    EXPECT_TRUE(legalAfter(StartFen, "e2e4", reply)) << reply;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);

    std::string log = engine.log();
    EXPECT_EQ(budgetLines(log), Budgets{"budget 720 ms, limit 720 ms"}) << log;
    // Each game move is followed by its key line; the engine's "move" entry
    // comes after the key line of the move it played.
    EXPECT_TRUE(isKeyLine(lineNextTo(log, "::cmd:: e2e4", 1))) << log;
    EXPECT_TRUE(isKeyLine(lineNextTo(log, "move " + reply, -1))) << log;
}

// What the commands before "go" leave on the board: the engine's one move
// must be legal after exactly the moves it accepted.
struct FirstMoveCase {
    const char* name;
    const char* input;     // after the handshake, up to "go"
    const char* accepted;  // the game's moves from the start
    const char* output;    // printed before the move; "" when not looked at
    const char* log;       // a piece of the log; "" when not looked at
};

TEST(Game, FirstMoveIsLegalAfterTheMovesAccepted) {
    const FirstMoveCase cases[] = {
        {"go after new", "new\n", "", "", ""},
        {"moves in force get no reply; go moves for the side to move", "new\nforce\ne2e4\ne7e5\ng1f3\n",
         "e2e4 e7e5 g1f3", "", ""},
        {"illegal moves are refused and the board kept", "new\nforce\ne2e5\ne1e2\ne2e4\ne7e4\ne7e5\n", "e2e4 e7e5",
         "Illegal move: e2e5\nIllegal move: e1e2\nIllegal move: e7e4\n", ""},
    };
    for (const FirstMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session game = play(std::string(c.input) + "st 0.2\ngo\n");
        std::string output = afterHandshake(game.output);
        std::string move = firstMove(output);
        EXPECT_TRUE(legalAfter(StartFen, c.accepted, move)) << output;
        EXPECT_EQ(output.find("move "), output.rfind("move ")) << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
        EXPECT_NE(game.log.find(c.log), std::string::npos) << game.log;
        EXPECT_EQ(game.status, 0);
    }
}

struct EndingCase {
    const char* name;
    const char* input;
    const char* output;  // everything printed after the handshake
};

TEST(Game, GameEndsAreAnnouncedWithTheirResultLines) {
    const EndingCase cases[] = {
        {"mate in one as White", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - -\n", "move a1a8\n1-0 {Trovik mates 1}\n"},
        {"mated as Black", "setboard R5k1/5ppp/8/8/8/8/8/6K1 b - -\n", "1-0 {White mates 0}\n"},
        {"mate in one as Black, the turn given by black", "setboard r5k1/8/8/8/8/8/5PPP/6K1 w - -\nblack\n",
         "move a8a1\n0-1 {Trovik mates 1}\n"},
        {"stalemated", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - -\n", "1/2-1/2 {Stalemate}\n"},
        // A rook down, White takes the draw: b2b1 brings back the set-up
        // position for the third time, while the position before it is new.
        {"third repetition",
         "setboard 4r2k/8/8/8/8/7p/7P/1K6 b - -\n"
         "h8g8\nb1a1\ng8h8\na1b1\nh8g8\nb1b2\ng8h8\n",
         "move b2b1\n1/2-1/2 {Draw: repetition or statemate}\n"},
    };
    for (const EndingCase& c : cases) {
        Session game = play(std::string(c.input) + "time 1000\notim 1000\ngo\n");
        EXPECT_EQ(afterHandshake(game.output), c.output) << c.name;
        EXPECT_EQ(game.status, 0) << c.name;
    }
}

TEST(Game, QuitWhileThinkingEndsPromptly) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 40 5 0\ntime 30000\notim 30000\n");
    ASSERT_TRUE(sync(engine));
    engine.send("go\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto quit = Clock::now();
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(5000), 0);
    EXPECT_LT(millisecondsSince(quit), 1000);
}

TEST(Game, NeverThinksLongerThanTheClockHolds) {
    // Twelve seconds of increment with one second left: the budget formula
    // asks for more than the clock has. The latency margin takes a quarter
    // of it, never more than half, and leaves no extra time.
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 0 2 12\nforce\ne2e4\nblack\ntime 100\notim 100\n");
    ASSERT_TRUE(sync(engine));
    engine.send("go\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line, 15000));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_EQ(budgetLines(engine.log()), Budgets{"budget 750 ms, limit 750 ms"}) << engine.log();
}

TEST(Game, InterruptSignalsAreIgnored) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    kill(engine.pid(), SIGINT);
    engine.send("new\nst 1\ngo\n");
    std::string line;
    EXPECT_TRUE(engine.readUntil("move ", line));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}
