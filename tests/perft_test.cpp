// Leaf counts of all legal lines against the published reference counts, the
// colour-mirrored twins, and the perft and divide tools.
#include <array>
#include <cstdio>
#include <memory>

#include "tests/movegen_support.h"

constexpr uint64_t QuickCountLimit = 5'000'000;
// The slow run stays within what CI can afford; the tools reach the rest.
constexpr uint64_t SlowCountLimit = 200'000'000;

// Counts that match their references already show a make or an unmake gone
// wrong, and the check after each of their millions of moves would double
// their time where assertions are kept: they run without it.
class Perft : public testing::Test {
protected:
    void SetUp() override { positionChecks = false; }
    void TearDown() override { positionChecks = checked_; }

private:
    const bool checked_ = positionChecks;
};

static void expectReferenceCounts(uint64_t above, uint64_t upTo) {
    int compared = 0;
    for (const ReferencePosition& position : referencePositions()) {
        for (auto [depth, leaves] : position.counts) {
            if (leaves <= above || leaves > upTo)
                continue;
            ASSERT_TRUE(setUpFen(position.fen)) << position.fen;
            EXPECT_EQ(perft(depth), leaves) << position.fen << " depth " << depth;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "no reference counts read from " TROVIK_TEST_DATA "/perft.epd";
}

TEST_F(Perft, ReferenceCounts) { expectReferenceCounts(0, QuickCountLimit); }

TEST_F(Perft, SlowReferenceCounts) { expectReferenceCounts(QuickCountLimit, SlowCountLimit); }

// Ranks mirrored, colours, castling rights, side to move and the en-passant
// rank swapped.
static std::string mirrored(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling, ep;
    fields >> placement >> side >> castling >> ep;
    std::string ranks, rank;
    std::istringstream rows(placement);
    while (std::getline(rows, rank, '/'))
        ranks = rank + (ranks.empty() ? "" : "/") + ranks;
    auto swapCase = [](std::string text) {
        for (char& c : text)
            c = char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
        return text;
    };
    if (ep.size() == 2)
        ep[1] = char('1' + '8' - ep[1]);
    return swapCase(ranks) + (side == "w" ? " b " : " w ") + swapCase(castling) + " " + (ep.empty() ? "-" : ep);
}

// Both colours' generators must agree square for square.
TEST_F(Perft, MirroredTwinsCountTheSame) {
    for (const ReferencePosition& position : referencePositions()) {
        ASSERT_TRUE(setUpFen(position.fen)) << position.fen;
        uint64_t counts[3] = {perft(1), perft(2), perft(3)};
        std::string twin = mirrored(position.fen);
        ASSERT_TRUE(setUpFen(twin)) << twin;
        for (int depth = 1; depth <= 3; ++depth)
            EXPECT_EQ(perft(depth), counts[depth - 1]) << position.fen << " / " << twin << " depth " << depth;
    }
}

// The last ply is counted without making its moves; at every node of the
// reference trees that count must equal the moves whose position survives
// the opponent's generator: pins, checks, en passant, castling, king steps.
TEST_F(Perft, LastPlyCountsAgreeWithMadeMoves) {
    auto madeAndKept = [] {
        const CastlingState saved = saveCastlingState();
        ScoredMove moves[MaxMoves];
        ScoredMove* end = generateMoves[pos.sideToMove](moves);
        uint64_t kept = 0;
        UndoBlock undo;
        saveUndoBlock(undo);
        for (ScoredMove* m = moves; end && m < end; ++m) {
            makeMove(m->move, undo);
            kept += perft(0);
            unmakeMove(m->move, undo);
        }
        restoreCastlingState(saved);
        return kept;
    };
    for (const ReferencePosition& position : referencePositions()) {
        ASSERT_TRUE(setUpFen(position.fen)) << position.fen;
        int mismatches = 0;
        walkTree(2, [&](Move) {
            if (mismatches < 3 && perft(0) && perft(1) != madeAndKept())
                ++mismatches;
        });
        EXPECT_EQ(mismatches, 0) << position.fen;
    }
}

static std::string toolOutput(const std::string& arguments) {
    std::string command = std::string(TROVIK_TOOLS) + " " + arguments + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 256> buffer;
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output;
}

// The tools take the FEN's en-passant field where a capture onto it is possible.
TEST(PerftTool, CountsAndDividesWithTheEnPassantField) {
    EXPECT_EQ(toolOutput("perft \"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1\" 1"), "15\n");
    EXPECT_EQ(toolOutput("perft \"8/8/1k6/2b5/2pP4/8/5K2/8 b - - 0 1\" 1"), "14\n");
    std::string divide = toolOutput("divide \"8/8/8/8/k1pP4/8/8/4K2R b - d3\" 1");
    EXPECT_EQ(divide.find("c4d3 1\n"), 0u) << divide;
    EXPECT_NE(divide.find("\ntotal 7\n"), std::string::npos) << divide;
    // With the rook on the rank, taking en passant would expose the king.
    divide = toolOutput("divide \"8/8/8/8/k1pP3R/8/8/4K3 b - d3\" 1");
    EXPECT_EQ(divide.find("c4d3"), std::string::npos) << divide;
    EXPECT_NE(divide.find("\ntotal 6\n"), std::string::npos) << divide;
    EXPECT_NE(toolOutput("perft \"8/8/8/8/8/8/8/8 w - -\" 1").find("illegal position"), std::string::npos);
    // An en-passant square on the wrong rank names no capture and is dropped.
    EXPECT_EQ(toolOutput("perft \"4k3/8/8/8/8/8/8/4K3 w - e3\" 1"), "5\n");
}

// divide makes every root move and counts below it; its total must be perft's,
// also at depths 1 and 2 where perft counts the last ply without making it.
TEST(PerftTool, DivideTotalsArePerftCounts) {
    const char* fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/8/8/8/k1pP3R/8/8/4K3 b - d3",                                 // en passant would expose the king
        "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq -",                          // castling through attacked squares
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",  // in check, pins
    };
    for (const char* fen : fens) {
        for (int depth = 1; depth <= 3; ++depth) {
            ASSERT_TRUE(setUpFen(fen)) << fen;
            std::string expected = "\ntotal " + std::to_string(perft(depth)) + "\n";
            std::string divide = toolOutput("divide \"" + std::string(fen) + "\" " + std::to_string(depth));
            EXPECT_NE(divide.find(expected), std::string::npos) << fen << " depth " << depth << "\n" << divide;
        }
    }
}
