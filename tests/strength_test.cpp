// Playing at a level: the options in both protocols, games that stay legal
// and in time, the moves no level above the lowest misses, reproducible
// choices, and levels that lose more the lower they are.
#include <gtest/gtest.h>

#include <map>

#include "engine/engine.h"
#include "engine_process.h"
#include "eval/eval.h"
#include "search_support.h"

namespace {

std::string uciLevel(int elo) {
    return "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " + std::to_string(elo) + "\n";
}

// The UCI engine's answer to "go", and how long it took.
struct Answer {
    std::string move;
    long milliseconds;
    std::string output;
};

Answer goAndWait(EngineProcess& engine, const std::string& position, const std::string& go) {
    Answer answer;
    const auto start = Clock::now();
    engine.send(position + "\n" + go + "\n");
    std::string line;
    while (engine.readLine(line, 20000)) {
        answer.output += line + "\n";
        if (line.rfind("bestmove ", 0) == 0) {
            answer.move = line.substr(9, line.find(' ', 9) - 9);
            break;
        }
    }
    answer.milliseconds = millisecondsSince(start);
    return answer;
}

std::vector<std::string> logEntries(const std::string& log, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(log))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

}  // namespace

TEST(Strength, OptionsAreTakenAndLoggedInBothProtocols) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"xboard",
         "xboard\nprotover 2\noption Limit strength=1\noption Elo=1400\noption Elo=999\noption Elo=2601\n"
         "quit\n"},
        {"UCI",
         "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\n"
         "setoption name UCI_Elo value 999\nsetoption name UCI_Elo value 2601\nquit\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Session session = runSession(c.input);
        // A refusal names the option as it was sent.
        const std::string elo = c.name[0] == 'U' ? "UCI_Elo" : "Elo";
        EXPECT_EQ(
            logEntries(session.log, "-M: option"),
            (std::vector<std::string>{"-M: option Limit strength=1", "-M: option Elo=1400",
                                      "-M: option refused: " + elo + "=999", "-M: option refused: " + elo + "=2601"}));
    }
}

// The engine plays both sides at each level for a stretch of a game; every
// move is legal and comes within its time.
TEST(Strength, LevelsPlayLegalMovesInTime) {
    constexpr long MoveTimeMs = 100;
    constexpr int Plies = 24;
    for (int elo : {1000, 1800, 2600}) {
        SCOPED_TRACE(elo);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send("uci\n" + uciLevel(elo) + "ucinewgame\n");
        std::string moves;
        for (int ply = 0; ply < Plies; ++ply) {
            ASSERT_TRUE(newGame(StartFen, false));
            std::istringstream played(moves);
            for (std::string move; played >> move;)
                playGameMove(textToMove(move.c_str()));
            if (firstLegalMove() == 0 || isDraw(2))
                break;
            const Answer answer =
                goAndWait(engine, "position startpos moves" + moves, "go movetime " + std::to_string(MoveTimeMs));
            ASSERT_TRUE(legalAfter(StartFen, moves, answer.move)) << moves << " " << answer.output;
            EXPECT_LT(answer.milliseconds, MoveTimeMs + 400 + SanitizerSlackMs) << answer.output;
            moves += " " + answer.move;
        }
    }
}

// Under xboard with a fixed time per move, with the engine's own game: the
// level moves within "st", and shows one thinking line, the move it plays.
TEST(Strength, XboardLevelKeepsItsTimeAndShowsTheLinePlayed) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(handshake(engine));
    engine.send("new\noption Limit strength=1\noption Elo=1400\nst 0.2\npost\nforce\n");
    std::string moves;
    for (int ply = 0; ply < 12; ++ply) {
        const auto start = Clock::now();
        engine.send("go\n");
        std::string line;
        ASSERT_TRUE(engine.readUntil("move ", line, 20000));
        const long spent = millisecondsSince(start);
        EXPECT_LT(spent, 200 + 400 + SanitizerSlackMs);
        const std::string move = line.substr(5);
        ASSERT_TRUE(legalAfter(StartFen, moves, move)) << moves << " " << move;
        moves += " " + move;
        engine.send("force\n");
    }
    engine.send("quit\n");
    engine.waitExit();
    // Every move was the level's choice among its lines.
    const std::string log = engine.log();
    EXPECT_EQ(logEntries(log, "-M: level 1400: line ").size(), 12u) << log;
}

// Every level above the lowest plays a mate in one and the only legal move,
// whatever the other lines offer.
TEST(Strength, EveryLevelAboveTheLowestMatesInOneAndPlaysTheOnlyMove) {
    const struct {
        const char* fen;
        const char* move;
    } positions[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8"},                                 // the back rank
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7"},  // the scholar's mate
        {"6k1/5ppp/8/8/8/8/r4PPP/1R4K1 w - - 0 1", "b1b8"},                               // the back rank, past a rook
        {"7k/8/8/8/8/8/6q1/7K w - - 0 1", "h1g2"},     // the only legal move: take the queen
        {"8/k7/8/8/8/5B2/r7/1r5K w - - 0 1", "f3d1"},  // the only legal move: block
    };
    for (int elo : {1100, 1200, 1500, 1800, 2100, 2400, 2600}) {
        SCOPED_TRACE(elo);
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send("uci\n" + uciLevel(elo));
        for (const auto& p : positions) {
            SCOPED_TRACE(p.fen);
            const Answer answer = goAndWait(engine, std::string("position fen ") + p.fen, "go movetime 2000");
            EXPECT_EQ(answer.move, p.move) << answer.output;
        }
    }
}

// A mate in one beside a longer mate and a win of material: every level
// above the lowest takes the mate in one, whatever the seed; the lowest's
// error, a few plies against its size, may take the longer mate.
TEST(Strength, TheChoiceKeepsToTheMateInOne) {
    const ScoredMove ranked[] = {{int16_t(MateScore - 1), 1}, {int16_t(MateScore - 5), 2}, {900, 3}};
    int longerMates = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        setStrengthSeed(seed);
        for (int elo : {1010, 1200, 1500, 1800, 2100})
            EXPECT_EQ(chooseLine(ranked, 3, strengthLevel(elo), 0x1234), 0) << elo << " seed " << seed;
        const int lowest = chooseLine(ranked, 3, strengthLevel(LowestElo), 0x1234);
        EXPECT_NE(lowest, 2) << seed;
        longerMates += lowest == 1;
    }
    EXPECT_GT(longerMates, 0);
    setStrengthSeed(0);
}

// The same seed, the same games: two engines at a level play the same moves
// in the same positions, and each shows one line for each move, the move's.
TEST(Strength, ChoicesAreReproducibleAtAFixedSeed) {
    const char* fens[] = {
        StartFen,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
        "2r3k1/5ppp/p3p3/1p1n4/3P4/P3BN2/1P3PPP/2R3K1 w - - 0 25",
        "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    };
    std::vector<std::string> runs[2];
    for (auto& run : runs) {
        EngineProcess engine("", false, "TROVIK_STRENGTH_SEED=12345");
        ASSERT_TRUE(engine.started());
        engine.send("uci\n" + uciLevel(1200));
        for (const char* fen : fens) {
            const Answer answer = goAndWait(engine, std::string("position fen ") + fen, "go movetime 5000");
            run.push_back(answer.move);
            EXPECT_EQ(occurrences(answer.output, "info depth"), 1) << answer.output;
            EXPECT_NE(answer.output.find(" pv " + answer.move), std::string::npos) << answer.output;
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Over a table of positions and seeds, each level's choice costs more, by
// a full search's score of every move, the lower the level.
class StrengthLoss : public SearchTest {
protected:
    void TearDown() override {
        fullEvaluation = false;
        SearchTest::TearDown();
    }
};

TEST_F(StrengthLoss, LowerLevelsLoseMoreAgainstTheFullSearch) {
    const char* fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
        "2r3k1/5ppp/p3p3/1p1n4/3P4/P3BN2/1P3PPP/2R3K1 w - - 0 25",
        "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 13",
        "r3k2r/pbpnqpb1/1p2p1pp/3pP3/3P4/2PB1N2/PP1N1PPP/R2QR1K1 w kq - 0 12",
        "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    };
    constexpr int Seeds = 40;
    const int levels[] = {1000, 1400, 1800, 2000};
    double meanLoss[std::size(levels)] = {};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(setupPosition(fen));
        // Every move's score by the full search, its settings as a level's.
        resetSearch();
        searchRoot.selective = true;
        fullEvaluation = true;
        searchRoot.lines = MaxLines;
        searchRoot.depthLimit = 8;
        searchBoard();
        std::map<Move, int> scoreOf;
        for (int i = 0; i < thisThread.rankedLineCount; ++i)
            scoreOf[thisThread.rankedLines[i].result.move] = thisThread.rankedLines[i].result.score;
        const int best = thisThread.rankedLines[0].result.score;
        fullEvaluation = false;
        for (size_t l = 0; l < std::size(levels); ++l) {
            resetSearch();
            const StrengthLevel level = strengthLevel(levels[l]);
            const SavedSettings saved = enterStrengthLevel(level);
            const ScoredMove result = searchBoard();
            ScoredMove ranked[MaxLines];
            const int count = thisThread.rankedLineCount;
            for (int i = 0; i < count; ++i)
                ranked[i] = thisThread.rankedLines[i].result;
            for (int seed = 1; seed <= Seeds; ++seed) {
                setStrengthSeed(uint64_t(seed));
                const Move move =
                    level.lines > 1 ? ranked[chooseLine(ranked, count, level, pos.hashKey)].move : result.move;
                ASSERT_TRUE(scoreOf.count(move));
                meanLoss[l] += double(best - scoreOf[move]) / double(Seeds * std::size(fens));
            }
            leaveStrengthLevel(saved);
        }
    }
    for (size_t l = 1; l < std::size(levels); ++l)
        EXPECT_GT(meanLoss[l - 1], meanLoss[l]) << levels[l - 1] << " against " << levels[l];
    setStrengthSeed(0);
}
