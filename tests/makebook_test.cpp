/*
 * Runs the makebook tool as a separate process, on short sources written here and on the shipped
 * openings, and checks its exit status, its error text and the book it writes. makebook and
 * makebookFromText run the tool, parseBook turns the bytes into lines of moves, and the tests
 * compare those lines or replay them on the global position. A replay needs newGame first,
 * saveUndoBlock before each makeMove, and the moves taken back in reverse order. The position and
 * the hash table are shared by the whole test program, so what one test leaves there would reach
 * the next.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "book/book.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/table_support.h"
#include "engine/engine.h"
#include "tests/scratch.h"

using Line = std::vector<Move>;

// The book's source beside the tests' data folder in the source tree.
static const std::string ShippedSource = [] {
    // Cuts the path at its last "/tests/data", so "/src/tests/data" gives
    // "/src/book/openings.txt". The path must contain that part, since erase throws when rfind
    // finds nothing.
    std::string tree = TROVIK_TEST_DATA;
    return tree.erase(tree.rfind("/tests/data")) + "/book/openings.txt";
}();

// A file that cannot be opened reads as an empty string, which the tests use to tell that no book
// was written. Binary mode keeps the move bytes as they are.
static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status is the exit code, or -1 when the command did not exit normally.
struct ToolRun {
    int status;
    std::string errors;
};

// The tool's errors, and a source given as text, go into files beside the book.
static ToolRun makebook(const std::string& source, const std::string& book) {
    const std::string errors = book + ".errors";
    // Single quotes let the paths hold spaces, but a path must not hold a single quote itself.
    // Standard output is dropped and only the error stream is kept.
    const std::string command =
        std::string(TROVIK_TOOLS) + " makebook '" + source + "' '" + book + "' >/dev/null 2>'" + errors + "'";
    // std::system gives a wait status, not an exit code, so it has to be unpacked before a test
    // can compare it with 0.
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
}

static ToolRun makebookFromText(const std::string& text, const std::string& book) {
    const std::string source = book + ".txt";
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the tool opens it.
    std::ofstream(source, std::ios::trunc) << text;
    return makebook(source, book);
}

// The header count and the line records of a book file (the format is
// described in book/book.h).
static bool parseBook(const std::string& bytes, std::vector<Line>& lines) {
    // The header is a decimal number ending at the first newline, and binary records follow at
    // once.
    size_t at = bytes.find('\n');
    if (at == std::string::npos)
        return false;
    const size_t count = std::stoul(bytes.substr(0, at));
    ++at;
    while (at < bytes.size()) {
        // One byte gives the number of moves and each move takes two bytes, so a length of 4 needs
        // 8 more bytes. A record cut short fails here instead of being read past the end.
        const size_t length = static_cast<unsigned char>(bytes[at++]);
        if (at + 2 * length > bytes.size())
            return false;
        Line line;
        // The low byte comes first: 3E DF reads as 0xDF3E. Without the casts a byte above 7F could
        // be sign-extended and spoil the other half.
        for (size_t i = 0; i < length; ++i, at += 2)
            line.push_back(
                Move(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
        lines.push_back(line);
    }
    // Lines are appended to the caller's vector, so it must come in empty for the count to match.
    return lines.size() == count;
}

// The kind is taken on trust and no position is looked at. A pawn's double step counts as quiet
// too.
static Move quiet(int from, int to) { return encodeMove(from, to, Quiet); }
static Move capture(int from, int to) { return encodeMove(from, to, Capture); }

// Each test writes its books into a directory of its own, and leaves the
// table as a new game finds it.
class BookScratch : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its directory.
    void SetUp() override { ASSERT_TRUE(scratch.made()); }
    // Runs after a failed test as well, so entries from a loaded book do not stay behind.
    void TearDown() override { clearTableForNewGame(); }

    std::string scratchFile(const std::string& name) const { return scratch.file(name); }

    ScratchDir scratch{"trovik-makebook"};
};

// The two empty classes only give the tests separate suite names over the same fixture.
class Makebook : public BookScratch {};
class ShippedBook : public BookScratch {};

TEST_F(Makebook, WritesTheLinesOfAlgebraicNotation) {
    const std::string source =
        "# castling on both wings, move numbers and a trailing comment\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O  # Italian\n"
        "\n"
        "1.e4 Nf6 2.e5 d5 3.exd6 cxd6\n"
        "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=Q\n"
        "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6?? 4. Qxf7#\n";
    // Comment and blank rows give no line. The two literal words stand where the source has
    // White's and Black's O-O, which pins their stored form without going through encodeMove.
    const std::vector<Line> expected = {
        {quiet(E2, E4), quiet(E7, E5), quiet(G1, F3), quiet(B8, C6), quiet(F1, C4), quiet(F8, C5), 0xDF3E,
         quiet(G8, F6), quiet(D2, D3), 0xC106},
        {quiet(E2, E4), quiet(G8, F6), quiet(E4, E5), quiet(D7, D5), encodeMove(E5, D6, EnPassant), capture(C7, D6)},
        {quiet(E2, E4), quiet(D7, D5), capture(E4, D5), quiet(C7, C6), capture(D5, C6), quiet(G8, F6), capture(C6, B7),
         quiet(B8, D7), encodeMove(B7, A8, CapturePromoQueen)},
        {quiet(E2, E4), quiet(E7, E5), quiet(D1, H5), quiet(B8, C6), quiet(F1, C4), quiet(G8, F6), capture(H5, F7)},
    };
    const std::string book = scratchFile("small.book");
    ToolRun run = makebookFromText(source, book);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(parseBook(readFile(book), lines));
    EXPECT_EQ(lines, expected);
    // The source has six rows but four with moves, and the header counts the latter.
    EXPECT_EQ(readFile(book).substr(0, 2), "4\n");
}

TEST_F(Makebook, BadMoveStopsWithItsLineNumber) {
    // 17 rounds of four knight moves make 68 legal moves, past the limit of 64, so length is the
    // only fault in that case.
    std::string tooLong;
    for (int i = 0; i < 17; ++i)
        tooLong += "Nf3 Nf6 Ng1 Ng8 ";
    // The expected line counts every row of the source, blank and comment rows included: the
    // unreadable word stands on row 4 though it is in the second row with moves.
    const struct {
        const char* fault;
        std::string source;
        int line;
    } cases[] = {
        {"illegal move", "1. e4 e5\n1. d4 d5 2. Ke2\n", 2},
        {"unreadable word", "1. e4 e5\n\n# comment\n1. e4 e5 2. Zz9\n", 4},
        {"ambiguous move", "1. d4 d5 2. Nf3 Nf6 3. Nd2\n", 1},
        {"pawn capture without x", "1. e4 d5 2. ed5\n", 1},
        {"capture of an empty square", "1. e4 e5 2. Nxf3\n", 1},
        {"check mark on a quiet move", "1. e4 e5 2. Bb5+\n", 1},
        {"check without its mark", "1. e4 f5 2. Qh5\n", 1},
        {"more than 64 moves", tooLong + "\n", 1},
    };
    const std::string book = scratchFile("bad.book");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The cases share one file name, so a book left by an earlier case would be mistaken for
        // this one's.
        std::remove(book.c_str());
        ToolRun run = makebookFromText(c.source, book);
        EXPECT_NE(run.status, 0);
        char mark[16];
        std::snprintf(mark, sizeof mark, ":%d:", c.line);
        EXPECT_NE(run.errors.find(mark), std::string::npos) << run.errors;
        EXPECT_TRUE(readFile(book).empty()) << "a book was written";
    }
}

TEST_F(Makebook, WarnsOfAPositionThatFindsItsBucketFull) {
    // After these three openings White is to move in three positions that
    // share one bucket of the table, which holds two.
    const std::vector<Line> openings = {
        {quiet(E2, E4), quiet(A7, A6), quiet(F1, E2), quiet(H7, H5)},
        {quiet(E2, E4), quiet(H7, H5), quiet(A2, A4), quiet(B7, B6)},
        {quiet(E2, E4), quiet(B7, B6), quiet(D1, E2), quiet(G7, G5)},
    };
    ASSERT_TRUE(newGame(StartFen, false));
    std::set<const HashSlot*> buckets;
    std::set<uint64_t> keys;
    for (const Line& opening : openings) {
        UndoBlock undo[4];
        for (size_t i = 0; i < opening.size(); ++i) {
            saveUndoBlock(undo[i]);
            makeMove(opening[i], undo[i]);
        }
        // The bucket is read while the opening stands on the board, because it belongs to the
        // current position.
        buckets.insert(writableBucket());
        keys.insert(pos.hashKey);
        for (size_t i = opening.size(); i-- > 0;)
            unmakeMove(opening[i], undo[i]);
    }
    // These two hold up the rest of the test: if the keys changed and the openings no longer met
    // in one bucket, no warning would be due.
    ASSERT_EQ(buckets.size(), 1u);
    ASSERT_EQ(keys.size(), 3u);

    const std::string source =
        "1. e4 a6 2. Be2 h5 3. d4\n"
        "1. e4 h5 2. a4 b6 3. d4\n"
        "# the third position has no room left\n"
        "1. e4 b6 2. Qe2 g5 3. d4\n";
    const std::string book = scratchFile("crowded.book");
    ToolRun run = makebookFromText(source, book);
    EXPECT_EQ(run.status, 0) << run.errors;
    // The comment row counts, so the third opening is on row 4. The warning names White's third
    // move, the first one made from the crowded position.
    EXPECT_NE(run.errors.find(":4: warning: the position before 3. d4 has no book entry"), std::string::npos)
        << run.errors;
    // The first and the last match are the same place only if there is exactly one warning.
    EXPECT_EQ(run.errors.find("warning"), run.errors.rfind("warning")) << run.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(parseBook(readFile(book), lines));
    // The line without room in the table is still written to the book.
    EXPECT_EQ(lines.size(), 3u);
}

// The low bit of a piece code is its colour and 0 is an empty square, which must be ruled out
// first because its low bit would match a colour too.
static int unitsOf(int colour) {
    int units = 0;
    for (int s = 0; s < 64; ++s)
        if (pos.board[s] && (pos.board[s] & 1) == colour)
            units += PieceUnits[pos.board[s]];
    return units;
}

// Every shipped line is legal, of a sensible length, and ends quietly with the
// material even: the engine leaves the book in a position it can play.
TEST_F(ShippedBook, CompilesAndEveryLineEndsBalanced) {
    const std::string book = scratchFile(BookFileName);
    ToolRun run = makebook(ShippedSource, book);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(parseBook(readFile(book), lines));

    ASSERT_TRUE(newGame(StartFen, false));
    ScoredMove list[MaxMoves];
    UndoBlock undo[MaxBookLine];
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        SCOPED_TRACE("the book's line " + std::to_string(n + 1) + ", counting only rows with moves");
        EXPECT_GE(line.size(), 8u);
        EXPECT_LE(line.size(), 20u);
        size_t made = 0;
        for (; made < line.size() && made < MaxBookLine; ++made) {
            // The generator runs before the legality test and before the undo block is saved, as
            // at a search node.
            ScoredMove* end = generateMoves[pos.sideToMove](list);
            if (!end || !isLegalMove(line[made]))
                break;
            saveUndoBlock(undo[made]);
            makeMove(line[made], undo[made]);
        }
        EXPECT_EQ(made, line.size()) << "illegal move";
        if (made == line.size()) {
            generateMoves[pos.sideToMove](list);
            EXPECT_EQ(unitsOf(White), unitsOf(Black));
            EXPECT_FALSE(isInCheck());
        }
        // Takes back only the moves that were made, so a line broken off by an illegal move still
        // leaves the start position for the next one.
        while (made-- > 0)
            unmakeMove(line[made], undo[made]);
    }

    // Loaded, it answers the main first moves of both sides.
    ASSERT_TRUE(loadBook(book.c_str(), 0));
    EXPECT_NE(probed(), nullptr);
    for (Move first : {quiet(E2, E4), quiet(D2, D4), quiet(C2, C4), quiet(G1, F3)}) {
        generateMoves[pos.sideToMove](list);
        saveUndoBlock(undo[0]);
        makeMove(first, undo[0]);
        const HashEntry* slot = probed();
        // An entry alone is not enough: it must have age 0 and hold a move to answer with.
        EXPECT_TRUE(slot && slot->age == 0 && slot->move != 0) << "no reply to move " << first;
        unmakeMove(first, undo[0]);
    }
}

// Positions that share a table bucket take its two slots, so none is lost.
TEST_F(ShippedBook, LoadedBookAnswersEveryPositionOnItsLines) {
    const std::string book = scratchFile("every.book");
    ToolRun run = makebook(ShippedSource, book);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Even a warning counts as a failure here, since it would mean a position left without an
    // entry.
    EXPECT_EQ(run.errors, "");
    std::vector<Line> lines;
    ASSERT_TRUE(parseBook(readFile(book), lines));
    ASSERT_TRUE(newGame(StartFen, false));
    ASSERT_TRUE(loadBook(book.c_str(), 0));

    ScoredMove list[MaxMoves];
    UndoBlock undo[MaxBookLine];
    int missing = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        for (size_t i = 0; i < line.size(); ++i) {
            generateMoves[pos.sideToMove](list);
            const HashEntry* slot = probed();
            // Looked up before each move, so the position after a line's last move needs no entry.
            // The failure is not fatal, and one run names all the gaps.
            if (!slot || !isBookEntry(*slot)) {
                ADD_FAILURE() << "no entry before move " << i + 1 << " of the book's line " << n + 1;
                ++missing;
            }
            saveUndoBlock(undo[i]);
            makeMove(line[i], undo[i]);
        }
        for (size_t i = line.size(); i-- > 0;)
            unmakeMove(line[i], undo[i]);
    }
    EXPECT_EQ(missing, 0);
}

// The build keeps the engine's run directory supplied with the compiled book.
TEST_F(ShippedBook, RunDirectoryHoldsTheCompiledBook) {
    std::string runDir = TROVIK_BINARY;
    // Drops the program's name after the last slash and keeps its directory.
    runDir.erase(runDir.rfind('/'));
    const std::string book = scratchFile("fresh.book");
    ASSERT_EQ(makebook(ShippedSource, book).status, 0);
    const std::string built = readFile(runDir + "/" + BookFileName);
    // A missing file reads as empty, so this tells a book that was never built from one that is
    // out of date.
    EXPECT_FALSE(built.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print both binary files.
    EXPECT_TRUE(built == readFile(book)) << "the run directory's book is not that of book/openings.txt";
}
