// Pondering end to end, in both protocols: games in which the opponent plays
// the reply the engine expects (a hit) or another move (a miss), and the
// commands that come while the engine ponders.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "movegen/movegen.h"

namespace {

// Lines sent before each game's own setup, one list per run of the games:
// each game is played once for every list.
const std::vector<std::vector<std::string>> XboardSetups = {{}, {"cores 2"}, {"cores 4"}};
const std::vector<std::vector<std::string>> UciSetups = {
    {}, {"setoption name Threads value 2"}, {"setoption name Threads value 4"}};

// The legal moves after the moves from the start, as text, worked out in this
// process by the engine's own rules.
std::vector<std::string> legalMoves(const std::string& moves) {
    std::vector<std::string> texts;
    if (!newGame(StartFen, false))
        return texts;
    std::istringstream played(moves);
    for (std::string move; played >> move;)
        if (!playGameMove(textToMove(move.c_str())))
            return texts;
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    for (ScoredMove* m = list; end && m < end; ++m) {
        if (!isLegalMove(m->move))
            continue;
        char text[8];
        moveToText(text, m->move);
        texts.push_back(text);
    }
    return texts;
}

// A legal move other than the one expected, or the expected one when it is
// the only move; "" when there is none.
std::string otherMove(const std::string& moves, const std::string& expected) {
    const std::vector<std::string> legal = legalMoves(moves);
    for (const std::string& move : legal)
        if (move != expected)
            return move;
    return legal.empty() ? "" : legal[0];
}

// Lines until one starts with the prefix, that one included; false when none
// comes in time.
bool linesUntil(EngineProcess& engine, const std::string& prefix, std::vector<std::string>& lines) {
    std::string line;
    while (engine.readLine(line, 30000)) {
        lines.push_back(line);
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

int linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : lines)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// ---------------------------------------------------------------------------
// xboard

// After the handshake, with the setup lines: pondering on, no book, a tenth
// of a second a move; the engine plays Black and answers e2e4.
void startXboardGame(EngineProcess& engine, const std::vector<std::string>& setup) {
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    for (const std::string& line : setup)
        engine.send(line + "\n");
    engine.send("option Own book=0\nnew\nhard\nst 0.1\ne2e4\n");
}

// Reads up to the engine's one move of the decision and checks it is legal
// after the game's moves, to which it is added.
void expectXboardMove(EngineProcess& engine, std::string& moves) {
    std::vector<std::string> lines;
    ASSERT_TRUE(linesUntil(engine, "move ", lines)) << moves;
    const std::string move = lines.back().substr(5);
    EXPECT_TRUE(legalAfter(StartFen, moves, move)) << moves << " / " << move;
    moves += " " + move;
}

// The reply the engine ponders on, from "hint", or "" when it does not
// ponder. The "ping" after it is answered at once while the ponder goes on,
// and no move comes meanwhile.
std::string expectedReply(EngineProcess& engine) {
    engine.send("hint\nping 11\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(linesUntil(engine, "pong 11", lines));
    EXPECT_EQ(linesStartingWith(lines, "move "), 0);
    for (const std::string& line : lines)
        if (line.rfind("Hint: ", 0) == 0)
            return line.substr(6);
    return "";
}

// A short game with pondering on: the opponent plays the expected reply on
// every other move and another move between. One move per decision, every
// one legal, and the log counts each hit and miss.
void playXboardPonderGame(const std::vector<std::string>& setup) {
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(startXboardGame(engine, setup));
    std::string moves = "e2e4";
    int hits = 0, misses = 0;
    for (int turn = 0; turn < 6; ++turn) {
        ASSERT_NO_FATAL_FAILURE(expectXboardMove(engine, moves));
        const std::string expected = expectedReply(engine);
        ASSERT_FALSE(expected.empty()) << moves;
        ASSERT_TRUE(legalAfter(StartFen, moves, expected)) << moves << " / " << expected;
        const std::string reply = turn % 2 == 0 ? expected : otherMove(moves, expected);
        (reply == expected ? hits : misses) += 1;
        engine.send(reply + "\n");
        moves += " " + reply;
    }
    ASSERT_NO_FATAL_FAILURE(expectXboardMove(engine, moves));
    // "force" ends the last ponder; the game then ends without another move.
    std::string seen;
    engine.send("force\n");
    ASSERT_TRUE(sync(engine, &seen));
    EXPECT_EQ(occurrences(seen, "move "), 0) << seen;
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    const std::string log = engine.log();
    EXPECT_EQ(occurrences(log, "-M: ponder hit\n"), hits) << log;
    EXPECT_EQ(occurrences(log, "-M: ponder miss\n"), misses) << log;
    EXPECT_GE(misses, 1);
}

// ---------------------------------------------------------------------------
// UCI

constexpr const char* UciClocks = " wtime 3000 btime 3000\n";

void startUciGame(EngineProcess& engine, const std::vector<std::string>& setup) {
    ASSERT_TRUE(engine.started());
    engine.send("uci\n");
    for (const std::string& line : setup)
        engine.send(line + "\n");
    engine.send("setoption name OwnBook value false\nsetoption name Ponder value true\nucinewgame\nisready\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("readyok", line));
}

// The one best move of a go, legal after the moves; then "isready" shows
// that no other best move follows. Its words: the move and the reply expected.
std::vector<std::string> expectBestMove(EngineProcess& engine, const std::string& moves) {
    std::vector<std::string> lines;
    EXPECT_TRUE(linesUntil(engine, "bestmove ", lines)) << moves;
    std::istringstream words(lines.empty() ? "" : lines.back());
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
        fields.push_back(word);
    engine.send("isready\n");
    std::vector<std::string> after;
    EXPECT_TRUE(linesUntil(engine, "readyok", after));
    EXPECT_EQ(linesStartingWith(after, "bestmove "), 0) << moves;
    std::vector<std::string> result;
    if (fields.size() >= 2) {
        EXPECT_TRUE(legalAfter(StartFen, moves, fields[1])) << moves << " / " << fields[1];
        result.push_back(fields[1]);
    }
    if (fields.size() == 4 && fields[2] == "ponder")
        result.push_back(fields[3]);
    return result;
}

// A ponder holds its best move: "isready" is answered and nothing else.
void expectPonderHolds(EngineProcess& engine) {
    engine.send("isready\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(linesUntil(engine, "readyok", lines));
    EXPECT_EQ(linesStartingWith(lines, "bestmove "), 0);
}

// As the front end ponders: the best move and its expected reply make the
// position of "go ponder"; "ponderhit" on every other move, else "stop" and
// the real move. Every go gets exactly one legal best move.
void playUciPonderGame(const std::vector<std::string>& setup) {
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(startUciGame(engine, setup));
    std::string moves = "e2e4";
    engine.send("position startpos moves " + moves + "\ngo" + UciClocks);
    int hits = 0, misses = 0;
    for (int turn = 0; turn < 6; ++turn) {
        std::vector<std::string> best = expectBestMove(engine, moves);
        ASSERT_EQ(best.size(), 2u) << moves;
        const std::string played = moves + " " + best[0];
        ASSERT_TRUE(legalAfter(StartFen, played, best[1])) << played << " / " << best[1];
        engine.send("position startpos moves " + played + " " + best[1] + "\ngo ponder" + UciClocks);
        expectPonderHolds(engine);
        if (turn % 2 == 0) {
            ++hits;
            engine.send("ponderhit\n");
            moves = played + " " + best[1];
            continue;
        }
        ++misses;
        engine.send("stop\n");
        expectBestMove(engine, played + " " + best[1]);
        moves = played + " " + otherMove(played, best[1]);
        engine.send("position startpos moves " + moves + "\ngo" + UciClocks);
    }
    expectBestMove(engine, moves);
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
    const std::string log = engine.log();
    EXPECT_EQ(occurrences(log, "-M: ponder hit\n"), hits) << log;
    EXPECT_EQ(occurrences(log, "-M: ponder miss\n"), misses) << log;
}

}  // namespace

TEST(Ponder, XboardGameWithHitsAndMisses) {
    for (const std::vector<std::string>& setup : XboardSetups) {
        SCOPED_TRACE(setup.empty() ? "no setup" : setup[0]);
        playXboardPonderGame(setup);
    }
}

TEST(Ponder, UciGameWithHitsAndMisses) {
    for (const std::vector<std::string>& setup : UciSetups) {
        SCOPED_TRACE(setup.empty() ? "no setup" : setup[0]);
        playUciPonderGame(setup);
    }
}

// A command while the engine ponders ends the ponder and finds the board as
// the game left it: the engine's next move is legal where the command leaves
// the game, never after the expected reply.
TEST(Ponder, XboardCommandsEndThePonderOnTheGamesBoard) {
    constexpr const char* Fen = "4k3/8/8/8/8/8/4P3/4K2R b K -";
    struct Case {
        const char* name;
        const char* during;  // sent while the engine ponders
        const char* then;    // sent after it has been acted on, for a move
        const char* fen;     // the game's start after the command
        const char* moves;   // "-": the moves played so far; else the moves after the command
    };
    const Case cases[] = {
        {"force", "force\n", "go\n", StartFen, "-"},
        {"new", "new\n", "go\n", StartFen, ""},
        {"result", "result 1-0 {White mates}\n", "go\n", StartFen, ""},
        {"undo", "force\nundo\n", "go\n", StartFen, "e2e4"},
        {"remove", "remove\n", "go\n", StartFen, ""},
        {"setboard", "setboard 4k3/8/8/8/8/8/4P3/4K2R b K -\n", "go\n", Fen, ""},
        {"go", "", "go\n", StartFen, "-"},
        {"easy", "easy\n", "", StartFen, "-"},
    };
    for (const std::vector<std::string>& setup : XboardSetups) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EngineProcess engine;
            ASSERT_NO_FATAL_FAILURE(startXboardGame(engine, setup));
            std::string moves = "e2e4";
            ASSERT_NO_FATAL_FAILURE(expectXboardMove(engine, moves));
            const std::string expected = expectedReply(engine);
            ASSERT_FALSE(expected.empty());
            engine.send(c.during);
            std::string seen;
            ASSERT_TRUE(sync(engine, &seen));
            std::string position = std::string(c.moves) == "-" ? moves : c.moves;
            std::string then = c.then;
            if (then.empty()) {
                // No move comes: a move of the opponent's gets the one reply.
                then = otherMove(moves, expected) + "\n";
                position = moves + " " + then.substr(0, then.size() - 1);
            }
            EXPECT_EQ(occurrences(seen, "move "), 0) << seen;
            engine.send(then);
            std::vector<std::string> lines;
            ASSERT_TRUE(linesUntil(engine, "move ", lines));
            const std::string move = lines.back().substr(5);
            EXPECT_TRUE(legalAfter(c.fen, position, move)) << position << " / " << move;
            engine.send("force\n");
            seen.clear();
            ASSERT_TRUE(sync(engine, &seen));
            EXPECT_EQ(occurrences(seen, "move "), 0) << seen;
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
            // Every ponder, the one after the command's move too, was stopped.
            const std::string log = engine.log();
            const int stopped = occurrences(log, "-M: ponder stopped\n");
            EXPECT_GE(stopped, 1) << log;
            EXPECT_EQ(occurrences(log, "-M: ponder "), 2 * stopped) << log;
        }
    }
}

// A ponder that ends by itself (a mate found, the depth reached) still holds
// its best move until "ponderhit" or "stop", and then sends exactly one.
TEST(Ponder, UciPonderThatEndsByItselfWaits) {
    for (const std::vector<std::string>& setup : UciSetups) {
        for (const char* end : {"ponderhit\n", "stop\n"}) {
            SCOPED_TRACE(end);
            EngineProcess engine;
            ASSERT_NO_FATAL_FAILURE(startUciGame(engine, setup));
            // White mates with a1a8 in the position after Black's h8g8.
            engine.send("position fen 7k/8/6K1/8/8/8/8/R7 b - - moves h8g8\ngo ponder depth 3 wtime 3000 btime 3000\n");
            expectPonderHolds(engine);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            expectPonderHolds(engine);
            engine.send(end);
            std::vector<std::string> lines;
            ASSERT_TRUE(linesUntil(engine, "bestmove ", lines));
            EXPECT_EQ(lines.back().substr(0, 13), "bestmove a1a8");
            expectPonderHolds(engine);
            engine.send("quit\n");
            EXPECT_EQ(engine.waitExit(), 0);
        }
    }
}
