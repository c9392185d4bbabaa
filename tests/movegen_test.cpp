// The three generators: list order and scores, the null result, castling
// through the pseudo-squares, and the legality queries built on them.
#include "tests/movegen_support.h"

static ScoredMove list[MaxMoves];

static std::string fullList() { return listText(list, generateMoves[pos.sideToMove](list)); }
static std::string captureList() { return listText(list, generateCaptures[pos.sideToMove](list)); }

static std::string evasionList(Move lastMove, CheckInfo& info) {
    detectCheck(info, lastMove);
    return listText(list, generateEvasions[pos.sideToMove](list, info));
}

TEST(FullGenerator, StartPositionForBothColours) {
    ASSERT_TRUE(setUpFen(StartFen));
    EXPECT_EQ(fullList(),
              "g1h3 -27986, g1f3 -27972, b1c3 -27972, b1a3 -27986, h2h4 -28000, g2g4 -28000, f2f4 -27997, "
              "e2e4 -27979, d2d4 -27979, c2c4 -27997, b2b4 -28000, a2a4 -28000, h2h3 -28000, g2g3 -28001, "
              "f2f3 -28001, e2e3 -27989, d2d3 -27989, c2c3 -27999, b2b3 -28001, a2a3 -28000");
    // Black reads the tables turned by 180 degrees, which swaps the c- and f-pawns' scores.
    ASSERT_TRUE(setUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"));
    EXPECT_EQ(fullList(),
              "g8h6 -27986, g8f6 -27972, b8c6 -27972, b8a6 -27986, h7h5 -28000, g7g5 -28000, f7f5 -27997, "
              "e7e5 -27979, d7d5 -27979, c7c5 -27997, b7b5 -28000, a7a5 -28000, h7h6 -28000, g7g6 -28001, "
              "f7f6 -27999, e7e6 -27989, d7d6 -27989, c7c6 -28001, b7b6 -28001, a7a6 -28000");
}

// Both pawns beside a double-pushed pawn take it, the one toward the a-file first.
TEST(FullGenerator, EnPassantFromBothSidesComesFirst) {
    struct Case {
        const char* fen;
        const char* first;
    } cases[] = {
        {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6", "e5d6ep -19950, c5d6ep -19950"},
        {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3", "e4d3ep -19950, c4d3ep -19950"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6ep -19950, e5e6 "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUpFen(c.fen)) << c.fen;
        EXPECT_EQ(fullList().substr(0, std::strlen(c.first)), c.first) << c.fen;
    }
}

TEST(FullGenerator, CapturePromotionsLongBeforePlainPromotions) {
    ASSERT_TRUE(setUpFen("r3k2r/1P4P1/8/8/8/8/8/4K3 w - -"));
    std::string moves = fullList();
    EXPECT_EQ(moves.substr(0, moves.find(", g7h8xq")), "b7a8xq -18650, b7a8xn -19500, b7a8xr -19530, b7a8xb -19540");
    EXPECT_LT(moves.find("g7h8xb"), moves.find("g7g8q -19200, g7g8n -20050, g7g8r -20080, g7g8b -20090, "
                                               "b7b8q -19200"));
}

TEST(FullGenerator, PieceOrderAndCaptureScores) {
    // Knights, queens, rooks, bishops, pawn pushes, king; each piece's captures first.
    ASSERT_TRUE(setUpFen("6k1/8/8/8/8/p7/rBP5/RN2K2Q w - -"));
    ScoredMove* end = generateMoves[White](list);
    EXPECT_EQ(movesText(list, end),
              "b1a3x b1d2 b1c3 h1g1 h1f1 h1h2 h1g2 h1h3 h1f3 h1h4 h1e4 h1h5 h1d5 h1h6 h1c6 h1h7 h1b7 h1h8 h1a8 "
              "a1a2x b2a3x b2c1 b2c3 b2d4 b2e5 b2f6 b2g7 b2h8 c2c4 c2c3 e1f1 e1d1 e1f2 e1e2 e1d2");
    EXPECT_EQ(listText(list, list + 1), "b1a3x -20160");
    std::string moves = listText(list, end);
    EXPECT_NE(moves.find("a1a2x -19950"), std::string::npos);
    EXPECT_NE(moves.find("b2a3x -20165"), std::string::npos);
}

TEST(FullGenerator, KingsNeverStepNextToEachOther) {
    ASSERT_TRUE(setUpFen("8/8/8/3k4/8/3K4/8/8 w - -"));
    EXPECT_EQ(movesText(list, generateMoves[White](list)), "d3e2 d3d2 d3c2 d3e3 d3c3");
}

// The side to move in check, with the side word turned: now the checker's side
// is to move and can capture the king, so every generator refuses.
TEST(Generators, NullWhenTheKingCanBeCaptured) {
    const char* inCheck[] = {
        "4k3/8/8/8/8/8/3p4/4K3 w - -",  // pawn toward the h-file
        "4k3/8/8/8/8/8/5p2/4K3 w - -",  // pawn toward the a-file
        "k7/1P6/8/8/8/8/8/7K b - -",    // a capture that would promote
        "4k3/8/8/8/8/5n2/8/4K3 w - -",  // knight
        "4k3/8/8/8/8/8/8/r3K3 w - -",   // rook along the rank
        "4k3/8/8/8/1b6/8/8/4K3 w - -",  // bishop
        "4k3/4q3/8/8/8/8/8/4K3 w - -",  // queen along the file
        "4k3/8/8/8/8/2q5/8/4K3 w - -",  // queen along the diagonal
    };
    for (const char* fen : inCheck) {
        ASSERT_TRUE(setUpFen(fen)) << fen;
        EXPECT_TRUE(isInCheck()) << fen;
        EXPECT_NE(generateMoves[pos.sideToMove](list), nullptr) << fen;
        pos.sideToMove ^= 1;
        EXPECT_FALSE(isInCheck()) << fen;
        EXPECT_EQ(generateMoves[pos.sideToMove](list), nullptr) << fen;
        EXPECT_EQ(generateCaptures[pos.sideToMove](list), nullptr) << fen;
        EXPECT_TRUE(canTakeKing[pos.sideToMove]()) << fen;
        CheckInfo doubleCheck = {0, 0, 64, 6};
        EXPECT_EQ(generateEvasions[pos.sideToMove](list, doubleCheck), nullptr) << fen;
        pos.sideToMove ^= 1;
    }
}

// After a castling the king stands on a pseudo-square covering the three
// squares it touched: an attack on any of them refutes the castling.
TEST(Castling, AttackedKingSquaresRefuteIt) {
    struct Case {
        const char* fen;
        Move castling;
        bool refuted;
    } cases[] = {
        {"k7/8/8/8/8/8/3p4/4K2R w K -", encodeMove(E1, G1, CastleWhiteShort), true},  // only the vacated e1
        {"k7/8/8/8/8/4n3/8/4K2R w K -", encodeMove(E1, G1, CastleWhiteShort), true},  // the passed f1
        {"k5r1/8/8/8/8/8/8/4K2R w K -", encodeMove(E1, G1, CastleWhiteShort), true},  // g1
        {"8/8/8/8/8/8/1k6/R3K3 w Q -", encodeMove(E1, C1, CastleWhiteLong), true},    // next to the enemy king
        {"7k/7r/8/8/8/8/8/4K2R w K -", encodeMove(E1, G1, CastleWhiteShort), false},  // h1 does not count
        {"1r5k/8/8/8/8/8/8/R3K3 w Q -", encodeMove(E1, C1, CastleWhiteLong), false},  // nor b1
        {"2r4k/8/8/8/8/8/8/R3K3 w Q -", encodeMove(E1, C1, CastleWhiteLong), true},
        {"4k2r/8/8/8/8/B7/8/K7 b k -", encodeMove(E8, G8, CastleBlackShort), true},
        {"r3k3/8/8/8/8/8/8/1R5K b q -", encodeMove(E8, C8, CastleBlackLong), false},
        {"r3k3/2P5/8/8/8/8/8/7K b q -", encodeMove(E8, C8, CastleBlackLong), true},  // a pawn on d8
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUpFen(c.fen)) << c.fen;
        EXPECT_NE(fullList().find(moveText(c.castling)), std::string::npos) << c.fen;
        EXPECT_EQ(isLegalMove(c.castling), !c.refuted) << c.fen;
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(c.castling, undo);
        EXPECT_EQ(canTakeKing[pos.sideToMove](), c.refuted) << c.fen;
        EXPECT_EQ(generateMoves[pos.sideToMove](list) == nullptr, c.refuted) << c.fen;
        EXPECT_EQ(generateCaptures[pos.sideToMove](list) == nullptr, c.refuted) << c.fen;
        CheckInfo none = {0, 0, -1, 0};
        EXPECT_EQ(generateEvasions[pos.sideToMove](list, none) == nullptr, c.refuted) << c.fen;
        unmakeMove(c.castling, undo);
    }
}

TEST(Castling, ListedOnRightsAndEmptySquaresAlone) {
    // In check and through an attacked square: still listed.
    ASSERT_TRUE(setUpFen("4r1k1/8/8/8/8/8/8/R3K2R w KQ -"));
    std::string moves = fullList();
    EXPECT_NE(moves.find("e1g1O -27980, e1c1O -27990"), std::string::npos) << moves;
    ASSERT_TRUE(setUpFen("r3k2r/8/8/8/8/8/8/4K3 b kq -"));
    EXPECT_NE(fullList().find("e8g8O -27980, e8c8O -27990"), std::string::npos);
    // A piece on b1 or g1 blocks; a missing right lists nothing.
    ASSERT_TRUE(setUpFen("3k4/8/8/8/8/8/8/RN2K1NR w KQ -"));
    EXPECT_EQ(fullList().find("O"), std::string::npos);
    ASSERT_TRUE(setUpFen("3k4/8/8/8/8/8/8/R3K2R w - -"));
    EXPECT_EQ(fullList().find("O"), std::string::npos);
}

// Every generator that returns a list settles the opponent's pending castling.
TEST(Castling, SettledByTheOpponentsGenerator) {
    for (int generator = 0; generator < 3; ++generator) {
        ASSERT_TRUE(setUpFen("r3k3/8/8/8/8/8/P7/7K b q -"));
        UndoBlock undo;
        saveUndoBlock(undo);
        makeMove(encodeMove(E8, C8, CastleBlackLong), undo);
        ASSERT_EQ(pos.kingSquare[Black], PseudoBlackLong);
        CheckInfo none = {0, 0, -1, 0};
        ScoredMove* end = generator == 0   ? generateMoves[White](list)
                          : generator == 1 ? generateCaptures[White](list)
                                           : generateEvasions[White](list, none);
        ASSERT_NE(end, nullptr);
        if (generator == 1) {
            EXPECT_EQ(end, list);  // no capture, and settled all the same
        }
        EXPECT_EQ(pos.kingSquare[Black], C8);
        EXPECT_EQ(pos.castling & (BlackShortRight | BlackLongRight | BlackPending), 0);
        EXPECT_TRUE(pos.castling & BlackCastledLong);
        unmakeMove(encodeMove(E8, C8, CastleBlackLong), undo);
    }
}

TEST(CaptureGenerator, OrderAndScores) {
    ASSERT_TRUE(setUpFen("r3k2r/1P4P1/8/3pP3/8/8/8/4K3 w - d6"));
    EXPECT_EQ(captureList(),
              "e5d6ep -19950, b7a8xq -18650, b7a8xn -19500, b7a8xr -19530, b7a8xb -19540, "
              "g7h8xq -18650, g7h8xn -19500, g7h8xr -19530, g7h8xb -19540, "
              "g7g8q -19200, g7g8n -20050, g7g8r -20080, g7g8b -20090, "
              "b7b8q -19200, b7b8n -20050, b7b8r -20080, b7b8b -20090");
    ASSERT_TRUE(setUpFen("7k/1P6/2n5/3B4/8/8/8/K7 w - -"));
    EXPECT_EQ(captureList(), "b7b8q -19200, b7b8n -20050, b7b8r -20080, b7b8b -20090, d5c6x -19955");
    // Knights, bishops, rooks, queens, king.
    ASSERT_TRUE(setUpFen("8/8/8/2k5/8/1p1Q4/1rpR1n2/1NK3B1 w - -"));
    EXPECT_EQ(captureList(),
              "g1f2x -19955, d2f2x -20140, d2c2x -20350, d3c2x -20770, d3b3x -20770, c1c2x -20850, c1b2x -20450");
    ASSERT_TRUE(setUpFen("4k3/8/8/8/8/8/8/4K3 w - -"));
    EXPECT_EQ(captureList(), "");
}

TEST(Evasions, EnPassantRemovesTheCheckingPawn) {
    CheckInfo info;
    ASSERT_TRUE(setUpFen("k7/8/8/2PpP3/4K3/8/8/8 w - d6"));
    EXPECT_EQ(evasionList(encodeMove(D7, D5, Quiet), info),
              "e5d6ep -19950, c5d6ep -19950, e4d5x -20850, e4f3 -21008, e4e3 -21004, e4d3 -21004, "
              "e4f4 -21004, e4d4 -21000, e4f5 -21004");
    ASSERT_TRUE(setUpFen("8/8/8/3k4/3pPp2/8/8/7K b - e3"));
    EXPECT_EQ(evasionList(encodeMove(E2, E4, Quiet), info),
              "f4e3ep -19950, d4e3ep -19950, d5e4x -20850, d5c4 -21004, d5e5 -21000, d5c5 -21004, "
              "d5e6 -21004, d5d6 -21004, d5c6 -21008");
}

TEST(Evasions, InterpositionsAndTheBlockSet) {
    CheckInfo info;
    ASSERT_TRUE(setUpFen("k3r3/8/8/8/8/8/5N2/4K3 w - -"));
    std::string moves = evasionList(encodeMove(H8, E8, Quiet), info);
    EXPECT_EQ(info.checkerAttacks,
              SquareMask[E2] | SquareMask[E3] | SquareMask[E4] | SquareMask[E5] | SquareMask[E6] | SquareMask[E7]);
    EXPECT_EQ(moves.substr(0, moves.find(", e1f1")), "f2e4 -20310");
    EXPECT_EQ(moves.find("e1e2"), std::string::npos);
    EXPECT_NE(moves.find("e1f1 "), std::string::npos);
    EXPECT_LT(moves.find("e1d1 "), moves.find("e1d2 "));

    // Pawn pushes onto the line, double pushes first; promotions onto it.
    ASSERT_TRUE(setUpFen("1k6/8/8/8/K5r1/8/1PP5/8 w - -"));
    EXPECT_EQ(evasionList(encodeMove(G8, G4, Quiet), info),
              "c2c4 -20088, b2b4 -20091, a4b3 -21000, a4a3 -21004, a4b5 -20996, a4a5 -21000");
    ASSERT_TRUE(setUpFen("r2K4/1P6/8/8/8/8/8/7k w - -"));
    EXPECT_EQ(evasionList(encodeMove(A1, A8, Quiet), info),
              "b7a8xq -18650, b7a8xn -19500, b7a8xr -19530, b7a8xb -19540, b7b8q -20800, b7b8n -20801, "
              "b7b8r -20802, b7b8b -20803, d8e7 -20996, d8d7 -20996, d8c7 -21000, d8e8 -21000");
}

TEST(Evasions, KnightCheckAndDoubleCheck) {
    CheckInfo info;
    ASSERT_TRUE(setUpFen("2n5/1P6/3K4/8/8/8/8/7k w - -"));
    std::string moves = evasionList(encodeMove(B6, C8, Quiet), info);
    EXPECT_EQ(moves.substr(0, moves.find(", d6")), "b7c8xq -18840, b7c8xn -19690, b7c8xr -19720, b7c8xb -19730");
    EXPECT_EQ(info.checkerAttacks, 0u);
    // Only the king may move, also along the rook's file toward the rook.
    ASSERT_TRUE(setUpFen("4r2k/8/8/8/8/3n4/3P4/4K3 w - -"));
    moves = evasionList(encodeMove(E5, D3, Quiet), info);
    EXPECT_EQ(info.checkerSquare, 64);
    EXPECT_EQ(info.checkerAttacks, 0u);
    std::string squares;
    for (size_t at = 0; (at = moves.find("e1", at)) != std::string::npos; at += 2)
        squares += moves.substr(at + 2, 3);
    EXPECT_EQ(squares, "f1 d1 f2 e2 ");
}

TEST(LegalityQueries, LeaveThePositionAsItWas) {
    ASSERT_TRUE(setUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    uint64_t key = pos.hashKey;
    Move castling = encodeMove(E1, G1, CastleWhiteShort);
    UndoBlock undo;
    saveUndoBlock(undo);
    makeMove(castling, undo);  // Black to move with White's castling pending
    Position before = pos;
    HistoryEntry* top = pos.historyTop;
    EXPECT_TRUE(isLegalMove(encodeMove(E8, C8, CastleBlackLong)));
    EXPECT_FALSE(isLegalMove(encodeMove(E8, E7, Capture)));  // not in the list as a capture
    EXPECT_FALSE(isLegalMove(encodeMove(A8, A1, Quiet)));    // a capture sent as a quiet move
    EXPECT_TRUE(isLegalMove(encodeMove(A8, A1, Capture)));
    EXPECT_STREQ(positionDifference(before, pos), "");
    EXPECT_EQ(pos.historyTop, top);
    unmakeMove(castling, undo);
    EXPECT_EQ(pos.hashKey, key);
}

TEST(LegalityQueries, PinsAndKingSteps) {
    struct Case {
        const char* fen;
        Move move;
        bool legal;
    } cases[] = {
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", encodeMove(E2, D3, Quiet), false},   // pinned bishop
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", encodeMove(E2, E7, Capture), true},  // along the pin
        {"4k3/8/8/8/8/8/8/r3K3 w - -", encodeMove(E1, F1, Quiet), false},      // stays on the rank
        {"4k3/8/8/8/8/8/8/r3K3 w - -", encodeMove(E1, E2, Quiet), true},
        {"8/8/8/8/k1pP3R/8/8/4K3 b - d3", encodeMove(C4, D3, EnPassant), false},  // both pawns leave the rank
        {"8/8/8/8/k1pP4/8/8/4K3 b - d3", encodeMove(C4, D3, EnPassant), true},
        {"4k3/8/8/8/8/8/8/4K3 w - -", encodeMove(E1, E3, Quiet), false},  // not generated
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUpFen(c.fen)) << c.fen;
        EXPECT_EQ(isLegalMove(c.move), c.legal) << c.fen << " " << moveText(c.move);
    }
}

// What a capture wins once both sides have taken on its square for as long
// as it pays, with x-rays behind the men that take first.
TEST(StaticExchange, KnownGains) {
    struct Case {
        const char* fen;
        const char* move;  // coordinates, with the promotion letter
        int gain;
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/8/8/8/3RK3 w - -", "d1d5", 100},                       // an undefended pawn
        {"4k3/8/4p3/3p4/8/8/8/3RK3 w - -", "d1d5", 100 - 500},               // defended by a pawn
        {"4k3/8/4p3/3p4/4P3/8/8/4K3 w - -", "e4d5", 0},                      // pawn for pawn
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", 100},                    // the rook behind takes last
        {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", 100 - 500},            // two defenders to two attackers
        {"4k3/8/1n6/3p4/8/8/6B1/3QK3 w - -", "g2d5", 100 - 315 + 310},       // bishop for pawn and knight
        {"4k3/8/4p3/3p4/2P5/1B6/8/4K3 w - -", "c4d5", 100},                  // the bishop behind the pawn
        {"4k3/8/8/3q4/4K3/8/8/8 w - -", "e4d5", 920},                        // the king takes an undefended queen
        {"3rk3/8/8/3q4/4K3/8/8/8 w - -", "e4d5", -20000 + 920},              // but not a defended one
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 100},                      // en passant
        {"3nk3/2P5/8/8/8/8/8/4K3 w - -", "c7d8q", 310 + 920 - 100 - 920},    // the king takes the new queen
        {"1r1r3k/2P5/8/8/8/8/8/4K3 w - -", "c7d8q", 500 + 920 - 100 - 920},  // and the queen is taken back
        {"1r5k/3P4/8/8/8/8/8/4K3 w - -", "d7d8q", 920 - 100 - 920},          // a promotion taken at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setUpFen(c.fen));
        Move move = 0;
        const ScoredMove* end = generateMoves[pos.sideToMove](list);
        for (const ScoredMove* m = list; end && m < end; ++m) {
            char text[8];
            moveToText(text, m->move);
            if (std::strcmp(text, c.move) == 0)
                move = m->move;
        }
        ASSERT_NE(move, 0) << c.move;
        EXPECT_EQ(staticExchange(move), c.gain) << c.move;
    }
}
