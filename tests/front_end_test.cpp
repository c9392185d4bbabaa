// What front ends and testers other than xboard send, through pipes: a game
// with no clock at all (GNOME Chess, pychess), commands whose arguments are
// missing, set-ups the engine cannot play, and analysis of a burst of
// positions.
#include <gtest/gtest.h>

#include <cstdio>

#include <sstream>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"

namespace {

// Everything printed until a line that starts with the prefix (with it), the
// exit status after "quit" and the log. The input stays open until then, as
// the end of input would cut a search short.
Session untilLine(EngineProcess& engine, const std::string& input, const std::string& prefix, int timeoutMs = 20000) {
    Session session;
    engine.send(input);
    std::string line;
    while (engine.readLine(line, timeoutMs)) {
        session.output += line + "\n";
        if (line.rfind(prefix, 0) == 0)
            break;
    }
    engine.send("quit\n");
    session.status = engine.waitExit();
    session.log = engine.log();
    return session;
}

Session untilLine(const std::string& input, const std::string& prefix, int timeoutMs = 20000,
                  const std::string& book = "") {
    EngineProcess engine(book);
    if (!engine.started()) {
        ADD_FAILURE() << "the engine did not start";
        return {};
    }
    return untilLine(engine, input, prefix, timeoutMs);
}

std::vector<std::string> movesSent(const std::string& output) {
    std::vector<std::string> moves;
    for (const std::string& line : linesOf(output))
        if (line.rfind("move ", 0) == 0)
            moves.push_back(line.substr(5));
    return moves;
}

// The move the engine would play if it searched nothing: the generator's first.
std::string firstLegalAfter(const std::string& moves) {
    if (!newGame(StartFen, false))
        return "";
    std::istringstream played(moves);
    for (std::string move; played >> move;)
        playGameMove(textToMove(move.c_str()));
    char text[8] = "";
    if (Move move = firstLegalMove())
        moveToText(text, move);
    return text;
}

// The depth of the last thinking line: depth, score, time, nodes, moves.
int lastDepth(const std::string& output) {
    int depth = 0;
    for (const std::string& line : linesOf(output)) {
        std::istringstream in(line);
        int d;
        long score, time, nodes;
        if (in >> d >> score >> time >> nodes)
            depth = d;
    }
    return depth;
}

int lineIndex(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines = linesOf(output);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return int(i);
    return -1;
}

}  // namespace

// GNOME Chess sends "xboard", "random", its level, then "force", the moves
// and "go": no protover, new, level, time or st. The engine must search, at
// every difficulty: never the generator's first move for want of a clock.
// "hard" plays under xboard's default level, 40 moves in 5 minutes, about
// 7.5 s a move; "sd" without a clock is a search to that depth.
TEST(NoClock, GnomeChessSessionsAreSearched) {
    struct Case {
        const char* name;
        const char* level;
        long atLeastMs;  // the time the move must take
    };
    const Case cases[] = {
        {"easy: sd 1, one iteration at depth 1", "easy\nsd 1\n", 0},
        {"normal", "easy\nsd 2\n", 0},
        {"hard", "hard\n", 6000},
    };
    const std::string moves = "e2e4";  // no book here: the engine searches
    const std::string unsearched = firstLegalAfter(moves);
    ASSERT_FALSE(unsearched.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send(std::string("xboard\nrandom\n") + c.level + "force\ne2e4\n");
        ASSERT_TRUE(sync(engine));
        Clock::time_point sent = Clock::now();
        Session session = untilLine(engine, "go\n", "move ", 60000);
        long spent = millisecondsSince(sent);
        std::vector<std::string> played = movesSent(session.output);
        ASSERT_EQ(played.size(), 1u) << session.output;
        EXPECT_TRUE(legalAfter(StartFen, moves, played[0])) << played[0];
        EXPECT_NE(played[0], unsearched) << session.log;
        EXPECT_EQ(session.log.find("NOMOVE"), std::string::npos) << session.log;
        EXPECT_NE(session.log.find("-FEN:"), std::string::npos) << session.log;
        EXPECT_GE(spent, c.atLeastMs);
        EXPECT_EQ(session.status, 0);
    }
}

// "sd" without any clock searches to its depth however long that takes; with
// a level, the clock still rules and the depth only caps the search.
TEST(NoClock, SdAloneIsASearchToThatDepth) {
    struct Case {
        const char* name;
        const char* clock;
        bool reachesDepth;
    };
    const Case cases[] = {
        {"sd alone", "", true},
        {"sd with a level of two seconds", "level 40 0:02 0\n", false},
    };
    const char* const Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session =
            untilLine(std::string("xboard\nprotover 2\npost\n") + c.clock + "sd 7\nsetboard " + Middlegame + "\ngo\n",
                      "move ", 120000);
        ASSERT_EQ(movesSent(session.output).size(), 1u) << session.output;
        if (c.reachesDepth)
            EXPECT_EQ(lastDepth(session.output), 7) << session.output;
        else
            EXPECT_LT(lastDepth(session.output), 7) << session.output;
    }
}

// Without "time" the engine keeps its own clock for the level in force: the
// budget shares what is left of it, each move's time comes off, a control's
// last move brings the base back, and the increment is added to every move.
TEST(NoClock, TheOwnClockCountsDown) {
    struct Step {
        const char* level;  // set first when not null: moves, base, increment
        int moves;          // moves charged before the reading
        uint32_t spentMs;   // what each of them took
        uint32_t budgetMs;  // the budget read then
    };
    const Step steps[] = {
        {nullptr, 0, 0, 7470},                  // xboard's default: (30000 - 100) / 40 centiseconds
        {nullptr, 1, 7470, 7280},               // (30000 - 747 - 100) / 40
        {nullptr, 39, 0, 14780},                // the control's last move: five minutes more
        {"40 0:30 0", 0, 0, 720},               // a level's base: (3000 - 100) / 40
        {"0 1 2", 40, 0, 2000 + 3470},          // sudden death, 2 s a move: (14000 - 100) / 40 plus 2 s
        {"40 1:30 0.5", 1, 10000, 500 + 1980},  // 90 s - 10 s + 0.5 s: (8050 - 100) / 40 plus 0.5 s
    };
    resetClock();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.level ? step.level : "(default)");
        if (step.level) {
            std::istringstream fields(step.level);
            std::string moves, base, increment;
            fields >> moves >> base >> increment;
            setLevel(moves.c_str(), base.c_str(), increment.c_str());
        }
        for (int i = 0; i < step.moves; ++i)
            chargeOwnClock(step.spentMs);
        readOwnClock();
        EXPECT_EQ(timeControl.moveBudgetMs, step.budgetMs);
        EXPECT_FALSE(timeControl.clockKnown);
    }
    resetClock();
}

// Through the pipes: two moves in four seconds and no "time". The own clock
// gives the first move (400 - 100) / 2 centiseconds and the second, with
// what the first took gone, (250 - 100) / 2; a "time" then rules.
TEST(NoClock, MovesAreTimedByTheOwnClockUntilTimeComes) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nlevel 2 0:04 0\nforce\nsetboard 4k3/pp4pp/8/3n4/8/2N5/PP3PPP/4K3 w - -\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    for (int move = 0; move < 2; ++move) {
        engine.send("go\n");
        ASSERT_TRUE(engine.readUntil("move ", line));
        engine.send("force\nundo\n");
    }
    engine.send("time 40\notim 40\ngo\n");  // 40 / 2 centiseconds
    ASSERT_TRUE(engine.readUntil("move ", line));
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    const std::vector<std::string> budgets = budgetLines(engine.log());
    ASSERT_EQ(budgets.size(), 3u) << engine.log();
    EXPECT_EQ(budgets[0], "budget 1500 ms, limit 1500 ms");
    // What the first move took is gone: a little more than 1500 ms.
    unsigned second = 0, limit = 0;
    ASSERT_EQ(std::sscanf(budgets[1].c_str(), "budget %u ms, limit %u ms", &second, &limit), 2) << budgets[1];
    EXPECT_LE(second, 750u);
    EXPECT_GT(second, 650u);
    EXPECT_EQ(limit, second);
    EXPECT_EQ(budgets[2], "budget 200 ms, limit 200 ms");
}

// At start-up the engine is as "new" leaves it, book included, though the
// book is read only when first needed: the handshake is not kept waiting
// for it, and a front end that never sends "new" still plays from it.
TEST(StartUp, AsNewLeavesItWithTheBook) {
    struct Case {
        const char* name;
        const char* input;
    };
    const Case cases[] = {
        {"a move at once is answered", "xboard\nprotover 2\ne2e4\n"},
        {"GNOME Chess", "xboard\nrandom\nhard\nforce\ne2e4\ngo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine(shippedBook());
        ASSERT_TRUE(engine.started());
        Session session = untilLine(engine, c.input, "move ");
        std::vector<std::string> played = movesSent(session.output);
        ASSERT_EQ(played.size(), 1u) << session.output;
        EXPECT_TRUE(legalAfter(StartFen, "e2e4", played[0])) << played[0];
        EXPECT_NE(session.log.find("-M: move(book): " + played[0] + "\n"), std::string::npos) << session.log;
        EXPECT_EQ(session.log.find("-FEN:"), std::string::npos) << session.log;
    }

    // Without a book, the load is reported when the book is first needed:
    // after the handshake, before the move.
    Session session = untilLine("xboard\nprotover 2\nforce\ne2e4\nst 0.2\ngo\n", "move ");
    int done = lineIndex(session.output, "feature done=1");
    int error = lineIndex(session.output, "tellusererror BOOK ERROR!");
    ASSERT_GE(done, 0) << session.output;
    EXPECT_GT(error, done) << session.output;
    EXPECT_LT(error, lineIndex(session.output, "move ")) << session.output;
}

// A command's arguments end with its line: a move and "go" on the next lines
// are a move and "go", however few arguments came. Arguments are not logged;
// words beyond those a command takes are, as words that are no command.
TEST(Arguments, EndWithTheirLine) {
    struct Case {
        const char* name;
        const char* lines;
        const char* output;  // printed before the move
        const char* log;     // logged for the lines
    };
    const Case cases[] = {
        {"time alone", "time 300\n", "", "::cmd:: time\n"},
        {"time and otim on their own lines", "time 300\notim 300\n", "", "::cmd:: time\n::cmd:: otim\n"},
        {"time and otim on one line", "time 300 otim 300\n", "", "::cmd:: time\n"},
        {"level short of a field", "level 40 5\n", "", "::cmd:: level\n"},
        {"level with a word too many", "level 40 5 0 x\n", "", "::cmd:: level\n::cmd:: x\n"},
        {"st without its time", "st\n", "", "::cmd:: st\n"},
        {"sd without its depth", "sd\n", "", "::cmd:: sd\n"},
        {"ping without its number", "ping\n", "", "::cmd:: ping\n"},
        {"ping with one", "ping 12\n", "pong 12\n", "::cmd:: ping\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = untilLine(std::string("xboard\nprotover 2\nforce\n") + c.lines + "e2e4\nst 0.2\ngo\n",
                                    "move ", 20000, shippedBook());
        size_t done = session.output.find("feature done=1\n");
        ASSERT_NE(done, std::string::npos) << session.output;
        std::string after = session.output.substr(done + 15);
        std::vector<std::string> played = movesSent(after);
        ASSERT_EQ(played.size(), 1u) << after;
        EXPECT_TRUE(legalAfter(StartFen, "e2e4", played[0])) << played[0];
        EXPECT_EQ(after.substr(0, after.find("move ")), c.output);
        EXPECT_NE(session.log.find(std::string("::cmd:: force\n") + c.log + "::cmd:: e2e4\n"), std::string::npos)
            << session.log;
    }
}

namespace {

struct IllegalPosition {
    const char* fen;
    SetupFault fault;
    const char* told;  // the UCI answer's words
};

// clang-format off
const IllegalPosition IllegalPositions[] = {
    {"4k3/8p/7/8/8/8/8/4K3 w - - 0 1",    SetupFault::RankLength,           "a rank does not hold eight squares"},
    {"4k3/8/8/8/8/8/8/4K2 w - -",         SetupFault::RankLength,           "a rank does not hold eight squares"},
    {"7k/8/8/8/8/8/8/6K8 w - -",          SetupFault::RankLength,           "a rank does not hold eight squares"},
    {"4k3//8/8/8/8/8/8/4K3 w - -",        SetupFault::RankLength,           "a rank does not hold eight squares"},
    {"4k3/8/8/8/8/8/8/8 w - -",           SetupFault::Kings,                "not one king of each colour"},
    {"4k3/8/8/8/8/8/8/3KK3 w - -",        SetupFault::Kings,                "not one king of each colour"},
    {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -", SetupFault::TooManyMen,           "more men than a side can have"},
    {"4k3/8/8/8/8/8/8/P3K3 w - -",        SetupFault::PawnOnEdgeRank,       "a pawn on the first or last rank"},
    {"4k3/8/8/8/8/8/4r3/4K3 b - -",       SetupFault::SideNotToMoveInCheck, "the side not to move is in check"},
    {"4k3/8/8/8/8/8/8/4K3 x - -",         SetupFault::Unreadable,           "not a FEN"},
};
// clang-format on

}  // namespace

TEST(IllegalPosition, EachFaultIsNamed) {
    for (const IllegalPosition& p : IllegalPositions)
        EXPECT_EQ(setupFault(p.fen), p.fault) << p.fen;
    EXPECT_EQ(setupFault(StartFen), SetupFault::None);
    EXPECT_EQ(setupFault("rnbqkbnrpppppppp8888PPPPPPPPRNBQKBNR w - -"), SetupFault::None);
}

// Under xboard the front end is told, and the engine neither moves nor takes
// a move (nor a takeback) until a position it can play arrives; it then plays
// from that one.
TEST(IllegalPosition, XboardIsToldAndNothingIsPlayed) {
    const char* const Playable = "4k3/8/8/8/8/8/3P4/4K3 w - -";
    for (const IllegalPosition& p : IllegalPositions) {
        SCOPED_TRACE(p.fen);
        Session session = untilLine(std::string("xboard\nprotover 2\nnew\nforce\ne2e4\nsetboard ") + p.fen +
                                        "\ne7e5\nst 0.2\ngo\nundo\nping 1\nsetboard " + Playable + "\ngo\n",
                                    "move ");
        std::string shown = session.output.substr(session.output.find("feature done=1\n") + 15);
        EXPECT_EQ(shown.substr(0, shown.find("pong 1")),
                  "tellusererror BOOK ERROR!\ntellusererror Illegal position\nIllegal move: e7e5\n"
                  "Error (command not legal now): undo\n");
        std::vector<std::string> played = movesSent(shown);
        ASSERT_EQ(played.size(), 1u) << shown;
        EXPECT_TRUE(legalAfter(Playable, "", played[0])) << played[0];
        EXPECT_NE(session.log.find("-M: tellusererror Illegal position\n"), std::string::npos) << session.log;
    }
    // "new" ends the refusal as a playable setboard does.
    Session session =
        untilLine("xboard\nprotover 2\nsetboard 8/8/8/8/8/8/8/8 w - -\nnew\nforce\nst 0.2\ngo\n", "move ");
    ASSERT_EQ(movesSent(session.output).size(), 1u) << session.output;
    EXPECT_TRUE(legalAfter(StartFen, "", movesSent(session.output)[0]));
}

// Under UCI the fault is named in an info string, and "go" has no move until
// a position arrives that the engine can play.
TEST(IllegalPosition, UciIsToldTheFaultAndGetsNoMove) {
    for (const IllegalPosition& p : IllegalPositions) {
        SCOPED_TRACE(p.fen);
        Session session = untilLine(
            std::string("uci\nposition startpos moves e2e4\nposition fen ") + p.fen + "\ngo movetime 100\nisready\n",
            "readyok");
        EXPECT_NE(session.output.find(std::string("info string illegal position: ") + p.told + "\n"), std::string::npos)
            << session.output;
        EXPECT_NE(session.output.find("bestmove 0000\nreadyok\n"), std::string::npos) << session.output;
        EXPECT_NE(session.log.find("-M: Illegal position\n"), std::string::npos) << session.log;
    }
    // A position that can be played ends the refusal.
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send(
        "uci\nposition fen 4k3/8/8/8/8/8/8/8 w - -\ngo movetime 100\nposition startpos moves d2d4\n"
        "go movetime 100\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("bestmove ", line));
    EXPECT_EQ(line, "bestmove 0000");
    ASSERT_TRUE(engine.readUntil("bestmove ", line));
    EXPECT_TRUE(legalAfter(StartFen, "d2d4", line.substr(9))) << line;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// Analysis begins only once the commands already waiting are read: a burst
// of positions is thought about only in the last one.
TEST(Analyze, ABurstIsAnalysedInItsLastPositionOnly) {
    EngineProcess engine;
    ASSERT_TRUE(handshake(engine));
    engine.send("new\npost\nforce\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("pong 1", line));
    engine.send(
        "analyze\nsetboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -\n"
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\ne2e4\n");
    ASSERT_TRUE(engine.readUntil("2 ", line));
    engine.send("exit\nquit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    std::string log = engine.log();
    EXPECT_EQ(occurrences(log, "-FEN:"), 1) << log;
    EXPECT_NE(log.find("-FEN:\trnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3\n"), std::string::npos) << log;
}
