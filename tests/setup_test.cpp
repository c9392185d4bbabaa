/*
 * Sets up positions from FEN text and compares the global pos, its mirror in gameState and the
 * text written back from them. Tables of accepted and rejected texts drive most of the checks, so
 * a new parsing rule is usually covered by adding a row. A valid text has to replace the old game
 * completely, and through newGame the search's leftovers as well, while a refused one has to leave
 * all of it in place. The tests share these globals, so each sets up its own position before it
 * looks at anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "position/position.h"
#include "search/search.h"
#include "tests/table_support.h"
#include "tests/consistency.h"

namespace {

// The writer gives four fields and no clocks, so expected strings must end with the en-passant
// field.
std::string fenOfGame() {
    char text[100];
    writeFen(text);
    return text;
}

}  // namespace

TEST(Setup, StartPosition) {
    ASSERT_TRUE(setupPosition(StartFen));
    EXPECT_EQ(pos.occupied, 0xFFFF00000000FFFFull);
    EXPECT_EQ(pos.occupiedBy[White], 0x000000000000FFFFull);
    EXPECT_EQ(pos.occupiedBy[Black], 0xFFFF000000000000ull);
    EXPECT_EQ(pos.pieces[WhitePawn], 0x000000000000FF00ull);
    EXPECT_EQ(pos.kingSquare[Black], E8);
    EXPECT_EQ(pos.kingSquare[White], E1);
    // Kings are kept only in kingSquare; the board array shows their squares as empty. Code that
    // scans the board must look for kings separately.
    EXPECT_EQ(pos.board[E8], NoPiece);
    EXPECT_EQ(pos.board[E1], NoPiece);
    EXPECT_EQ(pos.material, 78);
    EXPECT_EQ(pos.castling, 0x1B);
    // Zero stands for no en-passant square. It cannot clash with a real one, because square 0 lies
    // on White's first rank.
    EXPECT_EQ(pos.epSquare, 0);
    EXPECT_EQ(pos.sideToMove, White);
    EXPECT_EQ(pos.hashKey, startPositionKey());
    // The top points at the entry of the current position itself, not one past it, so a game
    // without moves has its top at entry 0.
    EXPECT_EQ(pos.historyTop, pos.history);
    EXPECT_EQ(pos.history[0].key, pos.hashKey);
    EXPECT_EQ(pos.history[0].halfmoveClock, 0);
    EXPECT_CONSISTENT();

    EXPECT_EQ(std::memcmp(gameState.board, pos.board, 64), 0);
    EXPECT_EQ(gameState.whiteKing, E1);
    EXPECT_EQ(gameState.blackKing, E8);
    EXPECT_EQ(gameState.castling, 0x1B);
    EXPECT_EQ(gameState.sideToMove, White);
}

// A new game replaces the played one and everything the search remembers of it.
TEST(Setup, NewGameReplacesAPlayedGameWholly) {
    ASSERT_TRUE(setupPosition(StartFen));
    for (const char* text : {"e2e4", "e7e5", "e1e2"})
        ASSERT_TRUE(playGameMove(textToMove(text)));
    // A search went deeper than the game: its line stands above the top.
    pos.historyTop[1] = {0x5EA5C4ull, encodeMove(E7, E6, Quiet), 0};
    pos.historyTop[2] = {0x5EA5C5ull, encodeMove(E2, E1, Quiet), 1};
    // These values differ from what a new game should leave, 0 for the flag and 1 for the age, so
    // a reset that is skipped shows up.
    mateFlag = 1;
    searchAge = 7;
    storeHash(SearchStore, 3, 25, Exact, textToMove("e7e6"));
    // The key has to be saved before newGame overwrites pos; it is needed below to find the old
    // position's bucket.
    const uint64_t playedKey = pos.hashKey;
    ASSERT_TRUE(newGame(StartFen, false));
    EXPECT_EQ(pos.hashKey, startPositionKey());
    EXPECT_EQ(pos.historyTop, pos.history);
    EXPECT_EQ(pos.history[0].move, 0);
    // Entry 0 is left out because it now holds the start position, whose key is not zero. The scan
    // runs to the end of the array, well past the two entries planted above the old top.
    EXPECT_TRUE(std::all_of(pos.history + 1, pos.history + HistorySize, [](const HistoryEntry& entry) {
        return entry.key == 0 && entry.move == 0 && entry.halfmoveClock == 0;
    })) << "an entry of the old game or its search is left";
    // After e1e2 White could no longer castle, so the full set of rights can only come from the
    // new setup.
    EXPECT_EQ(pos.castling, 0x1B);
    EXPECT_EQ(fenOfGame(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(mateFlag, 0);
    EXPECT_EQ(searchAge, 1);
    // Three plies were played, so the stored position had Black to move and lies in Black's half
    // of the table. The whole bucket is checked, as the store may have used any of its slots.
    for (const HashSlot& slot : HashTable[Black][playedKey & hashBucketMask])
        EXPECT_FALSE(holdsPosition(slot, playedKey));
}

namespace {

struct Accepted {
    const char* text;
    const char* fen;  // as the writer gives it back
};

// Promoted pieces are those beyond one queen and two each of rooks, bishops and knights, and they
// may not outnumber the missing pawns. Nine queens without pawns make eight promoted for eight
// missing; three knights with six pawns make one for two.
const Accepted AcceptedTexts[] = {
    // Clocks are not read, and an en-passant square no pawn can take on is dropped.
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
    {"rnbqkbnrpppppppp8888PPPPPPPPRNBQKBNR w - -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"  r3k2r/8/8/8/8/8/8/R3K2R   B   kq\n", "r3k2r/8/8/8/8/8/8/R3K2R b kq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqK -", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w", "r3k2r/8/8/8/8/8/8/R3K2R w - -"},
    // A right without its king and rook in place is dropped.
    {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq -", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq -"},
    {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq -", "r3k2r/8/8/8/8/8/8/1R2K2R w Kkq -"},
    {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", "r3k2r/8/8/8/8/8/8/R2K3R w kq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2r w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2r w Qkq -"},
    {"r3k3/7r/8/8/8/8/8/R3K2R b KQkq -", "r3k3/7r/8/8/8/8/8/R3K2R b KQq -"},
    {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq -", "1r2k2r/8/8/8/8/8/8/R3K2R b KQk -"},
    {"r4k1r/8/8/8/8/8/8/R3K2R w KQkq -", "r4k1r/8/8/8/8/8/8/R3K2R w KQ -"},
    // Sixteen men with as many promoted pieces as missing pawns.
    {"4k3/8/8/8/8/QQQQQQQQ/QRRBBNN1/4K3 b - -", "4k3/8/8/8/8/QQQQQQQQ/QRRBBNN1/4K3 b - -"},
    {"4k3/8/8/8/8/8/PPPPPPP1/QQ2K3 b - -", "4k3/8/8/8/8/8/PPPPPPP1/QQ2K3 b - -"},
    {"4k3/8/8/8/8/8/PPPPPP2/NNN1K3 b - -", "4k3/8/8/8/8/8/PPPPPP2/NNN1K3 b - -"},
    // The side to move may stand in check.
    {"4k3/8/8/8/8/8/4r3/4K3 w - -", "4k3/8/8/8/8/8/4r3/4K3 w - -"},
};

}  // namespace

TEST(Setup, AcceptedTexts) {
    for (const Accepted& a : AcceptedTexts) {
        SCOPED_TRACE(a.text);
        ASSERT_TRUE(setupPosition(a.text));
        EXPECT_EQ(fenOfGame(), a.fen);
        // This holds for each row of the table, so a row with an en-passant square that can be
        // taken on would need its own expected value.
        EXPECT_EQ(pos.epSquare, 0);
        EXPECT_CONSISTENT();
        // The written text sets up the same position again.
        uint64_t key = pos.hashKey;
        uint16_t castling = pos.castling;
        ASSERT_TRUE(setupPosition(a.fen));
        // Comparing the texts alone would miss a key that still counted something the setup
        // dropped, such as the e3 of the first row.
        EXPECT_EQ(pos.hashKey, key);
        EXPECT_EQ(pos.castling, castling);
        EXPECT_EQ(fenOfGame(), a.fen);
    }
}

TEST(Setup, CastlingField) {
    // The rows pin down one bit per right: K is 0x01, Q 0x02, k 0x08 and q 0x10, so "Qk" gives
    // 0x02 + 0x08 = 0x0A. Repeated letters change nothing, and an unknown letter grants no right
    // but does not make the text invalid.
    const std::pair<const char*, uint16_t> fields[] = {
        {"KQkq", 0x1B}, {"kq", 0x18}, {"K", 0x01}, {"Qk", 0x0A}, {"-", 0}, {"KQkqK", 0x1B}, {"x", 0},
    };
    for (auto [field, castling] : fields) {
        // Kings and rooks all stand at home here, so no right is dropped for a missing piece and
        // the field alone decides the result.
        std::string text = std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + field + " -";
        ASSERT_TRUE(setupPosition(text.c_str())) << text;
        EXPECT_EQ(pos.castling, castling) << text;
    }
}

namespace {

// Most rows break one rule in an otherwise plausible text. In "6K8" the last rank would have 6 + 1
// + 8 = 15 squares. Some have an accepted twin: the rook on e2 checking the king on e1 is fine
// with White to move and refused with Black to move.
const char* const RejectedTexts[] = {
    "",
    "   ",
    "rnbqkbnr/pppppppp/8/8",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR - KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/0/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppppppp/9/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -",
    "\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "7k/8/8/8/8/8/8/6K8 w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw KQkq -",
    // Kings: none, one missing, two of a colour.
    "8/8/8/8/8/8/8/8 w - -",
    "4k3/8/8/8/8/8/8/8 w - -",
    "8/8/8/8/8/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/8/3KK3 w - -",
    "3kk3/8/8/8/8/8/8/4K3 b - -",
    // Pawns on the first or last rank.
    "P3k3/8/8/8/8/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/8/P3K3 w - -",
    "p3k3/8/8/8/8/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/8/p3K3 w - -",
    // More men, pawns or promoted pieces than a game can have.
    "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -",
    "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 b - -",
    "4k3/8/8/8/8/8/PPPPPPP1/NNNNK3 b - -",
    "4k3/8/8/8/8/8/PPPPPPPP/1RRRK3 b - -",
    "4k3/8/8/8/8/8/PPPPPPPP/1BBBK3 b - -",
    "4k3/8/8/8/8/8/PPPPPPP1/QQRRRK2 b - -",
    "4k3/8/8/8/8/QQQQQQQQ/QRRBBNNN/4K3 b - -",
    "4K3/8/8/8/8/qqqqqqqq/qrrbbnn1/q3k3 w - -",
    // The side not to move in check: by a rook, the king, a pawn, a knight.
    "4k3/8/8/8/8/8/4r3/4K3 b - -",
    "8/8/8/8/8/8/8/3kK3 w - -",
    "4k3/3P4/8/8/8/8/8/4K3 w - -",
    "4k3/8/5N2/8/8/8/8/4K3 w - -",
};

}  // namespace

// A rejected text, whatever the reason, leaves the game exactly as it was:
// the board, the history, the GameState and the table.
TEST(Setup, RejectedTextsLoseNothing) {
    for (const char* text : RejectedTexts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(setupPosition(StartFen));
        for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"})
            ASSERT_TRUE(playGameMove(textToMove(move)));
        // Five moves fill entries 0 to 5, so eight entries cover the whole game and two above its
        // top.
        HistoryEntry savedHistory[8];
        std::memcpy(savedHistory, pos.history, sizeof savedHistory);
        HistoryEntry* savedTop = pos.historyTop;
        Position saved = pos;
        GameState savedGame = gameState;
        // The bucket belongs to the position now on the board, so the slot must be picked after
        // the moves are played.
        HashSlot& slot = writableBucket()[1];
        // The mark makes the slot's contents recognisable: clearing the table before the text is
        // refused would wipe it and fail the comparison below.
        slot.check = 0xDEADBEEF;
        const SlotWords savedSlot = wordsOf(slot);

        // The call goes through newGame rather than setupPosition, because newGame also resets the
        // table and the search's state, and must not start on that before the text is accepted.
        EXPECT_FALSE(newGame(text, true));
        EXPECT_STREQ(positionDifference(pos, saved), "");
        EXPECT_EQ(pos.historyTop, savedTop);
        EXPECT_EQ(std::memcmp(pos.history, savedHistory, sizeof savedHistory), 0);
        EXPECT_EQ(std::memcmp(gameState.board, savedGame.board, 64), 0);
        EXPECT_EQ(gameState.castling, savedGame.castling);
        EXPECT_EQ(gameState.epSquare, savedGame.epSquare);
        EXPECT_EQ(gameState.whiteKing, savedGame.whiteKing);
        EXPECT_EQ(gameState.blackKing, savedGame.blackKing);
        EXPECT_EQ(gameState.sideToMove, savedGame.sideToMove);
        EXPECT_EQ(wordsOf(slot), savedSlot);
        // The mark is removed after the comparison, so that it does not stay in the table for the
        // next text or a later test.
        restoreWords(slot, {0, 0});
    }
}
