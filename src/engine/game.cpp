// New games, the moves of the game itself at the root, and taking them back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "book/book.h"
#include "engine/engine.h"
#include "search/search.h"

namespace {

// The history holds the game since the setup and, above it, the deepest
// search line; leave room for one line and the draw test's extra entry.
constexpr int GameEntriesLimit = HistorySize - PlyStackSize - 2;

// A clock past 100 already makes the position a draw; held there it can
// never wrap however long the game goes on.
constexpr uint16_t ClockCap = 101;

// Keeps only the entries the draw test can still reach: repetitions are
// looked for back to the last irreversible move, and never at all once the
// clock has passed 100. One entry more keeps the move that led to the oldest
// one kept.
void rebaseHistory() {
    int top = int(pos.historyTop - pos.history);
    int keep = std::min<int>(pos.historyTop->halfmoveClock, 100) + 2;
    if (keep > top + 1)
        return;
    HistoryEntry* first = pos.historyTop - (keep - 1);
    std::copy(first, pos.historyTop + 1, pos.history);
    pos.historyTop = pos.history + keep - 1;
    for (HistoryEntry* entry = pos.history; entry <= pos.historyTop; ++entry)
        entry->halfmoveClock = std::min(entry->halfmoveClock, ClockCap);
}

// The game as it was set up and played, so that moves can be taken back by
// setting it up again and replaying all but the last.
constexpr int MaxGameSteps = 4096;

// One step of the game: a move, or the turn that "white" or "black" gave to
// a colour apart from any move. A replay must give that turn again, or it
// plays the later moves for the wrong side.
struct GameStep {
    Move move;        // 0 for a turn given
    uint8_t givenTo;  // the colour a turn was given to
};

struct {
    char fen[TokenSize];
    bool withBook;
    bool bookPending;  // the book is to be loaded before the first decision or search
    GameStep steps[MaxGameSteps];
    int length;
    bool complete;  // every step is recorded
} game;

void recordStep(GameStep step) {
    if (game.length < MaxGameSteps)
        game.steps[game.length++] = step;
    else
        game.complete = false;
}

void applyGameMove(Move move) {
    UndoBlock undo;  // a game move is taken back by replaying the game
    makeMove(move, undo);
    if (isCastling(move))
        settleCastling(pos.sideToMove ^ 1);
    if (pos.historyTop - pos.history >= GameEntriesLimit)
        rebaseHistory();
    // The game's side to move flips; a turn given by "white" or "black" has
    // set the Position's own apart from it.
    int mover = gameState.sideToMove;
    refreshGameState();
    gameState.sideToMove = mover ^ 1;
    if (mover == Black)
        ++gameState.moveNumber;
}

// A turn given apart from any move takes the en-passant square with it; the
// game's own side to move stays. False, with nothing changed, when the colour
// could then take the king; a replay gives a turn again on the board it was
// given on, where it always holds.
bool giveTurn(int colour) {
    if (!giveMoveTo(colour))
        return false;
    gameState.epSquare = pos.epSquare;
    return true;
}

// The book in the working directory, else the one installed with the engine.
const char* bookFile() {
    static char installed[4096];
    if (std::FILE* file = std::fopen(BookFileName, "rb")) {
        std::fclose(file);
        return BookFileName;
    }
    if (besideProgram(TROVIK_INSTALLED_BOOK, installed, sizeof installed))
        if (std::FILE* file = std::fopen(installed, "rb")) {
            std::fclose(file);
            return installed;
        }
    return BookFileName;
}

// Loads the book for the position on the board; a book that cannot be loaded
// is reported to the front end.
void loadBookOrReport() {
    if (!loadBook(bookFile(), uint32_t(std::time(nullptr)))) {
        sendToFrontEnd(uciMode ? "info string BOOK ERROR!\n" : "tellusererror BOOK ERROR!\n");
        logEntry("-\ttellusererror BOOK ERROR!\n");
    }
}

// Sets the game up again from its start and plays its moves, so that a book
// loaded on the way finds the position it is read from.
void replayGame(bool loadingBook, bool reportingBook) {
    setupPosition(game.fen);
    if (loadingBook) {
        if (reportingBook)
            loadBookOrReport();
        else
            loadBook(bookFile(), uint32_t(std::time(nullptr)));
    }
    for (int i = 0; i < game.length; ++i) {
        const GameStep& step = game.steps[i];
        if (step.move)
            applyGameMove(step.move);
        else
            giveTurn(step.givenTo);
    }
}

// The expected reply while it stands on the board, and the game as it was
// before it, restored whole: a game move cannot be unmade, only replayed.
struct {
    Position board;
    HistoryEntry history[HistorySize];
    int top;
    GameState state;
    Move move;
    uint64_t key;  // after the move, for the log
} expected;

}  // namespace

bool newGame(const char* fen, bool withBook) {
    if (!setupPosition(fen))
        return false;
    std::snprintf(game.fen, sizeof game.fen, "%s", fen);
    game.withBook = withBook;
    game.bookPending = false;
    game.length = 0;
    game.complete = true;
    clearTableForNewGame();
    allowAllRootMoves();
    if (withBook && ownBook)
        loadBookOrReport();
    return true;
}

void newGameBookDeferred() {
    newGame(StartFen, false);
    game.withBook = true;
    game.bookPending = true;
}

void loadPendingBook() {
    if (!game.bookPending)
        return;
    game.bookPending = false;
    if (!ownBook || !game.complete)
        return;
    replayGame(true, true);
}

void bookAgain() {
    if (game.withBook)
        game.bookPending = true;
}

bool continuesGame(const char* fen) { return game.withBook && std::strcmp(fen, game.fen) == 0; }

int playedMoves() { return game.complete ? game.length : 0; }

Move playedMove(int index) { return index < game.length ? game.steps[index].move : 0; }

bool playGameMove(Move move) {
    if (!move)
        return false;
    applyGameMove(move);
    recordStep({move, 0});
    allowAllRootMoves();
    logKey(pos.hashKey);
    return true;
}

bool giveGameTo(int colour) {
    if (pos.sideToMove == colour)
        return true;
    if (!giveTurn(colour))
        return false;
    recordStep({0, uint8_t(colour)});
    return true;
}

bool takeBack(int count) {
    if (count == 0)
        return true;
    if (!game.complete)
        return false;
    // Back to the position each move was played from: a turn given after the
    // last move taken back goes with it, one given before it stays.
    int length = game.length;
    for (int taken = 0; taken < count;) {
        if (length == 0)
            return false;
        if (game.steps[--length].move)
            ++taken;
    }
    game.length = length;
    // Searches may have overwritten book entries; the book brings them back.
    replayGame(game.withBook && ownBook, false);
    bookMovePlayed = false;
    allowAllRootMoves();
    logKey(pos.hashKey);
    return true;
}

Move expectedReply() {
    if (isDraw(2))
        return 0;
    HashEntry entry;
    Move move = probeHash(entry) ? Move(entry.move) : 0;
    return move && isLegalMove(move) ? move : 0;
}

void makeExpectedReply(Move move) {
    expected.board = pos;
    std::copy(pos.history, pos.history + HistorySize, expected.history);
    expected.top = int(pos.historyTop - pos.history);
    expected.state = gameState;
    expected.move = move;
    applyGameMove(move);
    expected.key = pos.hashKey;
}

void keepExpectedReply() {
    recordStep({expected.move, 0});
    logKey(expected.key);
}

void takeBackExpectedReply() {
    pos = expected.board;
    std::copy(expected.history, expected.history + HistorySize, pos.history);
    pos.historyTop = pos.history + expected.top;
    gameState = expected.state;
}

Move expectedReplyAfter(Move move) {
    makeExpectedReply(move);
    Move reply = expectedReply();
    takeBackExpectedReply();
    return reply;
}
