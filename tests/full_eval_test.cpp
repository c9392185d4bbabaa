#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "position/position.h"
#include "tests/engine_process.h"
#include "tests/scratch.h"

namespace {

// The board fields of every position of the test data's files: varied
// middlegames and endings, castling rights and en-passant squares among them.
std::vector<std::string> testPositions() {
    std::vector<std::string> fens;
    for (const char* name : {"/perft.epd", "/bk.epd"}) {
        std::ifstream in(std::string(TROVIK_TEST_DATA) + name);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            std::string board, side, castling, ep;
            fields >> board >> side >> castling >> ep;
            fens.push_back(board + " " + side + " " + castling + " " + ep);
        }
    }
    return fens;
}

std::string swapCase(std::string text) {
    for (char& c : text)
        c = char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    return text;
}

// The colour-reversed twin: ranks mirrored (a1 to a8), colours, the side to
// move, the castling rights and the en-passant rank swapped.
std::string reversed(const std::string& fen) {
    std::istringstream fields(fen);
    std::string board, side, castling, ep;
    fields >> board >> side >> castling >> ep;
    std::vector<std::string> ranks;
    std::istringstream rows(board);
    for (std::string rank; std::getline(rows, rank, '/');)
        ranks.insert(ranks.begin(), swapCase(rank));
    std::string out;
    for (const std::string& rank : ranks)
        out += (out.empty() ? "" : "/") + rank;
    if (castling != "-") {
        std::string swapped = swapCase(castling);
        castling.clear();
        for (char c : std::string("KQkq"))
            if (swapped.find(c) != std::string::npos)
                castling += c;
    }
    if (ep != "-")
        ep[1] = ep[1] == '3' ? '6' : '3';
    return out + (side == "w" ? " b " : " w ") + castling + " " + ep;
}

class FullEvaluation : public ::testing::Test {
protected:
    void SetUp() override { fullEvaluation = true; }
    void TearDown() override { fullEvaluation = false; }
};

TEST_F(FullEvaluation, ColourReversedTwinScoresTheSameTermByTerm) {
    const std::vector<std::string> fens = testPositions();
    ASSERT_GT(fens.size(), 50u);
    static EvalTrace trace, twinTrace;
    for (const std::string& fen : fens) {
        const std::string twin = reversed(fen);
        ASSERT_TRUE(setupPosition(fen.c_str())) << fen;
        const int16_t score = traceEvaluation(trace);
        ASSERT_TRUE(setupPosition(twin.c_str())) << twin;
        EXPECT_EQ(traceEvaluation(twinTrace), score) << fen << " reversed is " << twin;
        EXPECT_EQ(twinTrace.phase, trace.phase) << fen;
        for (int w = 0; w < WeightCount; ++w)
            for (int c : {White, Black})
                ASSERT_EQ(twinTrace.count[w][c], trace.count[w][c ^ 1])
                    << fen << ": weight " << w << " of colour " << c << " against the twin's other colour";
    }
}

TEST_F(FullEvaluation, TraceReproducesTheScoreExactly) {
    static EvalTrace trace;
    int linear = 0;
    for (const std::string& fen : testPositions()) {
        ASSERT_TRUE(setupPosition(fen.c_str())) << fen;
        const int16_t score = evaluate();
        EXPECT_EQ(traceEvaluation(trace), score) << fen;
        if (!trace.linear)
            continue;
        ++linear;
        const int white = traceScore(trace, FullWeights);
        EXPECT_EQ(pos.sideToMove == White ? white : -white, score) << fen;
    }
    EXPECT_GT(linear, 50);
}

TEST_F(FullEvaluation, WeightsAreCountedWhereTheyApply) {
    struct Case {
        const char* fen;
        int weight;
        int white, black;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", PawnValueWeight, 0, 0},
        {"4k3/pp6/8/8/8/8/PPP5/4K3 w - -", PawnValueWeight, 3, 2},
        {"4k3/8/8/8/8/8/PP5P/4K3 w - -", PawnIsolatedWeight, 1, 0},
        {"4k3/8/8/8/8/P7/P7/4K3 w - -", PawnDoubledWeight, 2, 0},
        {"4k3/8/8/8/P7/8/8/4K3 w - -", PassedPawnWeight + 2, 1, 0},  // a4: three ranks beyond the first
        {"4k3/p7/8/8/8/8/8/4K3 w - -", PassedPawnWeight, 0, 1},      // a7: one beyond Black's first
        {"4k3/8/P7/8/8/8/8/R3K3 w - -", RookBehindPassedWeight, 1, 0},
        {"4k3/p7/8/8/8/8/8/R3K3 w - -", RookHalfOpenWeight, 1, 0},
        {"4k3/7p/8/8/8/8/8/R3K3 w - -", RookOpenWeight, 1, 0},
        {"2b1kb2/8/8/8/8/8/8/2B1KB2 w - -", BishopPairWeight, 1, 1},
        {"2b1kb2/8/8/8/8/8/8/1B2KB2 w - -", BishopPairWeight, 0, 1},
        {"4k3/8/8/8/8/8/5PPP/6K1 w - -", ShelterPawnWeight, 3, 0},
        {"6k1/5ppp/8/8/8/8/5P1P/6K1 w - -", ShelterCornerWeight, 1, 1},
        {"4k3/8/8/8/8/8/5PPP/5RK1 w - -", ShelterPawnWeight, 0, 0},  // the rook shuts the king in
        {"4k3/8/8/8/8/8/8/4K1N1 w - -", PieceSquareWeight + Knight * 64 + G1, 1, 0},
        {"4k1n1/8/8/8/8/8/8/4K3 w - -", PieceSquareWeight + Knight * 64 + G1, 0, 1},  // mirrored g8
        // Mobility: the squares attacked, less our own men and the enemy pawns' reach.
        {"4k3/8/8/8/8/8/8/N3K3 w - -", KnightMobilityWeight + 2, 1, 0},
        {"4k3/8/8/8/2p5/8/8/N3K3 w - -", KnightMobilityWeight + 1, 1, 0},  // c4 guards b3
        {"4k3/8/8/8/8/8/8/R3K3 w - -", RookMobilityWeight + 10, 1, 0},     // not e1
        {"b3k3/8/8/8/8/8/8/4K3 w - -", BishopMobilityWeight + 7, 0, 1},
        {"4k3/8/8/8/8/8/1P6/Q3K3 w - -", QueenMobilityWeight + 10, 1, 0},  // a-file and b1 to d1
        // Pawn structure: d3 is left behind by c4 and cannot step past e5's guard.
        {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", PawnBackwardWeight, 1, 0},
        {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", PawnSupportedWeight + 2, 1, 0},
        {"4k3/8/8/8/3PP3/8/8/4K3 w - -", PawnPhalanxWeight + 2, 2, 0},
        // Passed pawns: the way ahead, the kings' distances to a4.
        {"4k3/8/8/8/8/P7/8/4K3 w - -", PassedFreeWeight + 1, 1, 0},
        {"4k3/8/8/8/8/P7/8/4K3 w - -", PassedSafeWeight + 1, 1, 0},
        {"r3k3/8/8/8/8/P7/8/4K3 w - -", PassedSafeWeight + 1, 0, 0},
        {"4k3/8/8/8/8/P7/8/4K3 w - -", PassedOurKingWeight + 1, 4, 0},
        {"4k3/8/8/8/8/P7/8/2K5 w - -", PassedOurKingWeight + 1, 3, 0},
        {"4k3/8/8/8/8/P7/8/4K3 w - -", PassedTheirKingWeight + 1, 4, 0},
        {"4k3/8/8/8/8/P7/1K6/8 w - -", PassedGuardedWeight + 1, 1, 0},
        // The rule of the square: a5 outruns a king on e8 only with White to move.
        {"4k3/8/8/P7/8/8/8/4K3 w - -", PassedUnstoppableWeight, 1, 0},
        {"4k3/8/8/P7/8/8/8/4K3 b - -", PassedUnstoppableWeight, 0, 0},
        {"4k2n/8/8/P7/8/8/8/4K3 w - -", PassedUnstoppableWeight, 0, 0},  // not a pawn ending
        {"6k1/8/8/8/8/8/P7/4K3 w - -", PassedUnstoppableWeight, 1, 0},   // the double step
        {"8/8/8/8/8/8/p1k5/K7 b - -", PassedUnstoppableWeight, 0, 0},    // the king stands on its way
        // The king: g8 hit by the queen on f7 and h7 and the rook on g7,
        // two attackers with 5 + 5 + 3 units.
        {"6k1/5ppp/8/7Q/8/8/8/4K1R1 w - -", KingAttackWeight + 1, 13, 0},
        {"6k1/5ppp/8/7Q/8/8/8/4K3 w - -", KingAttackWeight + 0, 10, 0},
        {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - -", ShelterFileWeight + 7 * 2 + 1, 1, 1},  // f2 and f7
        {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - -", ShelterFileWeight + 0 * 7 + 1, 1, 1},  // h2 and h7
        {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - -", StormWeight + 6, 3, 3},
        {"6k1/5pp1/7p/8/8/8/5PPP/6K1 w - -", ShelterFileWeight + 0 * 7 + 2, 0, 1},  // h6
        {"6k1/8/8/8/8/8/5P1P/6K1 w - -", KingOpenFileWeight, 1, 1},
        {"6k1/8/8/8/8/8/5P1P/6K1 w - -", KingHalfOpenFileWeight, 0, 2},
        // Pieces: an outpost on d5 that no black pawn can chase, unless one
        // stands on c7; a rook on the seventh; a knight behind a pawn.
        {"4k3/8/8/3N4/4P3/8/8/4K3 w - -", KnightOutpostWeight, 1, 0},
        {"4k3/2p5/8/3N4/4P3/8/8/4K3 w - -", KnightOutpostWeight, 0, 0},
        {"4k3/8/8/3N4/8/8/8/4K3 w - -", KnightOutpostWeight, 0, 0},  // no pawn guards it
        {"4k3/8/2b5/8/8/2B5/8/4K3 w - -", BishopOutpostWeight, 0, 0},
        {"4k3/R7/8/8/8/8/8/4K3 w - -", RookSeventhWeight, 1, 0},
        {"8/R7/8/8/4k3/8/8/4K3 w - -", RookSeventhWeight, 0, 0},
        {"4k3/8/8/8/8/4P3/4N3/4K3 w - -", MinorBehindPawnWeight, 1, 0},
        // Threats: e4 takes the loose knight on d5; the knight on b3 forks
        // nothing but hits the loose rook on a1.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", ThreatByPawnWeight + 0, 1, 0},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", HangingWeight + (Knight - Pawn), 1, 0},
        {"4k3/8/8/8/8/1n6/8/R3K3 w - -", ThreatByMinorWeight + 0, 0, 1},
        {"4k3/8/8/8/8/1n6/8/R3K3 w - -", HangingWeight + (Rook - Pawn), 0, 1},
        {"4k3/8/8/8/8/1n6/1K6/R7 w - -", HangingWeight + (Rook - Pawn), 0, 0},  // the king guards it
        {"3qk3/8/8/8/8/8/8/3RK3 w - -", ThreatByRookWeight, 1, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - -", TempoWeight, 0, 1},
    };
    static EvalTrace trace;
    for (const Case& c : cases) {
        ASSERT_TRUE(setupPosition(c.fen)) << c.fen;
        traceEvaluation(trace);
        EXPECT_EQ(trace.count[c.weight][White], c.white) << c.fen;
        EXPECT_EQ(trace.count[c.weight][Black], c.black) << c.fen;
    }
}

TEST_F(FullEvaluation, PhaseRunsFromTheOpeningToPawnEndings) {
    static EvalTrace trace;
    ASSERT_TRUE(setupPosition(StartFen));
    traceEvaluation(trace);
    EXPECT_EQ(trace.phase, PhaseMaximum);
    ASSERT_TRUE(setupPosition("4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -"));
    traceEvaluation(trace);
    EXPECT_EQ(trace.phase, 0);
    // A pawn ending scores by its endgame weights alone: here the tempo.
    EXPECT_EQ(traceScore(trace, FullWeights), FullWeights[TempoWeight].eg);
}

// Material that cannot win keeps a part of the endgame score.
TEST_F(FullEvaluation, EndingsThatCannotBeWonAreScaledDown) {
    const struct {
        const char* fen;
        int scale;
    } cases[] = {
        {"4k3/8/4b3/8/8/2B5/PP6/4K3 w - -", 24},  // bishops of opposite colours, two pawns up
        {"4k3/8/3b4/8/8/2B5/PP6/4K3 w - -", ScaleFull},
        {"4k3/8/8/8/8/8/3b4/R3K3 w - -", 6},  // a rook against a bishop
        {"4k3/8/8/8/8/8/8/RB2K3 w - -", ScaleFull},
        {"r5k1/5pp1/8/8/8/8/5PPP/R5K1 w - -", 40},  // a pawn up on one wing
        {"r5k1/p4pp1/8/8/8/8/P4PPP/R5K1 w - -", ScaleFull},
    };
    static EvalTrace trace;
    for (const auto& c : cases) {
        ASSERT_TRUE(setupPosition(c.fen)) << c.fen;
        traceEvaluation(trace);
        EXPECT_EQ(trace.scale, c.scale) << c.fen;
    }
    // Thirty moves from the fifty-move draw, the scale is half; at the draw, nothing.
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/PP6/R3K3 w - -"));
    for (const auto& [clock, scale] : {std::pair{40, ScaleFull}, {70, ScaleFull / 2}, {100, 0}}) {
        pos.historyTop->halfmoveClock = uint16_t(clock);
        traceEvaluation(trace);
        EXPECT_EQ(trace.scale, scale) << clock;
    }
    // A set-up text's clock runs on until the first pawn move.
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/PP6/R3K3 w - - 70 90"));
    traceEvaluation(trace);
    EXPECT_EQ(trace.scale, ScaleFull / 2);
    UndoBlock undo;
    for (const char* move : {"a1c1", "e8d8"})
        makeMove(textToMove(move), undo);
    traceEvaluation(trace);
    EXPECT_EQ(trace.scale, ScaleFull * 28 / 60);
    makeMove(textToMove("b2b3"), undo);
    traceEvaluation(trace);
    EXPECT_EQ(trace.scale, ScaleFull);
    // The drawn ending scores far less than the same with bishops alike.
    ASSERT_TRUE(setupPosition(cases[0].fen));
    const int opposite = evaluate();
    ASSERT_TRUE(setupPosition(cases[1].fen));
    EXPECT_LT(opposite * 2, evaluate());
    EXPECT_GT(opposite, 0);
}

TEST_F(FullEvaluation, DrawnMaterialAndTheLimitAreNotLinear) {
    static EvalTrace trace;
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/8/3BK3 w - -"));
    EXPECT_EQ(traceEvaluation(trace), 0);
    EXPECT_FALSE(trace.linear);
    ASSERT_TRUE(setupPosition("QQQQQQQQ/Q3k3/8/8/8/8/8/4K3 b - -"));
    EXPECT_EQ(traceEvaluation(trace), -7000);
    EXPECT_FALSE(trace.linear);
}

// The last line of a trovik-tools run, and its whole standard error.
struct ToolRun {
    int status;
    std::string output;
};

ToolRun runTool(const std::string& arguments) {
    const std::string command = "'" TROVIK_TOOLS "' " + arguments + " 2>&1";
    std::FILE* tool = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!tool)
        return run;
    char line[512];
    while (std::fgets(line, sizeof line, tool))
        run.output += line;
    run.status = pclose(tool);
    return run;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
}

TEST(Datagen, SameSeedWritesTheSamePositionsWhateverTheWorkers) {
    ScratchDir dir;
    ASSERT_TRUE(dir.made());
    const std::string settings = "datagen -g 5 -n 800 -s 11 -f ";
    ASSERT_EQ(runTool(settings + "-w 1 '" + dir.file("one.txt") + "'").status, 0);
    ASSERT_EQ(runTool(settings + "-w 3 '" + dir.file("three.txt") + "'").status, 0);
    const std::string one = fileText(dir.file("one.txt")), three = fileText(dir.file("three.txt"));
    EXPECT_GT(one.size(), 1000u);
    EXPECT_EQ(one, three);
    // Every line a position the engine takes, and a result for White.
    std::istringstream lines(one);
    for (std::string line; std::getline(lines, line);) {
        const size_t bar = line.rfind(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_TRUE(setupPosition(line.substr(0, bar).c_str())) << line;
        const std::string result = line.substr(bar + 3);
        EXPECT_TRUE(result == "1" || result == "0" || result == "0.5") << line;
    }
    // Nothing left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // Another seed, other games.
    ASSERT_EQ(runTool("datagen -g 5 -n 800 -s 12 -f -w 2 '" + dir.file("other.txt") + "'").status, 0);
    EXPECT_NE(fileText(dir.file("other.txt")), one);
}

TEST(Tune, LowersTheErrorOnASmallSetAndWritesTheTable) {
    ScratchDir dir;
    ASSERT_TRUE(dir.made());
    ASSERT_EQ(runTool("datagen -g 6 -n 800 -s 3 -w 2 '" + dir.file("data.txt") + "'").status, 0);
    const ToolRun unchanged = runTool("tune -i 0 -o '" + dir.file("same.cpp") + "' '" + dir.file("data.txt") + "'");
    ASSERT_EQ(unchanged.status, 0) << unchanged.output;
    // No steps: the table as the engine has it, byte for byte.
    EXPECT_EQ(fileText(dir.file("same.cpp")), fileText(std::string(TROVIK_TEST_DATA) + "/../../src/eval/weights.cpp"));

    const ToolRun tuned =
        runTool("tune -i 100 -t 2 -m 20 -o '" + dir.file("new.cpp") + "' '" + dir.file("data.txt") + "'");
    ASSERT_EQ(tuned.status, 0) << tuned.output;
    const double before = numberAfter(tuned.output, "Error before: ");
    const double after = numberAfter(tuned.output, "Error after: ");
    EXPECT_GT(before, 0) << tuned.output;
    EXPECT_LT(after, before) << tuned.output;
    const std::string source = fileText(dir.file("new.cpp"));
    EXPECT_NE(source.find("const WeightPair FullWeights[WeightCount] = {"), std::string::npos);
    // The anchor of the scale stays.
    EXPECT_NE(source.find("// Material\n    {100, "), std::string::npos) << source.substr(0, 400);
}

// The eval command under both protocols: the terms, then one total line last.
TEST(EvalCommand, PrintsTheTermsAndEndsWithTheTotal) {
    const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -";
    for (bool full : {false, true}) {
        ASSERT_TRUE(setupPosition(fen.c_str()));
        fullEvaluation = full;
        const int expected = evaluate();
        fullEvaluation = false;
        const std::string uciOption = full ? "setoption name Full evaluation value true\n" : "";
        Session uci = runSession("uci\n" + uciOption + "position fen " + fen + "\neval\nquit\n");
        const size_t start = uci.output.find("uciok\n");
        ASSERT_NE(start, std::string::npos) << uci.output;
        const std::string report = uci.output.substr(start + 6);
        EXPECT_EQ(report.substr(report.rfind("Total evaluation: ")),
                  "Total evaluation: " + std::to_string(expected) + "\n")
            << report;
        EXPECT_EQ(report.find("Total evaluation"), report.rfind("Total evaluation")) << report;
        if (full) {
            EXPECT_NE(report.find("Passed pawns"), std::string::npos) << report;
            EXPECT_NE(uci.log.find("-M: option Full evaluation=1"), std::string::npos) << uci.log;
        }

        const std::string xboardOption = full ? "option Full evaluation=1\n" : "";
        Session xboard = runSession("xboard\nprotover 2\n" + xboardOption + "setboard " + fen + "\neval\nquit\n");
        const size_t done = xboard.output.find("feature done=1\n");
        ASSERT_NE(done, std::string::npos) << xboard.output;
        const std::string lines = xboard.output.substr(done + 15);
        std::istringstream in(lines);
        int count = 0;
        std::string line, last;
        while (std::getline(in, line)) {
            EXPECT_EQ(line.substr(0, 2), "# ") << line;
            last = line;
            ++count;
        }
        EXPECT_GT(count, full ? 10 : 1);
        EXPECT_EQ(last, "# Total evaluation: " + std::to_string(expected));
    }
}

}  // namespace
