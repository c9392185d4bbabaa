#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "eval/eval.h"
#include "position/position.h"
#include "search/search.h"

namespace {

struct Scored {
    const char* fen;
    int16_t score;  // for the side to move in the text
    const char* why;
};

// Scores worked out term by term from the tables.
const Scored Examples[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, "start position"},
    // The queens and kings cancel; the e6 pawn gives 100 + 16 - 20 + 40.
    {"4k3/8/qq2P1qq/8/8/QQ4QQ/8/3K4 w - -", 136, "passed isolated pawn on e6"},
    // The pawn gets 15 more for the rook behind it (151); the rook 500 + 1 and
    // nothing for its file, which holds its own pawn.
    {"4k3/8/qq2P1qq/8/8/QQ4QQ/8/3KR3 w - -", 652, "rook behind the passed pawn"},
    // e4: 100 + 15 - 20 - 8; e5: 100 + 26 - 20 - 8 + 32; rook 500 + 1, no bonus
    // behind a doubled pawn and none for a file with own pawns.
    {"1k6/8/8/4P3/4P3/8/8/4R1K1 w - -", 718, "doubled pawns"},
    // Rook 500 - 8 + 8 (half-open) against the a7 pawn's 100 - 20 + 8.
    {"4k3/p7/8/8/8/8/8/R3K3 w - -", 412, "rook on a half-open file"},
    {"4k3/7p/8/8/8/8/8/R3K3 w - -", 420, "rook on an open file"},
    // Black reads the board turned, not mirrored: f6 is White's c3 (1), not f3 (-1).
    {"4k3/8/qq3pqq/8/8/QQ4QQ/8/3K4 w - -", -97, "black pawn on f6"},
    {"4k3/8/8/8/8/8/8/3BK3 w - -", 0, "bare kings and a bishop"},
    {"4k3/8/8/8/8/8/8/R3K3 w - -", 508, "king and rook is not bare"},
    {"3qk2r/p7/8/8/8/8/5PPP/R1BQ2K1 w - -", 543, "material 35: no shelter"},
    {"3qk2r/p6p/8/8/8/8/5PPP/R1BQ2K1 w - -", 469, "material 36: shelter f2 g2 h2 worth 14"},
    {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/1KR4R w kq -", 4, "a rook in the corner voids the shelter"},
    {"1k1r3r/ppp2ppp/8/8/3P4/2P2B2/PP3PPP/2KR3R w - -", 431, "both queenside shelters, one without its c-pawn"},
    {"6k1/5ppp/8/8/8/8/5PPP/5RK1 w - -", 500, "no shelter for Black below material 36"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", -6, "opening"},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP3PPP/R2QKB1R w KQ -", -357, "a bishop down"},
    {"r4rk1/pp3ppp/2n5/2bq4/8/2P2N2/PP3PPP/R2Q1RK1 b - -", 223, "middlegame"},
    {"8/5pk1/6p1/3P4/1p6/1P3PP1/6K1/8 w - -", 122, "pawn ending"},
    {"1r4k1/1p6/8/pP6/P7/8/2p5/1R2K3 b - -", 166, "black passed pawn, rooks"},
};

// The same position turned by 180 degrees, colours and side to move swapped.
std::string turned(const std::string& fen) {
    std::string squares;
    size_t i = 0;
    for (; fen[i] != ' '; ++i) {
        char c = fen[i];
        if (c >= '1' && c <= '8')
            squares.append(size_t(c - '0'), '.');
        else if (c != '/')
            squares += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    std::string out;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            char c = squares[size_t(63 - (8 * row + file))];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty)
                out += char('0' + empty);
            empty = 0;
            out += c;
        }
        if (empty)
            out += char('0' + empty);
        out += row < 7 ? '/' : ' ';
    }
    out += fen[i + 1] == 'w' ? "b -" : "w -";
    return out;
}

int16_t evaluateFen(const std::string& fen) {
    EXPECT_TRUE(setupPosition(fen.c_str())) << fen;
    return evaluate();
}

TEST(Evaluate, ExactScores) {
    for (const Scored& c : Examples) {
        EXPECT_EQ(evaluateFen(c.fen), c.score) << c.why << ": " << c.fen;
        std::string other = c.fen;
        other[other.find(' ') + 1] = other[other.find(' ') + 1] == 'w' ? 'b' : 'w';
        EXPECT_EQ(evaluateFen(other), int16_t(-c.score)) << c.why << ", other side to move";
    }
}

TEST(Evaluate, TurnedBoardScoresTheSameForItsSideToMove) {
    const char* varied[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
        "r2q1rk1/1b2bppp/p1n1pn2/1p6/3P4/P1NB1N2/1P2QPPP/R1B2RK1 w - -",
        "r1bqk2r/pp3ppp/2n2n2/3p4/1b1P4/2N2N2/PP3PPP/R1BQKB1R w KQkq -",
        "rnbqkb1r/pp3ppp/4pp2/2p5/3P4/2P2N2/PP2PPPP/RNBQKB1R w KQkq -",
        "rnb1kbnr/pp1p1ppp/8/2p1p3/3P4/q7/PPP1PPPP/RN1QKBNR w KQkq -",
        "r4rk1/pp3ppp/2n5/2bq4/8/2P2N2/PP3PPP/R2Q1RK1 b - -",
        "2r2rk1/pp3ppp/2n1b3/3p4/3P4/2NB4/PP3PPP/2R2RK1 b - -",
        "4r1k1/1p3ppp/p7/3Pp3/8/1P4P1/P4P1P/3RR1K1 w - -",
        "1k1r3r/ppp2ppp/8/8/3P4/2P2B2/PP3PPP/2KR3R w - -",
        "r3k2r/p1p2p1p/1p4p1/8/8/1P4P1/P1P2P1P/R3K2R w KQkq -",
        "1r4k1/1p6/8/pP6/P7/8/2p5/1R2K3 b - -",
        "8/5pk1/6p1/3P4/1p6/1P3PP1/6K1/8 w - -",
        "4k3/8/qq2P1qq/8/8/QQ4QQ/8/3KR3 w - -",
        "1k6/8/8/4P3/4P3/8/8/4R1K1 w - -",
        "3qk2r/p6p/8/8/8/8/5PPP/R1BQ2K1 w - -",
        "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/1KR4R w kq -",
    };
    for (const char* fen : varied) {
        std::string other = turned(fen);
        int16_t score = evaluateFen(fen);
        EXPECT_EQ(evaluateFen(other), score) << fen << " turned is " << other;
    }
}

TEST(Evaluate, HugeMaterialLeadStaysBelowEveryMateScore) {
    // Only "setboard" reaches such positions; mates start at this distance
    // from the root, the deepest the search can reach.
    const int lowestMate = MateScore - PlyStackSize;
    const char* fens[] = {
        "6rk/6pp/8/8/8/RRBBN3/QQQQ4/QQQQ3K w - -",
        "6rk/6pp/8/8/8/RRBBN3/QQQQ4/QQQQ3K b - -",
        "qqqq3k/qqqq4/nbbrr3/8/8/8/6PP/6RK w - -",
        "qqqq3k/qqqq4/nbbrr3/8/8/8/6PP/6RK b - -",
    };
    for (const char* fen : fens) {
        const int score = evaluateFen(fen);
        EXPECT_LT(std::abs(score), lowestMate) << fen;
        EXPECT_GT(std::abs(score), 5000) << fen;
    }
}

// A castling made in the search leaves the king on a pseudo-square; the
// evaluation must see it where it landed, shelter included.
TEST(Evaluate, KingOnCastlingPseudoSquare) {
    struct Case {
        const char* before;
        Move castling;
        const char* settled;
        int16_t score;
    } cases[] = {
        // Long castling leaves the a- to c-pawns in front of the king: shelter 14.
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", encodeMove(E1, C1, CastleWhiteLong),
         "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq -", -21},
        // Short castling puts the rook on f1, which voids the shelter.
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", encodeMove(E1, G1, CastleWhiteShort),
         "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq -", -4},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -", encodeMove(E8, C8, CastleBlackLong),
         "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ -", -21},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -", encodeMove(E8, G8, CastleBlackShort),
         "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ -", -4},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(evaluateFen(c.settled), c.score) << c.settled;
        ASSERT_TRUE(setupPosition(c.before));
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(c.castling, undo);
        EXPECT_GE(pos.kingSquare[pos.sideToMove ^ 1], PseudoWhiteLong) << c.before;
        EXPECT_EQ(evaluate(), c.score) << c.before;
        unmakeMove(c.castling, undo);
    }
}

}  // namespace
