/*
 * Plays moves written as coordinate text on the global position and checks what makeMove changes:
 * the views of the board, the hash key, the halfmove clock, the castling state and the history,
 * and that unmakeMove restores the position. For each ply enterNode comes first, then parse, then
 * makeMove with the undo block enterNode returned; unmakeMove needs that same block, and a line is
 * taken back from its last move. Each case starts with setupPosition, so nothing is carried over
 * between cases. The last test walks move trees instead, to compare keyAfterMove with the key
 * makeMove leaves.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "position/position.h"
#include "tests/consistency.h"
#include "tests/movegen_support.h"

namespace {

// Kings and rooks alone with all four rights, so castling is possible at once and a rook can take
// the one in the opposite corner.
constexpr char Corners[] = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

// An empty string gives an empty list, so a case with no moves beforehand simply plays none.
std::vector<std::string> words(const char* line) {
    std::istringstream in(line);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// Indexed by ply and shared by the tests, so a line may have at most 64 moves. A block must stay
// untouched until its move is taken back.
UndoBlock undoStack[64];

// As the search sees a node: the generator has settled the opponent's
// castling before the node's fields are saved into its own undo block.
UndoBlock& enterNode(int ply) {
    // After e1g1 White's castling is still pending when Black's node begins. Settling it before
    // the save means that unmaking Black's move returns to the settled position; saving first
    // would record a state the search does not start from.
    int opponent = pos.sideToMove ^ 1;
    if (pos.castling & (opponent == White ? WhitePending : BlackPending))
        settleCastling(opponent);
    saveUndoBlock(undoStack[ply]);
    return undoStack[ply];
}

// The tests call makeMove directly, so the game state is refreshed before the text is matched
// against the position. A result of 0 means that no move was found.
Move parse(const std::string& text) {
    refreshGameState();
    return textToMove(text.c_str());
}

// Makes the moves one ply deeper each, without taking them back.
void makeLine(const char* line, int& ply) {
    // The caller's ply is advanced, so a later call goes on from there with fresh undo blocks. A
    // failed assertion leaves only this function, with ply counting the moves made so far.
    for (const std::string& text : words(line)) {
        UndoBlock& undo = enterNode(ply);
        Move move = parse(text);
        ASSERT_NE(move, 0) << text;
        makeMove(move, undo);
        ++ply;
    }
}

struct Line {
    const char* fen;
    const char* moves;
};

// Every move kind, every castling, corner captures and rook and king moves
// that take rights away.
const Line Lines[] = {
    {StartFen,
     "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 c7c5 g1f3 b8c6 c1d2 c8g4 f1e2 e8c8 e1g1 c5d4 f3d4 c6d4 e2g4 d4e2 g1h1"},
    {StartFen, "e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 g2g4 d6d5 g4g5 f7f5 g5f6 d5d4 c2c4 d4c3 b2c3"},
    {"r3k2r/1PP3P1/8/8/8/8/1pp3p1/R3K2R w KQkq -", "b7a8n b2a1b e1g1 e8g8 g7f8r g2f1q c7c8q c2c1n"},
    {"4k3/P7/8/8/8/8/p7/4K3 w - -", "a7a8r a2a1b"},
    {Corners, "e1c1 e8c8 c1b1 c8b8 b1c1 b8c8"},
    {Corners, "h1h2 a8a7 e1d1 e8e7 d1e1 e7e8 h2h1 a7a8"},
    {Corners, "h1h8 a8a1 e1e2 e8d7"},
    {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1d2 e8d7 d2e3"},
};

}  // namespace

// After every make and unmake each view agrees with the board, and unmake
// gives back the position bit for bit, one move at a time and when a whole
// line is unwound.
TEST(MakeMove, LinesStayConsistentAndUnwind) {
    for (const Line& line : Lines) {
        SCOPED_TRACE(std::string(line.fen) + " : " + line.moves);
        ASSERT_TRUE(setupPosition(line.fen));
        // Checked before any move, so that a fault in the setup is not put down to makeMove.
        ASSERT_STREQ(positionMismatch(), "");
        std::vector<Position> before;
        std::vector<Move> made;
        for (const std::string& text : words(line.moves)) {
            SCOPED_TRACE(text);
            int ply = int(made.size());
            UndoBlock& undo = enterNode(ply);
            Move move = parse(text);
            ASSERT_NE(move, 0);
            // Copied after enterNode and parse, so what they change is not counted as a difference
            // that unmakeMove left.
            Position saved = pos;
            HistoryEntry* top = pos.historyTop;
            makeMove(move, undo);
            // Each move uses one history entry: the move goes into the entry that was on top, and
            // the new top belongs to the position after it.
            EXPECT_EQ(pos.historyTop, top + 1);
            EXPECT_EQ(top->move, move);
            EXPECT_EQ(pos.sideToMove, saved.sideToMove ^ 1);
            EXPECT_CONSISTENT();
            unmakeMove(move, undo);
            EXPECT_EQ(pos.historyTop, top);
            EXPECT_STREQ(positionDifference(pos, saved), "");
            // Made a second time to go deeper; the undo block saved above serves for the later
            // unwinding too.
            makeMove(move, undo);
            before.push_back(saved);
            made.push_back(move);
        }
        // Here a castling is taken back after the next ply's enterNode has settled it, while the
        // unmake in the loop above met it still pending. Both ways must lead to the same position.
        for (int ply = int(made.size()) - 1; ply >= 0; --ply) {
            unmakeMove(made[ply], undoStack[ply]);
            EXPECT_STREQ(positionDifference(pos, before[ply]), "") << "unwinding ply " << ply;
            EXPECT_CONSISTENT();
        }
        EXPECT_EQ(pos.historyTop, pos.history);
    }
}

namespace {

// Row 0 of the key table serves the castling rights, by the king's target square such as G1 or C1,
// and the en-passant square.
struct KeyCase {
    const char* fen;
    const char* before;  // moves made first
    const char* move;
    std::initializer_list<std::pair<int, int>> keys;  // (row, square) entries the move XORs in
};

// From the start e2e4 changes three entries: the pawn off E2, the pawn onto E4, and E3 as the
// en-passant square, set though no black pawn can take there. The reply g8f6 takes E3 out again.
// Castling short removes the entry of the unused long right, {0, C1}, but leaves {0, G1} in the
// key. When a right is already gone, as in the case of g2h1, the move must not touch its entry
// again.
const KeyCase KeyCases[] = {
    {StartFen, "", "e2e4", {{WhitePawn, E2}, {WhitePawn, E4}, {0, E3}}},
    {StartFen, "e2e4", "g8f6", {{BlackKnight, G8}, {BlackKnight, F6}, {0, E3}}},
    {StartFen, "", "g1f3", {{WhiteKnight, G1}, {WhiteKnight, F3}}},
    {Corners, "", "e1e2", {{WhiteKing, E1}, {WhiteKing, E2}, {0, G1}, {0, C1}}},
    {Corners, "e1e2 e8e7", "e2e1", {{WhiteKing, E2}, {WhiteKing, E1}}},
    {Corners, "", "h1h2", {{WhiteRook, H1}, {WhiteRook, H2}, {0, G1}}},
    {Corners, "", "h1h8", {{WhiteRook, H1}, {WhiteRook, H8}, {0, G1}, {BlackRook, H8}, {0, G8}}},
    {"4k3/8/8/8/8/8/6b1/4K2R w K -", "h1h2 e8d8 h2h1", "g2h1", {{BlackBishop, G2}, {BlackBishop, H1}, {WhiteRook, H1}}},
    {Corners, "", "e1g1", {{WhiteKing, E1}, {WhiteKing, G1}, {WhiteRook, H1}, {WhiteRook, F1}, {0, C1}}},
    {Corners, "e1e2 e8e7 e2e1", "e7e8", {{BlackKing, E7}, {BlackKing, E8}}},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8n", {{WhitePawn, E7}, {WhiteKnight, E8}}},
    {"4k3/4p3/8/3P4/8/8/8/4K3 b - -", "e7e5", "d5e6", {{WhitePawn, D5}, {WhitePawn, E6}, {BlackPawn, E5}, {0, E6}}},
    {"4k3/8/8/8/8/8/3p4/4K3 w - -", "", "e1d2", {{WhiteKing, E1}, {WhiteKing, D2}, {BlackPawn, D2}}},
};

}  // namespace

TEST(MakeMove, KeyChangesByExactlyTheTouchedEntries) {
    for (const KeyCase& c : KeyCases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.before + " : " + c.move);
        ASSERT_TRUE(setupPosition(c.fen));
        int ply = 0;
        makeLine(c.before, ply);
        UndoBlock& undo = enterNode(ply);
        // Read after enterNode, so the expected key starts from the position the move is made in.
        // XOR is its own inverse, so the listed entries may be applied in any order.
        uint64_t expected = pos.hashKey;
        for (auto [row, square] : c.keys)
            expected ^= HashKeys[row][square];
        Move move = parse(c.move);
        makeMove(move, undo);
        EXPECT_EQ(pos.hashKey, expected);
        // The new top entry must carry the same key as the position.
        EXPECT_EQ(pos.historyTop->key, expected);
    }
}

TEST(MakeMove, KingTripTakesRightsOutOfTheKeyOnce) {
    ASSERT_TRUE(setupPosition(Corners));
    uint64_t start = pos.hashKey;
    int ply = 0;
    // The four king moves put both kings back with White to move, so the rights are all that
    // differs from the start.
    makeLine("e1e2 e8e7 e2e1 e7e8", ply);
    uint64_t afterTrip = pos.hashKey;
    EXPECT_EQ(afterTrip, start ^ HashKeys[0][C1] ^ HashKeys[0][G1] ^ HashKeys[0][C8] ^ HashKeys[0][G8]);
    EXPECT_EQ(pos.castling, 0);
    // The same trip again must leave the key alone: a second XOR of a lost right would put its
    // entry back in.
    makeLine("e1e2 e8e7 e2e1 e7e8", ply);
    EXPECT_EQ(pos.hashKey, afterTrip);
}

TEST(MakeMove, HalfmoveClockCountsFromTheLastIrreversibleMove) {
    ASSERT_TRUE(setupPosition(StartFen));
    // Knight moves count up; pawn moves, captures and castlings restart.
    const std::pair<const char*, int> moves[] = {
        {"g1f3", 1}, {"b8c6", 2}, {"e2e4", 0}, {"c6d4", 1}, {"f3d4", 0}, {"e7e5", 0}, {"d4f3", 1},
        {"f8c5", 2}, {"f1e2", 3}, {"g8f6", 4}, {"e1g1", 0}, {"e8g8", 0}, {"f3g5", 1},
    };
    int ply = 0;
    for (auto [text, clock] : moves) {
        // One move per call, with ply running on, so the clock is read after each single move of
        // one continuous game.
        makeLine(text, ply);
        EXPECT_EQ(pos.historyTop->halfmoveClock, clock) << text;
        // The distance from the start of the history equals the number of moves made, whether or
        // not the clock was restarted.
        EXPECT_EQ(pos.historyTop - pos.history, ply);
    }
}

namespace {

// pseudo is where kingSquare points right after the castling is made, settled where it points
// after settleCastling, and castled is the flag that stays set afterwards.
struct CastlingCase {
    const char* text;
    int colour;
    int pseudo, settled;
    int rookFrom, rookTo;
    uint16_t castled;
};

const CastlingCase CastlingCases[] = {
    {"e1g1", White, PseudoWhiteShort, G1, H1, F1, WhiteCastledShort},
    {"e1c1", White, PseudoWhiteLong, C1, A1, D1, WhiteCastledLong},
    {"e8g8", Black, PseudoBlackShort, G8, H8, F8, BlackCastledShort},
    {"e8c8", Black, PseudoBlackLong, C8, A8, D8, BlackCastledLong},
};

}  // namespace

// The king waits on its pseudo-square with the used right frozen until the
// castling is settled; settling touches neither the key nor the other side.
TEST(MakeMove, CastlingBeforeAndAfterSettling) {
    for (const CastlingCase& c : CastlingCases) {
        SCOPED_TRACE(c.text);
        // For Black's castlings the side to move is switched in a copy of the FEN; find gives the
        // space before the w, hence the + 1.
        std::string fen = Corners;
        if (c.colour == Black)
            fen[fen.find(" w ") + 1] = 'b';
        ASSERT_TRUE(setupPosition(fen.c_str()));
        uint16_t rights = c.colour == White ? WhiteShortRight | WhiteLongRight : BlackShortRight | BlackLongRight;
        uint16_t pending = c.colour == White ? WhitePending : BlackPending;
        // Everything but the mover's own two rights. These bits must come through both steps
        // unchanged.
        uint16_t otherSide = uint16_t(pos.castling & ~rights);
        Position saved = pos;
        UndoBlock& undo = enterNode(0);
        Move move = parse(c.text);
        makeMove(move, undo);
        // Picks the right that belongs to the castling made: for e1c1 that is WhiteLongRight, and
        // WhiteShortRight must be gone at once.
        uint16_t usedRight = (c.castled == WhiteCastledShort || c.castled == BlackCastledShort)
                                 ? (c.colour == White ? WhiteShortRight : BlackShortRight)
                                 : (c.colour == White ? WhiteLongRight : BlackLongRight);
        EXPECT_EQ(pos.kingSquare[c.colour], c.pseudo);
        // While pending, the used right stays beside the pending bits and the castled flag.
        EXPECT_EQ(pos.castling, otherSide | usedRight | pending | c.castled);
        EXPECT_EQ(pos.board[c.rookTo], pieceCode(Rook, c.colour));
        EXPECT_EQ(pos.board[c.rookFrom], NoPiece);
        // The occupancy already shows the king on its settled square and the rook moved, although
        // kingSquare still holds the pseudo-square.
        Bitboard own = pos.occupiedBy[c.colour];
        EXPECT_TRUE(own & SquareMask[c.rookTo]);
        EXPECT_TRUE(own & SquareMask[c.settled]);
        EXPECT_FALSE(own & SquareMask[c.rookFrom]);
        EXPECT_FALSE(own & SquareMask[c.colour == White ? E1 : E8]);
        EXPECT_CONSISTENT();

        uint64_t key = pos.hashKey;
        settleCastling(c.colour);
        EXPECT_EQ(pos.kingSquare[c.colour], c.settled);
        // Settling drops the used right and the pending bits together and keeps the castled flag.
        EXPECT_EQ(pos.castling, otherSide | c.castled);
        EXPECT_EQ(pos.hashKey, key);
        EXPECT_CONSISTENT();

        // The block was saved before the castling, so it must also undo one that has been settled
        // since.
        unmakeMove(move, undo);
        EXPECT_STREQ(positionDifference(pos, saved), "");
    }
}

TEST(MakeMove, PromotionAndEnPassantMaterialAndRotations) {
    ASSERT_TRUE(setupPosition("k7/4P3/8/8/8/8/8/4K3 w - -"));
    UndoBlock& undo = enterNode(0);
    makeMove(parse("e7e8n"), undo);
    // Material is counted from White's side: the pawn's 1 becomes the knight's 3.
    EXPECT_EQ(pos.material, 3);
    EXPECT_EQ(pos.board[E8], WhiteKnight);
    EXPECT_EQ(pos.pieces[WhitePawn], 0u);
    EXPECT_EQ(pos.pieces[WhiteKnight], SquareMask[E8]);
    EXPECT_EQ(pos.historyTop->halfmoveClock, 0);

    ASSERT_TRUE(setupPosition("4k3/4p3/8/3P4/8/8/8/4K3 b - -"));
    int ply = 0;
    makeLine("e7e5", ply);
    // Taken after the double step, so the differences below come from the capture alone.
    Position before = pos;
    UndoBlock& epUndo = enterNode(ply);
    makeMove(parse("d5e6"), epUndo);
    // Both sides had one pawn and the balance was 0; with Black's gone it is 1.
    EXPECT_EQ(pos.material, 1);
    EXPECT_EQ(pos.board[E5], NoPiece);
    EXPECT_EQ(pos.pieces[BlackPawn], 0u);
    // 0 stands for no en-passant square.
    EXPECT_EQ(pos.epSquare, 0);
    // The rotated views change at d5, e6 and e5 and nowhere else.
    for (int s : {D5, E6, E5}) {
        EXPECT_EQ((pos.occupiedFiles ^ before.occupiedFiles) & FileRotMask[s], FileRotMask[s]);
        EXPECT_EQ((pos.occupiedA1H8 ^ before.occupiedA1H8) & A1H8RotMask[s], A1H8RotMask[s]);
        EXPECT_EQ((pos.occupiedA8H1 ^ before.occupiedA8H1) & A8H1RotMask[s], A8H1RotMask[s]);
    }
    // One bit per square and three squares touched, so a count of 3 together with the loop above
    // rules out a change elsewhere in this view.
    EXPECT_EQ(std::popcount(pos.occupiedFiles ^ before.occupiedFiles), 3);
    EXPECT_CONSISTENT();
}

// An en-passant capture onto every file, by either colour and from either
// side: every view, the rotated ones included, follows the board, and unmake
// gives the position back.
TEST(MakeMove, EnPassantOnEveryFile) {
    // colour is the capturing side. The a- and h-files have a neighbour on one side only, which
    // gives 14 captures for each colour.
    for (int colour : {White, Black}) {
        for (int file = 0; file < 8; ++file) {
            for (int side : {-1, 1}) {
                int from = file + side;
                if (from < 0 || from > 7)
                    continue;
                // The victim steps two squares from its home rank past the capturer.
                char rows[8][9] = {"....k...", "........", "........", "........",
                                   "........", "........", "........", "....K..."};
                // Row 0 is the eighth rank. For White the victim starts on row 1, the seventh
                // rank, and the capturer waits on row 3, the fifth.
                int victimRow = colour == White ? 1 : 6, capturerRow = colour == White ? 3 : 4;
                rows[victimRow][file] = colour == White ? 'p' : 'P';
                rows[capturerRow][from] = colour == White ? 'P' : 'p';
                std::string fen;
                for (int row = 0; row < 8; ++row)
                    fen += std::string(rows[row]) + (row < 7 ? "/" : "");
                // Turns runs of dots into FEN digits, longest first: "...p...." becomes "...p4"
                // and then "3p4". Starting with the short runs would split an empty row into eight
                // ones.
                for (char digit = '8'; digit >= '1'; --digit)
                    for (size_t at; (at = fen.find(std::string(size_t(digit - '0'), '.'))) != std::string::npos;)
                        fen.replace(at, size_t(digit - '0'), 1, digit);
                // The victim's side moves first, since the capture is only possible right after
                // the double step.
                fen += colour == White ? " b - -" : " w - -";
                SCOPED_TRACE(fen);
                ASSERT_TRUE(setupPosition(fen.c_str()));

                auto square = [](int row, int f) { return std::string{char('a' + f), char('8' - row)}; };
                // For White capturing on the d-file the first move is d7d5, landing on row 3 and
                // skipping row 2, so a pawn on e5 answers e5d6.
                int landing = colour == White ? 3 : 4, skipped = colour == White ? 2 : 5;
                int ply = 0;
                makeLine((square(victimRow, file) + square(landing, file)).c_str(), ply);
                Position before = pos;
                UndoBlock& undo = enterNode(ply);
                Move capture = parse(square(capturerRow, from) + square(skipped, file));
                // Makes sure the case tests what it is meant to, and not some other kind of move.
                ASSERT_EQ(moveKind(capture), EnPassant);
                makeMove(capture, undo);
                // Squares are numbered row by row from a8, so d5 is 8 * 3 + 3 = 27. The victim
                // stands there and not on the square the capturer moves to.
                EXPECT_EQ(pos.board[8 * landing + file], NoPiece);
                EXPECT_CONSISTENT();
                unmakeMove(capture, undo);
                EXPECT_STREQ(positionDifference(pos, before), "");
            }
        }
    }
}

// The search loads each child's table bucket ahead of time with keyAfterMove:
// it must give makeMove's key for every kind of move, castling rights taken
// away and en-passant squares made included.
TEST(MakeMove, KeyAfterMoveIsTheKeyMakeGives) {
    // Counts what the walk meets, so the test can show at the end that it covered the special
    // cases. The kind is used directly as an index into the 16 counters.
    int kinds[16] = {}, doublePushes = 0, lostRights = 0, failures = 0;
    uint64_t expected = 0;
    uint16_t rights = 0;
    // Runs while the move is still unmade and keeps the predicted key and the rights. There is
    // only one copy of each, so visit has to follow for the same move before the walk goes deeper.
    const auto before = [&](Move move) {
        expected = keyAfterMove(move);
        rights = pos.castling & AllRights;
    };
    const auto visit = [&](Move move) {
        ++kinds[moveKind(move)];
        // An en-passant square after the move means that the move was a double step.
        doublePushes += pos.epSquare != 0;
        lostRights += (pos.castling & AllRights) != rights;
        // Failures are counted only on a mismatch and just the first ten are reported, which keeps
        // one wrong key entry from flooding the output. The - 1 leaves out the move just made.
        if (pos.hashKey != expected && ++failures <= 10)
            ADD_FAILURE() << moveText(move) << " after " << pos.historyTop - pos.history - 1 << " moves";
    };
    for (const ReferencePosition& position : referencePositions()) {
        ASSERT_TRUE(setUpFen(position.fen)) << position.fen;
        walkTree(3, visit, before);
    }
    // Without these checks the test would also pass if the walk never reached one of the listed
    // kinds, or hardly ever a double step or a lost right.
    for (int kind : {Quiet, Capture, EnPassant, PromoQueen, PromoBishop, CapturePromoKnight, CapturePromoRook,
                     CastleWhiteShort, CastleWhiteLong, CastleBlackShort, CastleBlackLong})
        EXPECT_GT(kinds[kind], 0) << "kind " << kind;
    EXPECT_GT(doublePushes, 1000);
    EXPECT_GT(lostRights, 1000);
}
