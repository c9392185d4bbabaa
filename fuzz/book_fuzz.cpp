// The opening book's file loaded into the table from the start position,
// then the book followed from there as the engine plays it.
//
// Input: the book file itself, in the format described in src/book/book.h.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "book/book.h"
#include "eval/eval.h"
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

// The input is the book file: one in memory, which the loader opens by name.
int bookFile = -1;
char bookPath[64];

// The engine plays a book entry without testing it, so every entry it can
// reach from the start position must be a legal move there.
void followBook() {
    UndoBlock undo[MaxBookLine];
    Move line[MaxBookLine];
    int plies = 0;
    for (; plies < MaxBookLine; ++plies) {
        ScoredMove list[MaxMoves];
        generateMoves[pos.sideToMove](list);
        HashEntry entry;
        if (!probeHash(entry) || !isBookEntry(entry))
            break;
        line[plies] = Move(entry.move);
        if (!isLegalMove(line[plies])) {
            char text[6];
            moveToText(text, line[plies]);
            fuzzFault("the book holds an illegal move", text);
        }
        saveUndoBlock(undo[plies]);
        makeMove(line[plies], undo[plies]);
    }
    while (plies-- > 0)
        unmakeMove(line[plies], undo[plies]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    positionChecks = true;  // every make and unmake checked
    initTables();
    initPieceSquareTables();
    bookFile = memfd_create("trovik-fuzz-book", 0);
    if (bookFile < 0)
        std::abort();
    std::snprintf(bookPath, sizeof bookPath, "/proc/self/fd/%d", bookFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(bookFile, 0) != 0 || pwrite(bookFile, data, size, 0) != ssize_t(size))
        std::abort();

    // A table left as the last input left it would make a finding depend on
    // the inputs before it.
    clearHashTable();
    setupPosition(StartFen);
    const Position start = pos;
    // A fixed seed: the drawn line, and so a finding, depends on the input alone.
    loadBook(bookPath, 0);
    const char* mismatch = positionMismatch();
    if (*mismatch)
        fuzzFault("after loading the book", mismatch);
    const char* difference = positionDifference(pos, start);
    if (*difference)
        fuzzFault("loading the book moved the position", difference);
    followBook();
    return 0;
}
