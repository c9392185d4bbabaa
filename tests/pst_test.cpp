#include <gtest/gtest.h>

#include "eval/eval.h"

namespace {

int16_t entry(int type, int material, int index) { return PieceSquareTables[type][material][index]; }

}  // namespace

TEST(PieceSquareTables, ReadingsOfTheStartPositionAndCastling) {
    EXPECT_EQ(entry(Knight, 78, G1), -18);
    // Black reads the board turned round: g8 reads the g1 entry.
    EXPECT_EQ(entry(Knight, 78, 63 - G8), -18);
    // Turned, not mirrored: f6 reads c3 (1), not f3 (-1).
    EXPECT_EQ(entry(Pawn, 78, 63 - F6), 1);
    EXPECT_EQ(entry(Pawn, 78, F3), -1);

    // A castled king on its pseudo-square reads where it will stand: g1 or
    // g8 after a short castling, c1 or c8 after a long one, in every phase.
    const struct {
        int material;
        int pseudo;
        int16_t value;
    } castled[] = {
        {78, PseudoWhiteShort, 12}, {78, PseudoWhiteLong, -4}, {78, PseudoBlackShort, 12}, {78, PseudoBlackLong, -4},
        {47, PseudoWhiteShort, 6},  {47, PseudoBlackLong, -2}, {15, PseudoWhiteShort, -6}, {15, PseudoBlackLong, -4},
        {0, PseudoBlackShort, -12}, {0, PseudoWhiteLong, -8},
    };
    for (const auto& c : castled)
        EXPECT_EQ(entry(King, c.material, c.pseudo), c.value) << c.material << " " << c.pseudo;
}

// Each table is recognised by a square where it differs from the others of its piece.
TEST(PieceSquareTables, PhaseBoundaries) {
    struct Case {
        int material;
        int king, pawn;  // which of the four tables
        int other;       // 1 or 2 for knight, bishop, rook and queen
    };
    const Case cases[] = {
        {0, 4, 4, 2},  {14, 4, 4, 2}, {15, 3, 3, 2}, {46, 3, 3, 2},  {47, 2, 3, 2},  {62, 2, 3, 2},  {63, 2, 2, 2},
        {70, 2, 2, 2}, {71, 1, 1, 1}, {78, 1, 1, 1}, {127, 1, 1, 1}, {128, 1, 1, 1}, {255, 1, 1, 1},
    };
    const int kingA1[] = {8, 4, -8, -16};
    const int pawnA7[] = {8, 19, 32, 42};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        EXPECT_EQ(entry(King, c.material, A1), kingA1[c.king - 1]);
        EXPECT_EQ(entry(Pawn, c.material, A7), pawnA7[c.pawn - 1]);
        bool first = c.other == 1;
        EXPECT_EQ(entry(Knight, c.material, A1), first ? -20 : -15);
        EXPECT_EQ(entry(Bishop, c.material, B2), first ? 10 : 5);
        EXPECT_EQ(entry(Rook, c.material, A1), first ? -10 : -8);
        EXPECT_EQ(entry(Queen, c.material, A7), first ? 2 : 6);
    }
}

// The tables are symmetric between the a-side and the h-side except the first
// pawn table, king tables also between the two sides of the board, and every
// pawn table marks rank 8 with 99 and d2, e2 with -9.
TEST(PieceSquareTables, ShapeOfTheValues) {
    const int phases[] = {0, 15, 47, 63, 78};
    for (int type = King; type <= Queen; ++type) {
        for (int m : phases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " material " << m);
            bool mirrored = !(type == Pawn && m > 70);
            for (int s = 0; s < 64; ++s) {
                if (mirrored) {
                    EXPECT_EQ(entry(type, m, s), entry(type, m, s ^ 7)) << s;
                }
                if (type == King) {
                    EXPECT_EQ(entry(type, m, s), entry(type, m, s ^ 56)) << s;
                }
            }
            if (type == Pawn) {
                for (int s = A8; s <= H8; ++s)
                    EXPECT_EQ(entry(Pawn, m, s), 99);
                EXPECT_EQ(entry(Pawn, m, D2), -9);
                EXPECT_EQ(entry(Pawn, m, E2), -9);
            }
        }
    }
}
