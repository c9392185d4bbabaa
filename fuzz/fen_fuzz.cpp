// A FEN text set up, written back and set up again, then a line of legal
// moves made and unmade with the position checked after each step.
//
// Input: the FEN up to the first line feed; each byte after it picks the next
// move among the legal ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"

namespace {

constexpr int MaxPlies = 16;

void checkConsistent(const char* when) {
    const char* mismatch = positionMismatch();
    if (*mismatch)
        fuzzFault(when, mismatch);
}

void checkSame(const Position& expected, const char* when) {
    const char* difference = positionDifference(pos, expected);
    if (*difference)
        fuzzFault(when, difference);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    positionChecks = true;  // every make and unmake checked
    initTables();
    initPieceSquareTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* lineFeed = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    size_t fenLength = lineFeed ? size_t(lineFeed - data) : size;
    char* fen = static_cast<char*>(std::malloc(fenLength + 1));
    std::memcpy(fen, data, fenLength);
    fen[fenLength] = 0;
    const uint8_t* picks = lineFeed ? lineFeed + 1 : data + size;
    const uint8_t* picksEnd = data + size;

    setupPosition(StartFen);
    const Position before = pos;
    bool accepted = setupPosition(fen);
    std::free(fen);
    if (!accepted) {
        checkSame(before, "a refused FEN changed the position");
        return 0;
    }
    checkConsistent("after setup");

    // Exactly the room the writer promises, so that a longer text overflows.
    char* written = static_cast<char*>(std::malloc(82));
    writeFen(written);
    const Position setUpFromText = pos;
    if (!setupPosition(written))
        fuzzFault("the written FEN was refused", written);
    checkSame(setUpFromText, "the written FEN set up another position");
    std::free(written);

    Position atPly[MaxPlies];
    UndoBlock undo[MaxPlies];
    Move line[MaxPlies];
    int plies = 0;
    for (; plies < MaxPlies && picks < picksEnd; ++plies, ++picks) {
        ScoredMove list[MaxMoves];
        ScoredMove* end = generateMoves[pos.sideToMove](list);
        if (!end)
            fuzzFault("a legal line left the king capturable", "");
        const Position generated = pos;
        Move legal[MaxMoves];
        int count = 0;
        for (ScoredMove* m = list; m < end; ++m)
            if (isLegalMove(m->move))
                legal[count++] = m->move;
        checkSame(generated, "the legality test changed the position");
        if (count == 0)
            break;
        line[plies] = legal[*picks % count];
        saveUndoBlock(undo[plies]);
        atPly[plies] = pos;
        makeMove(line[plies], undo[plies]);
        checkConsistent("after makeMove");
    }
    while (plies-- > 0) {
        unmakeMove(line[plies], undo[plies]);
        checkConsistent("after unmakeMove");
        checkSame(atPly[plies], "unmakeMove left another position");
    }
    return 0;
}
