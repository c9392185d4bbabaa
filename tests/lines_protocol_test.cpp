// Several lines and a chosen set of root moves through the pipes: UCI's
// MultiPV and searchmoves, xboard's MultiPV option, exclude and include.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "search_reports.h"

namespace {

constexpr const char* BackRank = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";  // a1a8 mates

// A UCI line of a completed depth: its depth, line number (0 without one),
// score (mates as far beyond any centipawn score) and first move.
struct UciLine {
    int depth = 0;
    int number = 0;
    int score = 0;
    std::string firstMove;
};

bool parseUciLine(const std::string& text, UciLine& line) {
    if (text.rfind("info depth ", 0) != 0 || text.find(" pv ") == std::string::npos)
        return false;
    std::istringstream words(text);
    for (std::string word, kind; words >> word;) {
        if (word == "depth")
            words >> line.depth;
        else if (word == "multipv")
            words >> line.number;
        else if (word == "score" && words >> kind >> line.score && kind == "mate")
            line.score = line.score > 0 ? 100000 - line.score : -100000 - line.score;
        else if (word == "pv")
            words >> line.firstMove;
    }
    return true;
}

std::vector<UciLine> uciLines(const std::string& output) {
    std::vector<UciLine> lines;
    for (const std::string& text : linesOf(output)) {
        UciLine line;
        if (parseUciLine(text, line))
            lines.push_back(line);
    }
    return lines;
}

std::string bestMoveOf(const std::string& output) {
    for (const std::string& line : linesOf(output))
        if (line.rfind("bestmove ", 0) == 0)
            return line.substr(9);
    return "";
}

// Whether the move is legal in the position of a UCI "position" command.
bool legalInUciPosition(const std::string& command, const std::string& move) {
    const std::string startpos = "position startpos", fen = "position fen ";
    const size_t moves = command.find(" moves ");
    const std::string played = moves == std::string::npos ? "" : command.substr(moves + 7);
    const std::string setup = command.substr(0, moves);
    if (setup == startpos)
        return legalAfter(StartFen, played, move);
    return setup.rfind(fen, 0) == 0 && legalAfter(setup.substr(fen.size()).c_str(), played, move);
}

// Runs UCI commands and reads up to the best move of the last go.
std::string uciUntilBestMove(EngineProcess& engine, const std::string& input) {
    engine.send(input);
    std::string output, line;
    while (engine.readLine(line, 20000)) {
        output += line + "\n";
        if (line.rfind("bestmove ", 0) == 0)
            break;
    }
    return output;
}

}  // namespace

// Each depth's lines come numbered 1 to N, best first, each with its own
// legal move, as many as there are moves when they are fewer; the best move
// is line 1's. One line shows no number at all. With several threads the
// helpers search the lines too, a chosen set of moves as well, and are idle
// when the search ends.
TEST(MultiPv, UciShowsEachDepthsLinesBestFirst) {
    struct Case {
        const char* position;
        int lines;
        size_t shown;
        int threads = 1;
        const char* go = "go depth 5";
    };
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5", 3, 3},
        {"position fen 7k/8/8/8/8/8/P7/K7 b - -", 5, 3},  // three king moves
        {"position startpos", 1, 1},
        {"position startpos moves e2e4 e7e5", 3, 3, 2, "go depth 6"},
        {"position startpos moves e2e4 e7e5", 4, 4, 4, "go depth 6"},
        {"position startpos moves d2d4", 1, 1, 2, "go depth 6 searchmoves d7d5 g8f6 e7e6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + ", " + std::to_string(c.threads) + " threads, " + c.go);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        const std::string output = uciUntilBestMove(
            engine, "uci\nsetoption name MultiPV value " + std::to_string(c.lines) + "\nsetoption name Threads value " +
                        std::to_string(c.threads) + "\n" + c.position + "\n" + c.go + "\n");
        const std::vector<UciLine> lines = uciLines(output);
        ASSERT_FALSE(lines.empty()) << output;
        const int last = lines.back().depth;
        for (int depth = 2; depth <= last; ++depth) {
            std::vector<UciLine> atDepth;
            for (const UciLine& line : lines)
                if (line.depth == depth)
                    atDepth.push_back(line);
            ASSERT_EQ(atDepth.size(), c.shown) << "depth " << depth << "\n" << output;
            std::set<std::string> moves;
            for (size_t k = 0; k < atDepth.size(); ++k) {
                EXPECT_EQ(atDepth[k].number, c.lines > 1 ? int(k + 1) : 0);
                EXPECT_TRUE(moves.insert(atDepth[k].firstMove).second);
                EXPECT_TRUE(legalInUciPosition(c.position, atDepth[k].firstMove)) << atDepth[k].firstMove;
                if (k > 0) {
                    EXPECT_LE(atDepth[k].score, atDepth[k - 1].score);
                }
            }
            if (depth == last) {
                EXPECT_EQ(bestMoveOf(output), atDepth[0].firstMove);
            }
        }
        if (c.lines == 1) {
            EXPECT_EQ(output.find("multipv"), std::string::npos);
        }
        engine.send("quit\n");
        EXPECT_EQ(engine.waitExit(), 0);
        const std::string log = engine.log();
        EXPECT_EQ(log.find("helpers idle") != std::string::npos, c.threads > 1) << log;
        if (c.threads > 1) {
            EXPECT_NE(log.find("-E: " + std::to_string(c.threads - 1) + " helpers idle"), std::string::npos) << log;
        }
    }
}

// searchmoves keeps every line and the best move to its legal moves, names
// the illegal ones, ends at the next word of go, and holds for one go only.
// A move from the book is no exception.
TEST(SearchMoves, OnlyTheListedMovesAreSearched) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    std::string output = uciUntilBestMove(engine, std::string("uci\nsetoption name MultiPV value 2\nposition fen ") +
                                                      BackRank + "\ngo searchmoves g1f1 e2e5 h2h3 depth 4\n");
    EXPECT_NE(output.find("info string searchmoves: illegal move e2e5 ignored\n"), std::string::npos) << output;
    const std::set<std::string> allowed = {"g1f1", "h2h3"};
    EXPECT_TRUE(allowed.count(bestMoveOf(output))) << output;
    std::vector<UciLine> lines = uciLines(output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().depth, 4);
    for (const UciLine& line : lines)
        EXPECT_TRUE(allowed.count(line.firstMove)) << output;

    // The next go searches every move again.
    output = uciUntilBestMove(engine, "setoption name MultiPV value 1\ngo depth 4\n");
    EXPECT_EQ(bestMoveOf(output), "a1a8") << output;

    // The book's move is played only when it is listed.
    output = uciUntilBestMove(engine, "ucinewgame\nposition startpos\ngo movetime 300 searchmoves a2a3\n");
    EXPECT_EQ(bestMoveOf(output), "a2a3") << output;
}

// Reads the engine's lines until a thinking line for which `wanted` holds.
// A change's first line can come before the pong of a ping sent after it as
// well as after it, so the tests wait for the line itself.
template <typename Wanted> bool readThinkingUntil(EngineProcess& engine, Report& r, std::string& line, Wanted wanted) {
    while (engine.readLine(line, 20000)) {
        r = Report();
        if (parseThinking(line, r) && wanted(r))
            return true;
    }
    return false;
}

// xboard's analysis keeps to the moves left after exclude and starts afresh
// at each change; "exclude all" leaves no move to show, "include all" brings
// every move back, and a word that is no legal move gets an error.
TEST(Exclude, AnalysisKeepsToTheMovesLeft) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("xboard\nprotover 2\n");
    std::string line, seen;
    ASSERT_TRUE(engine.readUntil("feature exclude=1", line));
    ASSERT_TRUE(engine.readUntil("feature done=1", line));
    engine.send(std::string("post\nforce\nsetboard ") + BackRank + "\nexclude a1a8\nanalyze\n");
    Report r;
    do {
        ASSERT_TRUE(engine.readLine(line, 20000));
        ASSERT_TRUE(!parseThinking(line, r) || r.firstMove != "a1a8") << line;
    } while (!parseThinking(line, r) || r.depth < 5);

    // Nothing left: the analysis shows a line without a move, as in a stalemate.
    engine.send("exclude all\n");
    ASSERT_TRUE(readThinkingUntil(engine, r, line, [](const Report& t) { return t.firstMove.empty(); }));
    EXPECT_EQ(r.score, 0) << line;

    // One move back, then all of them: the mate again.
    engine.send("include h2h3\n");
    ASSERT_TRUE(readThinkingUntil(engine, r, line, [](const Report& t) { return !t.firstMove.empty(); }));
    EXPECT_EQ(r.firstMove, "h2h3") << line;
    engine.send("include all\n");
    ASSERT_TRUE(readThinkingUntil(engine, r, line, [](const Report& t) { return t.firstMove == "a1a8"; }));

    seen.clear();
    engine.send("exclude e2e5\ninclude\nexclude a8a1\n");
    ASSERT_TRUE(sync(engine, &seen));
    EXPECT_NE(seen.find("Error (illegal move): exclude e2e5\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Error (too few parameters): include\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Error (illegal move): exclude a8a1\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Illegal move"), std::string::npos) << seen;
    engine.send("exit\nquit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}

// In a game the move played is one the set allows, the book's included; with
// every move excluded the engine neither moves nor claims a result; a new
// position allows every move again.
TEST(Exclude, TheMovePlayedIsAllowed) {
    EngineProcess engine(shippedBook());
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\nsd 3\nexclude all\ninclude a2a3\ngo\n");
    std::string line;
    ASSERT_TRUE(engine.readUntil("move ", line, 20000));
    EXPECT_EQ(line, "move a2a3");

    std::string seen;
    engine.send("exclude all\ngo\n");
    ASSERT_TRUE(sync(engine, &seen));
    EXPECT_EQ(seen.find("move "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("1/2-1/2"), std::string::npos) << seen;

    engine.send(std::string("setboard ") + BackRank + "\ngo\n");
    ASSERT_TRUE(engine.readUntil("move ", line, 20000));
    EXPECT_EQ(line, "move a1a8");
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}
