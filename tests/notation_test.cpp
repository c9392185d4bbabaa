/*
 * Checks the conversion between moves and coordinate text, and the FEN written for a game in
 * progress. Moves are compared as encoded numbers, so a wrong move kind fails even when both
 * squares are right. The parser and FEN tests share one global game state: playGame first sets up
 * a position, then feeds each move text through the parser into the game, and only then is the
 * result read. The parsing tests therefore rest on setup and play working too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "position/position.h"
#include "tests/consistency.h"

namespace {

// Each text must be parsed after the move before it has been played, because its meaning depends
// on the state reached. A failed ASSERT here leaves only this helper; the calling test goes on
// with whatever state was reached.
void playGame(const char* fen, const char* moves) {
    ASSERT_TRUE(setupPosition(fen)) << fen;
    std::istringstream in(moves);
    for (std::string text; in >> text;)
        ASSERT_TRUE(playGameMove(textToMove(text.c_str()))) << text;
}

// The longest possible result is 81 characters: 64 squares and 7 slashes, then 2 for the side, 5
// for four castling rights and 3 for an en-passant square, counting the spaces.
std::string fenOfGame() {
    char text[100];
    // Non-zero filling means the terminator must come from writeFen itself.
    std::memset(text, 'X', sizeof text);
    writeFen(text);
    EXPECT_LE(std::strlen(text), 81u);
    return text;
}

}  // namespace

TEST(MoveToText, WritesCoordinatesPromotionLettersAndFixedCastlings) {
    // The raw numbers pin the encoding: the low six bits are the target, the next six the origin,
    // counted from a8 = 0, and the top four the kind. 0x0D24 is kind 0, from 52 (e2) to 36 (e4).
    // The A1 to A1 castling shows that a castling's text comes from its kind, not from its
    // squares.
    const std::pair<Move, const char*> cases[] = {
        {0x0D24, "e2e4"},
        {encodeMove(A8, H1, Capture), "a8h1"},
        {encodeMove(D5, E6, EnPassant), "d5e6"},
        {encodeMove(E7, E8, PromoQueen), "e7e8q"},
        {encodeMove(E7, E8, PromoKnight), "e7e8n"},
        {encodeMove(A2, A1, PromoRook), "a2a1r"},
        {encodeMove(H7, H8, PromoBishop), "h7h8b"},
        {encodeMove(D7, E8, CapturePromoQueen), "d7e8q"},
        {encodeMove(B2, A1, CapturePromoKnight), "b2a1n"},
        {encodeMove(G7, F8, CapturePromoRook), "g7f8r"},
        {encodeMove(G2, H1, CapturePromoBishop), "g2h1b"},
        {0xDF3E, "e1g1"},
        {encodeMove(A1, A1, CastleWhiteShort), "e1g1"},
        {0xFF3A, "e1c1"},
        {0xC106, "e8g8"},
        {0xE102, "e8c8"},
    };
    for (auto [move, text] : cases) {
        char buffer[8];
        std::memset(buffer, 'X', sizeof buffer);
        char* end = moveToText(buffer, move);
        EXPECT_STREQ(buffer, text);
        // The returned pointer must stand on the terminator, 4 or 5 characters in, so that a
        // caller can append there.
        EXPECT_EQ(end, buffer + std::strlen(text));
    }
}

namespace {

// Nothing stands between kings and rooks, so rights alone decide whether a king's two-square move
// is a castling.
constexpr char Corners[] = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

struct ParseCase {
    const char* fen;
    const char* moves;  // game moves played first
    const char* text;
    // Zero stands for text that is no move.
    Move expected;
};

// The parser classifies a move without testing its legality or the side to move: e8g8 is a
// castling here with White to move. Without White's short right, e1g1 becomes 0x0F3E, the same
// squares as 0xDF3E but kind 0.
const ParseCase ParseCases[] = {
    {StartFen, "", "e2e4", 0x0D24},
    {StartFen, "", "g1f3", encodeMove(G1, F3, Quiet)},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "", "e4d5", encodeMove(E4, D5, Capture)},
    // Castlings are recognised by the rights alone.
    {Corners, "", "e1g1", 0xDF3E},
    {Corners, "", "e1c1", 0xFF3A},
    {Corners, "", "e8g8", 0xC106},
    {Corners, "", "e8c8", 0xE102},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "", "e1g1", 0x0F3E},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", "", "e1c1", encodeMove(E1, C1, Quiet)},
    {Corners, "e1g1", "e8c8", 0xE102},
    {Corners, "e1g1 e8c8", "g1e1", encodeMove(G1, E1, Quiet)},
    // Promotions: lower-case letters only; anything else is no move.
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8q", encodeMove(E7, E8, PromoQueen)},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8n", encodeMove(E7, E8, PromoKnight)},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8r", encodeMove(E7, E8, PromoRook)},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8b", encodeMove(E7, E8, PromoBishop)},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8", encodeMove(E7, E8, Quiet)},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8Q", 0},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8k", 0},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8x", 0},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "", "e7d8q", encodeMove(E7, D8, CapturePromoQueen)},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "", "e7d8b", encodeMove(E7, D8, CapturePromoBishop)},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "", "e7d8N", 0},
    {"4k3/8/8/8/8/8/p7/1R2K3 b - -", "", "a2b1n", encodeMove(A2, B1, CapturePromoKnight)},
    {"4k3/8/8/8/8/8/p7/1R2K3 b - -", "", "a2a1r", encodeMove(A2, A1, PromoRook)},
    // En passant only by a pawn onto the square the last double push skipped.
    {"4k3/3p4/8/2K1P3/8/8/8/8 b - -", "d7d5", "e5d6", encodeMove(E5, D6, EnPassant)},
    {"4k3/3p4/8/2K1P3/8/8/8/8 b - -", "d7d5", "c5d6", encodeMove(C5, D6, Quiet)},
    {"4k3/3p4/8/2K1P3/8/8/8/8 b - -", "d7d5 c5b4 e8e7", "e5d6", encodeMove(E5, D6, Quiet)},
    {"4k3/8/8/8/3p4/8/4P3/4K3 w - -", "e2e4", "d4e3", encodeMove(D4, E3, EnPassant)},
    {"4k3/8/8/8/3p4/8/4P3/4K3 w - -", "e2e4 e8d8 e1d1", "d4e3", encodeMove(D4, E3, Quiet)},
    // Kings are not in the board: a move onto one reads as quiet.
    {StartFen, "", "e1e8", encodeMove(E1, E8, Quiet)},
    // Not moves at all.
    {StartFen, "", "e9e4", 0},
    {StartFen, "", "i2i4", 0},
    {StartFen, "", "e2", 0},
    {StartFen, "", "e2e", 0},
    {StartFen, "", "E2E4", 0},
    {StartFen, "", "go", 0},
    {StartFen, "", "", 0},
};

}  // namespace

TEST(TextToMove, ReadsMovesAgainstTheGameState) {
    for (const ParseCase& c : ParseCases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.moves + " : " + c.text);
        // Every case sets up its own position, so nothing carries over from the one before.
        playGame(c.fen, c.moves);
        EXPECT_EQ(textToMove(c.text), c.expected);
    }
}

// The parser and the writer read the GameState, not the Position, and a
// castling frozen by its pending bit is no castling.
TEST(TextToMove, PendingCastlingIsAKingMove) {
    ASSERT_TRUE(setupPosition(Corners));
    // Set directly, leaving board and side to move as they were. Black has no rights here, so with
    // White's two frozen the FEN field becomes a dash.
    gameState.castling = WhiteShortRight | WhiteLongRight | WhitePending;
    EXPECT_EQ(textToMove("e1g1"), encodeMove(E1, G1, Quiet));
    EXPECT_EQ(fenOfGame(), "r3k2r/8/8/8/8/8/8/R3K2R w - -");
    // White's pending bit freezes only White's right; Black's still makes a castling and appears
    // in the FEN.
    gameState.castling = BlackShortRight | WhitePending | WhiteShortRight;
    EXPECT_EQ(textToMove("e8g8"), 0xC106);
    EXPECT_EQ(fenOfGame(), "r3k2r/8/8/8/8/8/8/R3K2R w k -");
}

TEST(WriteFen, GameAfterMoves) {
    // The en-passant square is written after a double push even if no pawn can take there, as
    // after e2e4, and vanishes with the next move. Rook h1 taking on h8 ends both short rights,
    // leaving Qq.
    const struct {
        const char* fen;
        const char* moves;
        const char* expected;
    } cases[] = {
        {StartFen, "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {StartFen, "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"},
        {StartFen, "e2e4 c7c5 g1f3", "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"},
        {Corners, "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {Corners, "e1g1 e8c8", "2kr3r/8/8/8/8/8/8/R4RK1 w - -"},
        {Corners, "h1h8", "r3k2R/8/8/8/8/8/8/R3K3 b Qq -"},
        {"8/8/8/8/8/8/8/k6K b - -", "", "8/8/8/8/8/8/8/k6K b - -"},
        {"7k/8/8/8/8/8/8/K7 w - -", "", "7k/8/8/8/8/8/8/K7 w - -"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "h2h4 a7a5 h4h5 g7g5",
         "rnbqkbnr/1ppppp1p/8/p5pP/8/8/PPPPPPP1/RNBQKBNR w KQkq g6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.moves);
        playGame(c.fen, c.moves);
        EXPECT_EQ(fenOfGame(), c.expected);
    }
}
