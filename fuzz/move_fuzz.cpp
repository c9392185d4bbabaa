// Move words parsed against a position, each checked for legality before it
// is made, as the command loops do with the front end's moves.
//
// Input: a FEN on the first line (the start position when it is refused),
// then move words separated by blanks.
#include <cstdint>
#include <cstring>

#include "eval/eval.h"
#include "fuzz/fuzz.h"
#include "movegen/movegen.h"

namespace {

constexpr int MaxGameMoves = 200;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0; }

// Legality as the rules put it, found apart from the engine's own test: the
// king is not attacked once the move is made, and a castling king neither
// starts from, crosses nor lands on an attacked square.
bool legalByTheRules(Move move) {
    const int us = pos.sideToMove;
    if (isCastling(move)) {
        int step = moveTo(move) > moveFrom(move) ? 1 : -1;
        for (int s = moveFrom(move); s != moveTo(move) + step; s += step)
            if (isAttacked(s, us ^ 1))
                return false;
        return true;
    }
    UndoBlock undo;
    saveUndoBlock(undo);
    makeMove(move, undo);
    bool safe = !isAttacked(pos.kingSquare[us], us ^ 1);
    unmakeMove(move, undo);
    return safe;
}

// Every generated move is legal exactly when the rules say so, and every
// legal one reads back from its own text.
void checkEveryMove() {
    ScoredMove list[MaxMoves];
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    for (ScoredMove* m = list; end && m < end; ++m) {
        char text[6];
        moveToText(text, m->move);
        bool legal = isLegalMove(m->move);
        if (legal != legalByTheRules(m->move))
            fuzzFault(legal ? "an illegal move passed the legality test" : "a legal move failed the legality test",
                      text);
        if (legal && textToMove(text) != m->move)
            fuzzFault("a legal move's text reads as another move", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    positionChecks = true;  // every make and unmake checked
    initTables();
    initPieceSquareTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = new char[size + 1];
    std::memcpy(text, data, size);
    text[size] = 0;
    char* words = static_cast<char*>(std::memchr(text, '\n', size));
    if (words)
        *words++ = 0;
    else
        words = text + size;
    if (!setupPosition(text))
        setupPosition(StartFen);
    checkEveryMove();

    int played = 0;
    for (char* word = words; *word && played < MaxGameMoves;) {
        while (*word && isBlank(*word))
            ++word;
        char* wordEnd = word;
        while (!isBlank(*wordEnd))
            ++wordEnd;
        if (word == wordEnd)
            break;
        // Each word on its own, as the command loops read it, so that a read
        // past its end is one that ASan sees.
        size_t length = size_t(wordEnd - word);
        char* token = new char[length + 1];
        std::memcpy(token, word, length);
        token[length] = 0;
        Move move = textToMove(token);
        bool legal = move && isLegalMove(move);
        delete[] token;
        if (legal) {
            char written[6];
            moveToText(written, move);
            if (std::strncmp(word, written, std::strlen(written)) != 0)
                fuzzFault("a legal move is written unlike the word it was read from", written);
            int mover = pos.sideToMove;
            UndoBlock undo;
            makeMove(move, undo);
            if (isCastling(move))
                settleCastling(mover);
            refreshGameState();
            if (isAttacked(pos.kingSquare[mover], mover ^ 1))
                fuzzFault("a move accepted as legal left its king attacked", written);
            const char* mismatch = positionMismatch();
            if (*mismatch)
                fuzzFault("after a game move", mismatch);
            checkEveryMove();
            ++played;
        }
        word = wordEnd;
    }
    delete[] text;
    return 0;
}
