// The endgame tables: the root's move and score and the tree's probe on a
// table of three-man positions, each checked against the library's own
// answer; a game that the engine plays out with both sides; a folder without
// tables. Skipped when the engine is built without the library, or Debian's
// tables (package gaviotatb) are not installed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine_process.h"
#include "search/search.h"

#ifdef TROVIK_TABLEBASES
#include <gtb-probe.h>
#endif

namespace {

// The folder of Debian's tables in the default scheme, as the package lists it; "" without them.
std::string debianTables() {
    std::string found;
    if (FILE* listing = popen("dpkg -L gaviotatb 2>/dev/null", "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, listing)) {
            std::string path(line);
            path.erase(path.find_last_not_of("\n") + 1);
            if (path.size() > 5 && path.compare(path.size() - 5, 5, "/gtb4") == 0)
                found = path;
        }
        pclose(listing);
    }
    std::error_code error;
    return !found.empty() && std::filesystem::is_directory(found, error) ? found : "";
}

#define SKIP_WITHOUT_TABLES(folder)                          \
    if (!TablebasesBuilt)                                    \
        GTEST_SKIP() << "built without the Gaviota library"; \
    if (folder.empty())                                      \
        GTEST_SKIP() << "Debian's gaviotatb tables are not installed";

#ifdef TROVIK_TABLEBASES

// The library's answer for a FEN, from lists made here from the FEN's text:
// the winner ('w', 'b' or 'd' for a draw) and the plies to mate.
struct TableAnswer {
    char winner = '?';
    int plies = 0;
};

TableAnswer askLibrary(const std::string& fen) {
    unsigned squares[2][8], count[2] = {0, 0};
    unsigned char pieces[2][8];
    size_t at = 0;
    for (int rank = 7, file = 0; fen[at] != ' '; ++at) {
        const char c = fen[at];
        if (c == '/') {
            --rank, file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const int side = std::islower(c) ? 1 : 0;
            const std::string letters = "pnbrqk";
            squares[side][count[side]] = unsigned(rank * 8 + file++);
            pieces[side][count[side]++] = (unsigned char)(tb_PAWN + letters.find(char(std::tolower(c))));
        }
    }
    for (int side = 0; side < 2; ++side) {
        squares[side][count[side]] = tb_NOSQUARE;
        pieces[side][count[side]] = tb_NOPIECE;
    }
    const unsigned stm = fen[at + 1] == 'w' ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    unsigned info = tb_UNKNOWN, plies = 0;
    TableAnswer answer;
    if (tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1], &info, &plies))
        answer = {info == tb_DRAW ? 'd' : info == tb_WMATE ? 'w' : info == tb_BMATE ? 'b' : '?', int(plies)};
    return answer;
}

#endif

// Each test loads the tables itself and leaves the engine without them.
class Tablebases : public testing::Test {
protected:
    void SetUp() override { folder = debianTables(); }
    void TearDown() override {
        setTablebasePath("");
        clearTableForNewGame();
    }
    // Plays both sides under UCI until the engine has no move, checking the
    // mate count of each move's first line against the distance left.
    void playsBothSidesToMate(const std::string& fen, const std::string& options, int distance);
    std::string folder;
};

enum Outcome { Win, Draw, Loss, WinPastFifty };

struct RootCase {
    const char* what;
    const char* fen;
    Outcome outcome;   // for the side to move
    int shuffles = 0;  // queen and king to and fro this often first, four plies each
};

TEST_F(Tablebases, RootPlaysTheTablesBestMoveAndTheTreeTakesTheirResult) {
    SKIP_WITHOUT_TABLES(folder);
#ifdef TROVIK_TABLEBASES
    const RootCase cases[] = {
        {"KQK win", "8/8/8/4k3/8/8/8/3QK3 w - - 0 1", Win},
        {"KQK, the lone king's slowest loss", "8/8/8/4k3/8/8/8/3QK3 b - - 0 1", Loss},
        {"KRK win", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", Win},
        {"KRK, the lone king's slowest loss", "8/8/3k4/8/8/8/8/K6R b - - 0 1", Loss},
        {"KPK win", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", Win},
        {"KPK win for Black", "8/4p3/4k3/8/8/4K3/8/8 b - - 0 1", Win},
        {"KPK draw, the pawn's side to move", "4k3/8/8/4P3/4K3/8/8/8 w - - 0 1", Draw},
        {"KPK draw, the lone king to move", "8/8/4k3/8/8/4K3/4P3/8 b - - 0 1", Draw},
        {"KPK draw, the rook's pawn", "k7/8/8/8/8/8/P7/K7 w - - 0 1", Draw},
        // The setup's clock is not read: the moves played give it, 96 here,
        // and the mate 13 plies away would come at 109.
        {"KQK win that the fifty-move rule forestalls", "8/8/8/4k3/8/8/8/3QK3 w - - 0 1", WinPastFifty, 24},
    };
    ASSERT_STREQ(setTablebasePath(folder.c_str()).faults, "");
    ASSERT_EQ(tablebaseMen(), 3);
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(newGame(c.fen, false));
        for (int i = 0; i < c.shuffles; ++i)
            for (const char* move : {"d1d2", "e5e6", "d2d1", "e6e5"})
                ASSERT_TRUE(playGameMove(textToMove(move)));
        const TableAnswer root = askLibrary(c.fen);
        const char us = c.fen[std::string(c.fen).find(' ') + 1];
        ASSERT_EQ(root.winner, c.outcome == Draw   ? 'd'
                               : c.outcome == Loss ? (us == 'w' ? 'b' : 'w')
                                                   : us)
            << "the case is not what the library says";

        ScoredMove best;
        ASSERT_TRUE(tablebaseRootMove(best));
        const int16_t expected = c.outcome == Win    ? int16_t(MateScore - root.plies)
                                 : c.outcome == Loss ? int16_t(root.plies - MateScore)
                                                     : int16_t(0);
        EXPECT_EQ(best.score, expected);

        // The move keeps the result and the distance: one ply nearer the mate.
        char move[8];
        moveToText(move, best.move);
        ASSERT_TRUE(playGameMove(best.move));
        char after[100];
        writeFen(after);
        ASSERT_TRUE(takeBack(1));
        const TableAnswer child = askLibrary(after);
        EXPECT_EQ(child.winner, root.winner) << move;
        if (root.winner != 'd') {
            EXPECT_EQ(child.plies, root.plies - 1) << move;
        }

        // The tree's probe, at ply 3, of the root position: its win, draw or
        // loss as such, whatever the clock.
        int16_t score = 1;
        ASSERT_TRUE(tablebaseScore(3, score));
        const int16_t win = TablebaseWinScore - 3;
        EXPECT_EQ(score, c.outcome == Draw ? 0 : c.outcome == Loss ? -win : win);
    }
    // A table's win is no mate to the search or the front end, and above
    // the evaluation's bound of 7000.
    EXPECT_EQ(shownScore(TablebaseWinScore - MaxDepth).kind, ShownScore::Centipawns);
    EXPECT_EQ(mateShift(TablebaseWinScore, 5), 0);
    EXPECT_GT(TablebaseWinScore - PlyStackSize, 7000);
    // Outside the tables, and without them, nothing is probed.
    ASSERT_TRUE(newGame("8/8/8/4k3/8/8/2P5/R3K3 w - - 0 1", false));
    int16_t score;
    ScoredMove best;
    EXPECT_FALSE(tablebaseScore(1, score));
    EXPECT_FALSE(tablebaseRootMove(best));
    setTablebasePath("");
    ASSERT_TRUE(newGame("8/8/8/4k3/8/8/8/3QK3 w - - 0 1", false));
    EXPECT_FALSE(tablebaseScore(1, score));
    EXPECT_FALSE(tablebaseRootMove(best));
#endif
}

// The engine plays both sides from a won position under UCI, with one line
// and with three: the winner's mate count falls by one each move, the
// loser's stays level with it, and the game ends in mate after exactly the
// library's distance.
TEST_F(Tablebases, EnginePlayingBothSidesMatesInTheTablesDistance) {
    SKIP_WITHOUT_TABLES(folder);
#ifdef TROVIK_TABLEBASES
    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    ASSERT_STREQ(setTablebasePath(folder.c_str()).faults, "");
    const int distance = askLibrary(fen).plies;
    ASSERT_GT(distance, 20);

    for (const char* lines : {"1", "3"}) {
        SCOPED_TRACE(std::string("MultiPV ") + lines);
        playsBothSidesToMate(fen, std::string("setoption name MultiPV value ") + lines + "\n", distance);
    }
#endif
}

#ifdef TROVIK_TABLEBASES
void Tablebases::playsBothSidesToMate(const std::string& fen, const std::string& options, int distance) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci\nsetoption name GaviotaTbPath value " + folder + "\n" + options);
    std::string moves, line;
    int plies = 0;
    for (;; ++plies) {
        ASSERT_LE(plies, distance) << moves;
        engine.send("position fen " + fen + (moves.empty() ? "" : " moves" + moves) + "\ngo depth 5\n");
        std::string info, bestmove;
        while (engine.readLine(line) && line.rfind("bestmove ", 0) != 0)
            if (line.rfind("info depth", 0) == 0 &&
                (line.find(" multipv ") == std::string::npos || line.find(" multipv 1 ") != std::string::npos))
                info = line;
        ASSERT_EQ(line.rfind("bestmove ", 0), 0u) << moves;
        bestmove = line.substr(9);
        if (bestmove == "0000")
            break;
        const int left = distance - plies;  // plies to the mate from here
        const int mate = plies % 2 == 0 ? (left + 1) / 2 : -(left / 2);
        EXPECT_NE(info.find(" score mate " + std::to_string(mate) + " "), std::string::npos)
            << info << " after" << moves;
        moves += " " + bestmove;
    }
    EXPECT_EQ(plies, distance) << moves;
    EXPECT_NE(engine.log().find("-TB: probes "), std::string::npos);
    engine.send("quit\n");
    EXPECT_EQ(engine.waitExit(), 0);
}
#endif

#ifdef TROVIK_TABLEBASES

// A shown score as one number that orders the lines: a mate in N above
// every draw, a quicker mate higher, a loss in N below, a slower one higher.
long lineWorth(bool mate, long value) {
    constexpr long Mates = 100000;
    return !mate ? value : value > 0 ? Mates - value : -Mates - value;
}

struct ShownLine {
    long worth;
    std::string moves;
};

// The depth-1 lines of a search of a position in the tables, in order, from
// UCI's "info depth 1 ... score mate N|cp X ... pv ..." or xboard's
// "1 SCORE TIME NODES MOVES", mates there as 100000 + N.
std::vector<ShownLine> tableLines(const std::string& output, bool uci) {
    std::vector<ShownLine> lines;
    for (const std::string& line : linesOf(output)) {
        std::istringstream words(line);
        std::string word;
        if (uci) {
            if (line.rfind("info depth 1 ", 0) != 0)
                continue;
            long value = 0;
            bool mate = false;
            while (words >> word && word != "pv")
                if (word == "score" && words >> word) {
                    mate = word == "mate";
                    words >> value;
                }
            std::string moves;
            std::getline(words >> std::ws, moves);
            lines.push_back({lineWorth(mate, value), moves});
        } else {
            long depth, score, time, nodes;
            if (!(words >> depth >> score >> time >> nodes) || depth != 1)
                continue;
            const bool mate = score >= 100000 || score <= -100000;
            std::string moves;
            std::getline(words >> std::ws, moves);
            lines.push_back({lineWorth(mate, !mate ? score : score > 0 ? score - 100000 : score + 100000), moves});
        }
    }
    return lines;
}

#endif

// With several lines, in either protocol, every line of a root in the tables
// is the tables' own: its score their mate distance or draw for its move,
// the lines distinct and ranked best first, each played out legally to the
// mate it claims (as far as a line is shown).
TEST_F(Tablebases, EveryLineOfSeveralIsTheTables) {
    SKIP_WITHOUT_TABLES(folder);
#ifdef TROVIK_TABLEBASES
    const char* const fens[] = {
        "8/8/8/4k3/8/8/8/KQ6 w - - 0 1",   "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",  "8/8/3k4/8/8/8/8/K6R b - - 0 1",
        "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "4k3/8/8/4P3/4K3/8/8/8 w - - 0 1",
    };
    constexpr size_t ShownMoves = 24;
    ASSERT_STREQ(setTablebasePath(folder.c_str()).faults, "");
    for (const char* fen : fens)
        for (int lines : {1, 2, 3})
            for (bool uci : {true, false}) {
                SCOPED_TRACE(std::string(fen) + ", MultiPV " + std::to_string(lines) + (uci ? ", UCI" : ", xboard"));
                const std::string setup =
                    uci ? "uci\nsetoption name GaviotaTbPath value " + folder + "\nsetoption name MultiPV value " +
                              std::to_string(lines) + "\nposition fen " + fen + "\ngo depth 6\n"
                        : "xboard\nprotover 2\negtpath gaviota " + folder +
                              "\noption MultiPV=" + std::to_string(lines) + "\npost\nsetboard " + fen + "\nsd 6\ngo\n";
                const std::string output = outputUntil(setup, uci ? "bestmove " : "move ");
                const std::vector<ShownLine> shown = tableLines(output, uci);
                ASSERT_EQ(shown.size(), size_t(lines)) << output;
                std::vector<std::string> firsts;
                for (size_t k = 0; k < shown.size(); ++k) {
                    std::istringstream words(shown[k].moves);
                    std::vector<std::string> moves;
                    for (std::string move; words >> move;)
                        moves.push_back(move);
                    ASSERT_FALSE(moves.empty()) << output;
                    for (const std::string& first : firsts)
                        EXPECT_NE(first, moves[0]) << output;
                    firsts.push_back(moves[0]);
                    if (k > 0) {
                        EXPECT_LE(shown[k].worth, shown[k - 1].worth) << output;
                    }

                    // The tables' answer after the line's move is the line's score.
                    ASSERT_TRUE(newGame(fen, false));
                    const char us = fen[std::string(fen).find(' ') + 1];
                    ASSERT_TRUE(playGameMove(textToMove(moves[0].c_str())));
                    char after[100];
                    writeFen(after);
                    const TableAnswer answer = askLibrary(after);
                    const long toMate = answer.plies + 1;
                    const long expected = answer.winner == 'd'  ? 0
                                          : answer.winner == us ? lineWorth(true, (toMate + 1) / 2)
                                                                : lineWorth(true, -(toMate / 2));
                    EXPECT_EQ(shown[k].worth, expected) << moves[0] << "\n" << output;

                    // Each move legal; a mate line as long as its mate, and mate at its end.
                    std::string played;
                    for (const std::string& move : moves) {
                        EXPECT_TRUE(legalAfter(fen, played, move)) << played << " " << move;
                        played += " " + move;
                    }
                    if (answer.winner != 'd') {
                        EXPECT_EQ(moves.size(), std::min<size_t>(size_t(toMate), ShownMoves)) << shown[k].moves;
                        if (size_t(toMate) <= ShownMoves) {
                            ASSERT_TRUE(newGame(fen, false));
                            for (const std::string& move : moves)
                                ASSERT_TRUE(playGameMove(textToMove(move.c_str())));
                            EXPECT_TRUE(firstLegalMove() == 0 && isInCheck()) << "no mate after " << shown[k].moves;
                        }
                    }
                }
            }
#endif
}

// A chosen set of root moves leaves the tables' root move aside: the tables
// rank only the moves allowed, and the quicker mate of the two is played.
TEST_F(Tablebases, RootMoveOutsideTheAllowedSetIsNotPlayed) {
    SKIP_WITHOUT_TABLES(folder);
#ifdef TROVIK_TABLEBASES
    const char* fen = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
    const std::string output = outputUntil("uci\nsetoption name GaviotaTbPath value " + folder + "\nposition fen " +
                                               fen + "\ngo depth 4 searchmoves e1f1 e1e2\n",
                                           "bestmove ");
    ASSERT_STREQ(setTablebasePath(folder.c_str()).faults, "");
    std::string best;
    int bestPlies = 1000;
    for (const char* move : {"e1f1", "e1e2"}) {
        ASSERT_TRUE(newGame(fen, false));
        ASSERT_TRUE(playGameMove(textToMove(move)));
        char after[100];
        writeFen(after);
        const TableAnswer answer = askLibrary(after);
        ASSERT_EQ(answer.winner, 'w');
        if (answer.plies < bestPlies)
            best = move, bestPlies = answer.plies;
    }
    EXPECT_NE(output.find("bestmove " + best), std::string::npos) << output;
    EXPECT_NE(output.find(" score mate " + std::to_string((bestPlies + 2) / 2) + " "), std::string::npos) << output;
#endif
}

// A folder that does not exist or holds no tables is reported in each
// protocol's words, under xboard as a comment line rather than an error box,
// and the engine plays on, with the tables it could load.
TEST_F(Tablebases, FolderWithoutTablesIsReportedAndPlayGoesOn) {
    SKIP_WITHOUT_TABLES(folder);
    ScratchDir empty;
    ASSERT_TRUE(empty.made());
    const std::string missing = empty.path() + "/none";

    std::string output = outputUntil("uci\nsetoption name GaviotaTbPath value " + missing + ";" + empty.path() +
                                         "\nposition fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1\ngo depth 3\n",
                                     "bestmove ");
    EXPECT_NE(output.find("info string endgame tables: " + missing + ": no such folder; " + empty.path() +
                          ": holds no tables\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("score mate"), std::string::npos) << "no tables, no mate this shallow";
    EXPECT_EQ(output.find("bestmove 0000"), std::string::npos) << output;

    output = outputUntil("xboard\nprotover 2\negtpath gaviota " + missing + ";" + folder +
                             "\nnew\npost\nsetboard 8/8/8/4k3/8/8/8/R3K3 w - - 0 1\ngo\n",
                         "move ");
    EXPECT_NE(output.find("# Endgame tables: " + missing + ": no such folder\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("tellusererror Endgame"), std::string::npos) << output;
    EXPECT_NE(output.find(" 100014 "), std::string::npos) << "KRK here: mate in 14\n" << output;
}

}  // namespace

// Resetting the options empties the tables' path and unloads them with it.
TEST_F(Tablebases, ResetOptionsUnloadsThem) {
    SKIP_WITHOUT_TABLES(folder);
    ASSERT_TRUE(setOption("GaviotaTbPath", folder.c_str()));
    ASSERT_GT(tablebaseMen(), 0);
    resetOptions();
    EXPECT_STREQ(gaviotaTbPath, "");
    EXPECT_EQ(tablebaseMen(), 0);
}

// Under xboard the tables' cache is a share of "memory", and the table makes
// room for it: 140 MB leave a 128 MB table without tables, a 64 MB one beside
// their 17 MB cache.
TEST_F(Tablebases, CacheComesOutOfXboardsMemory) {
    SKIP_WITHOUT_TABLES(folder);
    const Session session =
        runSession("xboard\nprotover 2\nmemory 140\negtpath gaviota " + folder + "\negtpath gaviota \nquit\n");
    EXPECT_EQ(session.status, 0);
    const std::string& log = session.log;
    const size_t without = log.find("-M: table 128 MB");
    const size_t beside = log.find("-M: table 64 MB", without);
    ASSERT_NE(without, std::string::npos) << log;
    ASSERT_NE(beside, std::string::npos) << log;
    EXPECT_NE(log.find("-M: table 128 MB", beside), std::string::npos) << "unloaded, the cache's room comes back\n"
                                                                       << log;
}
