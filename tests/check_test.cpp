// Check detection, and the capture and evasion generators, against a slow
// model that walks rays over the board, over the trees of the reference
// positions.
#include <algorithm>

#include "tests/movegen_support.h"

static std::vector<int> squaresOf(Bitboard b) {
    std::vector<int> squares;
    while (b)
        squares.push_back(popLowest(b));
    return squares;
}

TEST(DetectCheck, DirectDiscoveredAndDoubleChecks) {
    struct Case {
        const char* fen;  // the position after the move
        Move move;
        int kind;
        int square;
        std::vector<int> checkers;
    } cases[] = {
        // The castled rook along its file, and along its rank past the empty e-square.
        {"8/8/8/5k2/8/8/8/5RK1 b - -", encodeMove(E1, G1, CastleWhiteShort), 4, F1, {F1}},
        {"2kr4/8/8/8/8/3K4/8/8 w - -", encodeMove(E8, C8, CastleBlackLong), 4, D8, {D8}},
        {"2kr2K1/8/8/8/8/8/8/8 w - -", encodeMove(E8, C8, CastleBlackLong), 4, D8, {D8}},
        // Pawns on the edge files attack one square only.
        {"1k6/P7/8/8/8/8/8/4K3 b - -", encodeMove(A6, A7, Quiet), 1, A7, {A7}},
        {"7k/8/P7/8/8/8/8/4K3 b - -", encodeMove(A5, A6, Quiet), 0, -1, {}},
        {"4k3/8/8/8/8/8/7p/6K1 w - -", encodeMove(H3, H2, Quiet), 1, H2, {H2}},
        {"4k3/8/8/8/8/7p/8/K7 w - -", encodeMove(H4, H3, Quiet), 0, -1, {}},
        // Double checks are told by the square 64; the kinds add up.
        {"4r2k/8/8/8/8/3n4/8/4K3 w - -", encodeMove(E5, D3, Quiet), 6, 64, {D3, E8}},
        {"8/8/4k3/3P4/8/7B/8/4K3 b - -", encodeMove(D4, D5, Quiet), 4, 64, {H3, D5}},
        // En passant opens the rank through both pawns' squares.
        {"8/8/3P4/k6R/8/8/8/4K3 b - -", encodeMove(E5, D6, EnPassant), 4, H5, {H5}},
        // Left alone on purpose, for speed: a rook is not examined for the rank it leaves,
        // nor a queen for any line, when it lands off the king's lines.
        {"8/8/8/4R3/Q6k/8/8/4K3 b - -", encodeMove(E4, E5, Quiet), 0, -1, {}},
        {"8/8/8/8/R6k/8/2Q5/4K3 b - -", encodeMove(D4, C2, Quiet), 0, -1, {}},
        {"3Q4/R6k/8/8/8/8/8/4K3 b - -", encodeMove(D7, D8, PromoQueen), 0, -1, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setUpFen(c.fen)) << c.fen;
        CheckInfo info;
        EXPECT_EQ(detectCheck(info, c.move), c.kind) << c.fen;
        EXPECT_EQ(info.checkKind, c.kind) << c.fen;
        EXPECT_EQ(info.checkerSquare, c.square) << c.fen;
        EXPECT_EQ(squaresOf(info.checkers), c.checkers) << c.fen;
        if (c.square == 64) {
            EXPECT_EQ(info.checkerAttacks, 0u) << c.fen;
        }
    }

    // A king move uncovering a bishop: the bishop's diagonals as the line of check.
    ASSERT_TRUE(setUpFen("8/8/6k1/8/8/1K6/8/1B6 b - -"));
    CheckInfo info;
    EXPECT_EQ(detectCheck(info, encodeMove(C2, B3, Quiet)), 3);
    EXPECT_EQ(info.checkerSquare, B1);
    EXPECT_EQ(squaresOf(info.checkerAttacks), (std::vector<int>{C2, A2, D3, E4, F5, G6}));
}

// The model: attacks found by stepping along rays on the board.

static int realSquare(int king) {
    static const int Settled[4] = {C1, G1, C8, G8};
    return king >= 64 ? Settled[king - 64] : king;
}

static bool occupiedAt(int row, int file) {
    int s = 8 * row + file;
    return pos.board[s] || s == realSquare(pos.kingSquare[Black]) || s == realSquare(pos.kingSquare[White]);
}

constexpr int Straight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr int Diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

static Bitboard rays(int s, const int (&directions)[4][2]) {
    Bitboard attacks = 0;
    for (const auto& d : directions) {
        for (int row = rowOf(s) + d[0], file = fileOf(s) + d[1]; row >= 0 && row < 8 && file >= 0 && file < 8;
             row += d[0], file += d[1]) {
            attacks |= SquareMask[8 * row + file];
            if (occupiedAt(row, file))
                break;
        }
    }
    return attacks;
}

static Bitboard steps(int s, const int (&offsets)[8][2], int count) {
    Bitboard attacks = 0;
    for (int i = 0; i < count; ++i) {
        int row = rowOf(s) + offsets[i][0], file = fileOf(s) + offsets[i][1];
        if (row >= 0 && row < 8 && file >= 0 && file < 8)
            attacks |= SquareMask[8 * row + file];
    }
    return attacks;
}

static Bitboard modelAttacks(int s) {
    static const int KnightSteps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    static const int WhitePawnSteps[8][2] = {{-1, -1}, {-1, 1}};
    static const int BlackPawnSteps[8][2] = {{1, -1}, {1, 1}};
    PieceCode code = pos.board[s];
    switch (pieceType(code)) {
    case Pawn: return steps(s, code == WhitePawn ? WhitePawnSteps : BlackPawnSteps, 2);
    case Knight: return steps(s, KnightSteps, 8);
    case Bishop: return rays(s, Diagonal);
    case Rook: return rays(s, Straight);
    default: return rays(s, Straight) | rays(s, Diagonal);
    }
}

static Bitboard modelAttackers(int target, int colour) {
    Bitboard attackers = 0;
    for (int s = 0; s < 64; ++s)
        if (pos.board[s] && (pos.board[s] & 1) == colour && (modelAttacks(s) & SquareMask[target]))
            attackers |= SquareMask[s];
    return attackers;
}

static bool sameRankOrFile(int a, int b) { return rowOf(a) == rowOf(b) || fileOf(a) == fileOf(b); }

// What detectCheck is meant to find: every direct check, and the discovered
// checks along the lines it examines after this kind of move.
static CheckInfo expectedCheck(Move move) {
    enum { None = 0, Ranks = 1, Diagonals = 2, Both = 3 };
    int king = pos.kingSquare[pos.sideToMove];
    Bitboard attackers = modelAttackers(king, pos.sideToMove ^ 1);
    int s = moveTo(move);
    if (isCastling(move))
        s = s == G1 ? F1 : s == C1 ? D1 : s == G8 ? F8 : D8;
    Bitboard direct = attackers & SquareMask[s];
    Bitboard discovered = attackers & ~SquareMask[s];

    int directKind = 0, lines = Both;
    int type = isCastling(move) ? Rook : pieceType(pos.board[s]);
    switch (type) {
    case Pawn: directKind = 1; break;
    case Knight: directKind = 2; break;
    case Bishop:
        directKind = 3;
        lines = Ranks;
        break;
    case Rook:
        directKind = 4;
        lines = isPromotion(move) ? Both : Diagonals;
        break;
    case Queen:
        directKind = sameRankOrFile(s, king) ? 4 : 3;
        bool onALine = QueenLines[s] & SquareMask[king];
        lines = !direct && onALine && isPromotion(move) ? Both : None;
        break;
    }
    if (isCastling(move))
        lines = None;

    Bitboard alongRanks = 0, alongDiagonals = 0;
    for (int d : squaresOf(discovered))
        (sameRankOrFile(d, king) ? alongRanks : alongDiagonals) |= SquareMask[d];
    Bitboard found = 0;
    int foundKind = 0;
    if ((lines & Ranks) && alongRanks) {
        found = alongRanks;
        foundKind = 4;
    } else if ((lines & Diagonals) && alongDiagonals) {
        found = alongDiagonals;
        foundKind = 3;
    }

    auto lineOf = [](int square, int kind) { return kind == 4 ? rays(square, Straight) : rays(square, Diagonal); };
    if (direct && found)
        return {direct | found, 0, 64, uint8_t(directKind + foundKind)};
    if (direct)
        return {direct, directKind >= 3 ? lineOf(s, directKind) : 0, int8_t(s), uint8_t(directKind)};
    if (found) {
        int square = lowestSquare(found);
        return {found, lineOf(square, foundKind), int8_t(square), uint8_t(foundKind)};
    }
    return {0, 0, -1, 0};
}

static void forEachReferenceTree(int depth, const std::function<void(const std::string&, Move)>& visit) {
    for (const ReferencePosition& position : referencePositions()) {
        ASSERT_TRUE(setUpFen(position.fen)) << position.fen;
        walkTree(depth, [&](Move move) { visit(position.fen, move); });
    }
}

// The line since the setup, from the history stack.
static std::string where(const std::string& fen) {
    std::string line = fen + " after";
    for (HistoryEntry* entry = pos.history; entry < pos.historyTop; ++entry)
        line.append(" ").append(moveText(entry->move));
    return line;
}

TEST(DetectCheck, AgreesWithTheRayModelOverReferenceTrees) {
    int checks = 0, failures = 0;
    forEachReferenceTree(3, [&](const std::string& fen, Move move) {
        if (failures > 10)
            return;
        CheckInfo expected = expectedCheck(move);
        CheckInfo info;
        uint8_t kind = detectCheck(info, move);
        bool same = kind == expected.checkKind && info.checkKind == expected.checkKind &&
                    info.checkerSquare == expected.checkerSquare && info.checkers == expected.checkers &&
                    (expected.checkKind == 0 || info.checkerAttacks == expected.checkerAttacks);
        checks += kind != 0;
        if (!same) {
            ++failures;
            ADD_FAILURE() << where(fen) << ": kind " << int(info.checkKind) << " square " << int(info.checkerSquare)
                          << ", expected kind " << int(expected.checkKind) << " square " << int(expected.checkerSquare);
        }
    });
    EXPECT_GT(checks, 1000);
}

// The quiescence search asks canTakeKing instead of generating captures
// when the stand pat may settle the node: the two must agree everywhere,
// after castlings through attacked squares too, before anything settles them.
TEST(Generators, KingCaptureTestAgreesWithTheCaptureGenerator) {
    static ScoredMove captures[MaxMoves];
    int refuted = 0, refutedCastlings = 0, failures = 0;
    forEachReferenceTree(3, [&](const std::string& fen, Move move) {
        if (failures > 10)
            return;
        const bool takes = canTakeKing[pos.sideToMove]();
        const bool refutes = generateCaptures[pos.sideToMove](captures) == nullptr;
        refuted += refutes;
        refutedCastlings += refutes && isCastling(move);
        if (takes != refutes) {
            ++failures;
            ADD_FAILURE() << where(fen) << ": canTakeKing " << takes << ", capture generator refutes " << refutes;
        }
    });
    EXPECT_GT(refuted, 1000);
    EXPECT_GT(refutedCastlings, 10);
}

static std::vector<uint32_t> sorted(const ScoredMove* begin, const ScoredMove* end, bool capturesOnly) {
    std::vector<uint32_t> moves;
    for (const ScoredMove* m = begin; m < end; ++m) {
        int kind = moveKind(m->move);
        if (!capturesOnly || (kind >= Capture && kind <= CapturePromoBishop))
            moves.push_back(uint32_t(uint16_t(m->score)) << 16 | m->move);
    }
    std::sort(moves.begin(), moves.end());
    return moves;
}

// The capture generator lists exactly the full generator's captures and
// promotions with the same scores; in a check that detectCheck has seen
// whole, the evasions that survive are exactly the legal moves, bar an en
// passant that blocks a line, which the evasion generator does not look for.
TEST(Generators, CapturesAndEvasionsAgreeWithTheFullGenerator) {
    static ScoredMove full[MaxMoves], captures[MaxMoves], evasions[MaxMoves];
    int evasionPositions = 0, failures = 0;
    forEachReferenceTree(3, [&](const std::string& fen, Move move) {
        if (failures > 10)
            return;
        CheckInfo info;
        detectCheck(info, move);
        ScoredMove* fullEnd = generateMoves[pos.sideToMove](full);
        ScoredMove* capturesEnd = generateCaptures[pos.sideToMove](captures);
        ScoredMove* evasionsEnd = generateEvasions[pos.sideToMove](evasions, info);
        if (!fullEnd || !capturesEnd || !evasionsEnd) {
            failures += fullEnd || capturesEnd || evasionsEnd;
            EXPECT_TRUE(!fullEnd && !capturesEnd && !evasionsEnd) << where(fen);
            return;
        }
        if (sorted(full, fullEnd, true) != sorted(captures, capturesEnd, false)) {
            ++failures;
            ADD_FAILURE() << where(fen) << "\nfull:     " << listText(full, fullEnd)
                          << "\ncaptures: " << listText(captures, capturesEnd);
        }

        int king = pos.kingSquare[pos.sideToMove];
        if (!info.checkKind || info.checkers != modelAttackers(king, pos.sideToMove ^ 1))
            return;
        ++evasionPositions;
        std::vector<Move> legal, listed;
        for (ScoredMove* m = full; m < fullEnd; ++m)
            if (isLegalMove(m->move) &&
                !(moveKind(m->move) == EnPassant && (info.checkerAttacks & SquareMask[moveTo(m->move)])))
                legal.push_back(m->move);
        for (ScoredMove* m = evasions; m < evasionsEnd; ++m)
            if (isLegalMove(m->move) && std::find(listed.begin(), listed.end(), m->move) == listed.end())
                listed.push_back(m->move);
        std::vector<Move> all;
        for (ScoredMove* m = evasions; m < evasionsEnd; ++m)
            all.push_back(m->move);
        std::sort(all.begin(), all.end());
        bool repeated = std::adjacent_find(all.begin(), all.end()) != all.end();
        std::sort(legal.begin(), legal.end());
        std::sort(listed.begin(), listed.end());
        if (legal != listed || repeated) {
            ++failures;
            ADD_FAILURE() << where(fen) << "\nfull:     " << listText(full, fullEnd)
                          << "\nevasions: " << listText(evasions, evasionsEnd);
        }
    });
    EXPECT_GT(evasionPositions, 1000);
}
