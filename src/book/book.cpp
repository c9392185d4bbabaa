#include "book/book.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "movegen/movegen.h"
#include "search/search.h"

// The line being stored and the line drawn for this game.
static Move lineMoves[MaxBookLine];
static Move chosenMoves[MaxBookLine];

int drawBookLine(int count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> draw(0, count - 1);
    return draw(generator);
}

// Replays the line from the current position and writes its book entries;
// the position is as it was on return.
bool storeBookLine(const Move* moves, int count) {
    if (count < 0 || count > MaxBookLine)
        return false;
    ScoredMove list[MaxMoves];
    UndoBlock undo[MaxBookLine];
    int made = 0;
    bool legal = true;
    while (made < count) {
        // Generating first settles a castling pending from the move before,
        // as in the search; the move must then be listed and legal.
        if (!generateMoves[pos.sideToMove](list) || !isLegalMove(moves[made])) {
            legal = false;
            break;
        }
        saveUndoBlock(undo[made]);
        makeMove(moves[made], undo[made]);
        ++made;
    }
    // A line that breaks off leaves no entries of its own: the moves it made
    // are only taken back.
    while (made > 0) {
        --made;
        unmakeMove(moves[made], undo[made]);
        if (legal)
            storeBookEntry(moves[made]);
    }
    return legal;
}

// The header's count of lines (the file's format is in book.h).
static bool readHeader(std::FILE* file, long& count) {
    int c = std::getc(file);
    while (c != EOF && std::isspace(c))
        c = std::getc(file);
    if (c == EOF || !std::isdigit(c))
        return false;
    count = 0;
    for (; c != EOF && std::isdigit(c); c = std::getc(file))
        count = std::min(count * 10 + (c - '0'), 1000000000L);
    for (long skipped = 0; c != EOF && c != '\n' && skipped < 999999; ++skipped)
        c = std::getc(file);
    return true;
}

enum ReadResult { Full, EndOfFile, Damaged };

// One record's moves into the buffer.
static ReadResult readRecord(std::FILE* file, Move* buffer, int& length) {
    int byte = std::getc(file);
    if (byte == EOF)
        return EndOfFile;
    if (byte > MaxBookLine)
        return Damaged;
    length = byte;
    for (int i = 0; i < length; ++i) {
        int low = std::getc(file);
        int high = std::getc(file);
        if (low == EOF || high == EOF)
            return Damaged;
        buffer[i] = Move(high << 8 | low);
    }
    return Full;
}

// True when the board holds the standard start position with White to move
// and every castling right: the only position the lines are played from.
static bool atStartPosition() {
    return pos.hashKey == startPositionKey() && pos.sideToMove == White &&
           (pos.castling & RightsAndPending) == AllRights;
}

static bool loadLines(std::FILE* file, uint32_t seed) {
    long count;
    if (!readHeader(file, count) || count < 1)
        return false;
    const long chosen = drawBookLine(int(count), seed);

    long read = 0;
    int chosenLength = -1;
    ReadResult result;
    for (;;) {
        int length = 0;
        Move* buffer = read == chosen ? chosenMoves : lineMoves;
        result = readRecord(file, buffer, length);
        if (result != Full)
            break;
        if (read == chosen)
            chosenLength = length;
        else if (!storeBookLine(lineMoves, length))
            return false;
        ++read;
    }

    // The drawn line goes in last, so that its moves win the positions it
    // shares with other lines.
    if (chosenLength <= 0 || !storeBookLine(chosenMoves, chosenLength))
        return false;
    return result == EndOfFile && read == count;
}

bool loadBook(const char* fileName, uint32_t seed) {
    if (!atStartPosition())
        return true;
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return false;
    const bool loaded = loadLines(file, seed);
    std::fclose(file);
    return loaded;
}
