/*
 * Writes small book files, loads them into the global hash table with loadBook, then replays moves
 * on the global board and probes the table to see what was stored. Lines are vectors of encoded
 * moves, which record and bookText turn into file bytes and bookMoveAfter looks up again. The
 * tests share pos, searchAge and the table, so newGame comes before each load and the BookLoad
 * fixture clears the table after each test. Tests whose outcome depends on the drawn line build
 * their book around it. BookDraw checks the draw by itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "book/book.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/table_support.h"
#include "engine/engine.h"
#include "tests/scratch.h"

using Line = std::vector<Move>;

static Move quiet(int from, int to) { return encodeMove(from, to, Quiet); }

// A few lines from the start position used by the fixture books.
static const Move e4 = quiet(E2, E4), e5 = quiet(E7, E5), d4 = quiet(D2, D4), d5 = quiet(D7, D5);
static const Move c4 = quiet(C2, C4), c5 = quiet(C7, C5), e6 = quiet(E7, E6);
static const Move nf3 = quiet(G1, F3), nc6 = quiet(B8, C6), bb5 = quiet(F1, B5), bc4 = quiet(F1, C4);

static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A line's record and a whole book file (the format is described in book/book.h).
static std::string record(const Line& line) {
    // The number of moves takes one byte and each move two, low byte first, so {e4, e5} becomes 1
    // + 2 * 2 = 5 bytes.
    std::string bytes(1, char(line.size()));
    for (Move move : line) {
        bytes += char(move & 0xff);
        bytes += char(move >> 8);
    }
    return bytes;
}

// The count is passed apart from the lines so that a test can write a header that disagrees with
// the records after it.
static std::string bookText(int count, const std::vector<Line>& lines) {
    std::string bytes = std::to_string(count) + "\n";
    for (const Line& line : lines)
        bytes += record(line);
    return bytes;
}

// Plays the path as the loader does and returns the book move of the position
// it reaches (0 when there is none); the board is left as it was.
static Move bookMoveAfter(const Line& path) {
    ScoredMove list[MaxMoves];
    std::vector<UndoBlock> undo(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        generateMoves[pos.sideToMove](list);
        saveUndoBlock(undo[i]);
        makeMove(path[i], undo[i]);
    }
    const HashEntry* slot = probed();
    // Age 0 marks a book entry, so an entry of another age counts as no book move. The move is
    // copied before the board is taken back.
    Move found = slot && slot->age == 0 ? Move(slot->move) : 0;
    // Moves come back last first. The test precedes the decrement, so three moves give i = 2, 1, 0
    // and an empty path gives no pass, though size_t cannot go below zero.
    for (size_t i = path.size(); i-- > 0;)
        unmakeMove(path[i], undo[i]);
    return found;
}

// The board holds the position it held before the load, every view of it.
static void expectUnchanged(const Position& before) {
    EXPECT_EQ(before.hashKey, pos.hashKey);
    EXPECT_EQ(before.occupied, pos.occupied);
    EXPECT_EQ(before.occupiedFiles, pos.occupiedFiles);
    EXPECT_EQ(before.occupiedA1H8, pos.occupiedA1H8);
    EXPECT_EQ(before.occupiedA8H1, pos.occupiedA8H1);
    for (int code = 1; code <= 10; ++code)
        EXPECT_EQ(before.pieces[code], pos.pieces[code]) << "piece " << code;
    for (int colour : {Black, White}) {
        EXPECT_EQ(before.occupiedBy[colour], pos.occupiedBy[colour]);
        EXPECT_EQ(before.kingSquare[colour], pos.kingSquare[colour]);
    }
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(before.board[s], pos.board[s]) << "square " << s;
    EXPECT_EQ(before.castling, pos.castling);
    EXPECT_EQ(before.epSquare, pos.epSquare);
    EXPECT_EQ(before.material, pos.material);
    EXPECT_EQ(before.sideToMove, pos.sideToMove);
    // Checked against the start of pos's own history, not against the copy: no move of the load
    // may remain on it.
    EXPECT_EQ(pos.historyTop, pos.history);
}

// What one load did, together with the board as it stood between newGame and the load.
struct DrawnLoad {
    int chosen;
    bool loaded;
    Position before;
    uint16_t ageAfter;  // the age was 5 before the load
};

// Writes the book that makeBook gives for the line the seed draws into the
// file, and loads it with that seed.
static DrawnLoad loadDrawn(const std::string& path, int count, uint32_t seed,
                           const std::function<std::string(int chosen)>& makeBook) {
    newGame(StartFen, false);
    const Position before = pos;
    // A value other than 0, the age of book entries, so that a load which leaves the age changed
    // is noticed.
    searchAge = 5;
    // The same count and seed go to loadBook below, so the drawn line is known before the file
    // exists and makeBook can put a fault in that line or keep it out. The count must match the
    // header that makeBook writes.
    int chosen = drawBookLine(count, seed);
    writeFile(path, makeBook(chosen));
    bool loaded = loadBook(path.c_str(), seed);
    return {chosen, loaded, before, searchAge};
}

// Each test writes its books into a directory of its own, and leaves the
// table and its age as a new game finds them.
class BookLoad : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.made()); }
    void TearDown() override { clearTableForNewGame(); }

    std::string scratchFile(const char* name) const { return scratch.file(name); }
    DrawnLoad loadDrawn(int count, uint32_t seed, const std::function<std::string(int chosen)>& makeBook) const {
        // The :: is needed because this member hides the free function of the same name.
        return ::loadDrawn(scratchFile("drawn.book"), count, seed, makeBook);
    }

    ScratchDir scratch{"trovik-book"};
};

TEST_F(BookLoad, EveryLineStoredAndTheDrawnLineWinsSharedPositions) {
    const std::vector<Line> lines = {{d4, d5}, {e4, c5, nf3}, {e4, e6, d4}};
    // Several seeds: the drawn line wins its shared positions, whichever it is.
    for (uint32_t seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE(seed);
        DrawnLoad load = loadDrawn(3, seed, [&](int) { return bookText(3, lines); });
        ASSERT_TRUE(load.loaded);
        EXPECT_EQ(load.ageAfter, 5);
        expectUnchanged(load.before);

        EXPECT_EQ(bookMoveAfter({}), lines[load.chosen][0]);
        // After 1.e4 the drawn line's reply, or else that of the last line in the file.
        EXPECT_EQ(bookMoveAfter({e4}), load.chosen == 1 ? c5 : e6);
        EXPECT_EQ(bookMoveAfter({d4}), d5);
        EXPECT_EQ(bookMoveAfter({e4, c5}), nf3);
        EXPECT_EQ(bookMoveAfter({e4, e6}), d4);
        // The position after a line's last move has no entry, nor has one off every line.
        EXPECT_EQ(bookMoveAfter({d4, d5}), 0);
        EXPECT_EQ(bookMoveAfter({e4, c5, nf3}), 0);
        EXPECT_EQ(bookMoveAfter({c4}), 0);
    }
}

TEST_F(BookLoad, TranspositionHasOneEntry) {
    // Both orders reach one position after four moves and differ only in the fifth, bb5 or bc4.
    // Either path must therefore find the drawn line's move.
    const std::vector<Line> lines = {{e4, e5, nf3, nc6, bb5}, {nf3, e5, e4, nc6, bc4}};
    DrawnLoad load = loadDrawn(2, 0, [&](int) { return bookText(2, lines); });
    ASSERT_TRUE(load.loaded);
    const Move drawn = lines[load.chosen][4];
    EXPECT_EQ(bookMoveAfter({e4, e5, nf3, nc6}), drawn);
    EXPECT_EQ(bookMoveAfter({nf3, e5, e4, nc6}), drawn);
}

TEST_F(BookLoad, EntryIsSlotZeroWithAgeZeroAndTheRestKept) {
    const std::string path = scratchFile("one.book");
    writeFile(path, bookText(1, {{e4, e5}}));
    ASSERT_TRUE(newGame(StartFen, false));
    // Fills slot 0 with another position's entry: the key differs in one bit. The load must
    // replace key, move and age but leave depth, bound and score. The score is stored with
    // IllegalScore added, so 1234 - IllegalScore reads back as 1234.
    placeEntry(writableBucket()[0], pos.hashKey ^ 1, 5, LowerBound, 3, 1234 - IllegalScore, 0);
    searchAge = 7;
    ASSERT_TRUE(loadBook(path.c_str(), 0));
    EXPECT_EQ(searchAge, 7);
    HashEntry slot;
    ASSERT_TRUE(readSlot(writableBucket()[0], pos.hashKey, slot));
    EXPECT_EQ(slot.move, e4);
    EXPECT_EQ(slot.age, 0u);
    EXPECT_EQ(slot.depth, 5u);
    EXPECT_EQ(slot.bound, unsigned(LowerBound));
    EXPECT_EQ(slot.score, 1234u);
}

TEST_F(BookLoad, EmptyLineCountsUnlessItIsDrawn) {
    for (bool emptyDrawn : {false, true}) {
        SCOPED_TRACE(emptyDrawn ? "the empty line is drawn" : "another line is drawn");
        DrawnLoad load = loadDrawn(3, 4, [&](int chosen) {
            std::vector<Line> lines = {{e4, e5}, {d4, d5}, {c4, c5}};
            lines[emptyDrawn ? chosen : (chosen + 1) % 3].clear();
            return bookText(3, lines);
        });
        EXPECT_EQ(load.loaded, !emptyDrawn);
        // Each stored line adds 1, so the two lines with moves give 2 whether or not the load
        // succeeds. This relies on newGame dropping the entries of the pass before, or the second
        // pass would find 3.
        int stored = (bookMoveAfter({e4}) == e5) + (bookMoveAfter({d4}) == d5) + (bookMoveAfter({c4}) == c5);
        EXPECT_EQ(stored, 2);
    }
}

TEST_F(BookLoad, IllegalFirstMoveFailsAtOnce) {
    DrawnLoad load = loadDrawn(3, 5, [](int chosen) {
        std::vector<Line> lines = {{e4, e5}, {d4, d5}, {c4, c5}};
        // The bad line goes first, or second when the first is the drawn one, so no other undrawn
        // line comes before it and the table must stay without a book move.
        lines[chosen == 0 ? 1 : 0] = {quiet(E2, E5), e5};
        return bookText(3, lines);
    });
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.ageAfter, 5);
    expectUnchanged(load.before);
    EXPECT_EQ(bookMoveAfter({}), 0);
}

TEST_F(BookLoad, LineBrokenPartWayIsTakenBackAndStoresNothing) {
    DrawnLoad load = loadDrawn(3, 1, [](int chosen) {
        const int broken = chosen == 2 ? 1 : 2;
        const int good = chosen == 0 ? 1 : 0;
        std::vector<Line> lines(3);
        lines[chosen] = {c4, c5};
        lines[good] = {d4, d5};
        // Four legal moves, then nf3 again, when the knight has already left G1. Even the legal
        // part must leave no entry.
        lines[broken] = {e4, e5, nf3, nc6, nf3};
        return bookText(3, lines);
    });
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.ageAfter, 5);
    expectUnchanged(load.before);
    EXPECT_EQ(bookMoveAfter({d4}), d5);
    EXPECT_EQ(bookMoveAfter({e4}), 0);
    EXPECT_EQ(bookMoveAfter({e4, e5, nf3}), 0);
    EXPECT_EQ(bookMoveAfter({c4}), 0);
}

TEST_F(BookLoad, CountThatDisagreesFailsAfterStoringEveryLine) {
    for (int header : {1, 2, 4, 9}) {
        SCOPED_TRACE(header);
        const std::string path = scratchFile("count.book");
        writeFile(path, bookText(header, {{e4, e5}, {d4, d5}, {c4, c5}}));
        ASSERT_TRUE(newGame(StartFen, false));
        const Position before = pos;
        EXPECT_FALSE(loadBook(path.c_str(), 0));
        EXPECT_EQ(bookMoveAfter({e4}), e5);
        EXPECT_EQ(bookMoveAfter({d4}), d5);
        EXPECT_EQ(bookMoveAfter({c4}), c5);
        expectUnchanged(before);
    }
}

TEST_F(BookLoad, DamagedFilesFail) {
    const std::string firstLine = record({e4, e5});
    // The first four cases fail at the header, so no line is stored; the others fail in the second
    // record, after the first line went in. The 65 moves have all their 130 bytes, so it is the
    // length that is refused. Four moves take 9 bytes, and cutting the record to 8 loses half of
    // the last move.
    const struct {
        const char* name;
        std::string bytes;
        bool firstLineStored;
    } cases[] = {
        {"empty file", "", false},
        {"header not a number", "three\n" + firstLine, false},
        {"negative header", "-1\n" + firstLine, false},
        {"header of zero", "0\n" + firstLine, false},
        {"length byte of 65", "2\n" + firstLine + std::string(1, char(65)) + std::string(130, char(0x24)), true},
        {"record cut short", "2\n" + firstLine + record({d4, d5, c4, c5}).substr(0, 8), true},
        {"length byte without moves", "2\n" + firstLine + std::string(1, char(2)), true},
    };
    const std::string path = scratchFile("damaged.book");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        ASSERT_TRUE(newGame(StartFen, false));
        const Position before = pos;
        searchAge = 3;
        EXPECT_FALSE(loadBook(path.c_str(), 0));
        EXPECT_EQ(searchAge, 3);
        EXPECT_EQ(bookMoveAfter({e4}), c.firstLineStored ? e5 : 0);
        expectUnchanged(before);
    }
    ASSERT_TRUE(newGame(StartFen, false));
    EXPECT_FALSE(loadBook(scratchFile("missing.book").c_str(), 0));
}

TEST_F(BookLoad, NothingLoadedAwayFromTheStartPosition) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(newGame(fen, false));
        // The load succeeds although the file does not exist, because away from the start position
        // it is not needed; at the start position the same path makes loadBook fail.
        EXPECT_TRUE(loadBook(scratchFile("missing.book").c_str(), 0));
        EXPECT_EQ(bookMoveAfter({}), 0);
    }
}

TEST(BookDraw, EveryLineAboutEquallyOften) {
    int counts[3] = {};
    for (uint32_t seed = 1700000000; seed < 1700003000; ++seed) {
        int line = drawBookLine(3, seed);
        // Checked before the index is used, since a line outside 0 to 2 would write past counts.
        ASSERT_GE(line, 0);
        ASSERT_LT(line, 3);
        ++counts[line];
    }
    // 3000 seeds over 3 lines average 1000 each, and the bounds allow 150 either way.
    for (int count : counts) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
    for (uint32_t seed = 0; seed < 50; ++seed)
        EXPECT_EQ(drawBookLine(1, seed), 0);
}
