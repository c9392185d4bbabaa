// The UCI protocol, for front ends that speak only UCI: the same engine,
// search, book, clock rules and log behind a second front door.
//
//   command      arguments                             reply
//   uci          -                                     id name, id author, uciok
//   isready      -                                     readyok, at once also while searching
//   ucinewgame   -                                     - (a new game: the table cleared)
//   position     startpos | fen FEN, then moves ...    "info string" for a refused move
//   go           wtime btime winc binc movestogo       info lines, then bestmove
//                movetime depth nodes infinite
//   stop         -                                     bestmove at once
//   setoption    name NAME value VALUE                 - (the options of the uci reply)
//   quit         -                                     exit 0
//
// Every other command is ignored, as the protocol asks. Every word received
// is logged as a command, as under xboard.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

char command[TokenSize];

bool is(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

bool readLoggedArgument(char* word) {
    if (!readArgument(word))
        return false;
    logCommand(word);
    return true;
}

void skipArguments() {
    char word[TokenSize];
    while (readLoggedArgument(word)) {
    }
}

// Mates as UCI shows them: in moves, negative when the engine is mated.
void infoLine(uint32_t depth, int16_t score, uint64_t nodes, const char* variation) {
    const ShownIteration line = shownIteration(depth, score, nodes, variation);
    char scoreText[32];
    if (line.score.kind == ShownScore::Centipawns)
        std::snprintf(scoreText, sizeof scoreText, "cp %d", line.score.value);
    else
        std::snprintf(scoreText, sizeof scoreText, "mate %d",
                      line.score.kind == ShownScore::Mates ? line.score.value : -line.score.value);
    const long long ms = line.milliseconds;
    unsigned long long nps = ms > 0 ? 1000ULL * nodes / unsigned(ms) : nodes;
    sendToFrontEnd("info depth %u score %s time %lld nodes %llu nps %llu pv %s\n", depth, scoreText, ms,
                   (unsigned long long)nodes, nps, line.moves);
}

void uciCommand() {
    sendToFrontEnd("id name Trovik\n");
    sendToFrontEnd("id author the Trovik developers\n");
    announceOptions();
    sendToFrontEnd("uciok\n");
}

// "setoption name NAME value VALUE"; the name may have blanks in it.
void setoptionCommand() {
    char word[TokenSize], name[TokenSize] = "", value[TokenSize] = "";
    char* into = nullptr;
    size_t length = 0;
    while (readLoggedArgument(word)) {
        if (is(word, "name") && !into) {
            into = name;
            length = 0;
        } else if (is(word, "value") && into == name) {
            into = value;
            length = 0;
        } else if (into && length + std::strlen(word) + 1 < TokenSize) {
            length += size_t(std::snprintf(into + length, TokenSize - length, "%s%s", length ? " " : "", word));
        }
    }
    setOption(name, value);
}

// The position's moves are played one by one; the first that is not a legal
// move ends the list, with a word to the front end and the log. A game that
// goes on from the one in progress keeps what the table learnt: the moves
// both share stay played, and only the rest is taken back or played on.
void positionCommand() {
    char word[TokenSize], fen[TokenSize] = "";
    if (!readLoggedArgument(word))
        return;
    bool moves = false;
    if (is(word, "startpos")) {
        std::snprintf(fen, sizeof fen, "%s", StartFen);
        moves = readLoggedArgument(word) && is(word, "moves");
    } else if (is(word, "fen")) {
        // The fields joined by single blanks; a text too long for any FEN is none.
        size_t length = 0;
        while (readLoggedArgument(word) && !(moves = is(word, "moves"))) {
            size_t need = std::strlen(word) + (length ? 1 : 0);
            if (length + need < sizeof fen)
                length += size_t(std::snprintf(fen + length, sizeof fen - length, "%s%s", length ? " " : "", word));
            else
                length = sizeof fen;
        }
        if (length >= sizeof fen)
            fen[0] = 0;
    } else {
        skipArguments();
        return;
    }

    int shared = 0;
    const bool continues = continuesGame(fen);
    if (!continues && !newGame(fen, true)) {
        sendToFrontEnd("info string illegal position\n");
        logEntry("-M: Illegal position");
        skipArguments();
        return;
    }
    const int played = continues ? playedMoves() : 0;
    bool diverged = false;
    while (moves && readLoggedArgument(word)) {
        if (!diverged && shared < played) {
            char text[8];
            moveToText(text, playedMove(shared));
            if (is(text, word)) {
                ++shared;
                continue;
            }
        }
        if (!diverged) {
            diverged = true;
            takeBack(played - shared);
        }
        Move move = textToMove(word);
        if (!move || !isLegalMove(move)) {
            sendToFrontEnd("info string illegal move %s\n", word);
            logEntry("-M: Illegal move: ", word);
            skipArguments();
            return;
        }
        playGameMove(move);
    }
    if (!diverged && shared < played)
        takeBack(played - shared);
}

struct GoLimits {
    long whiteMs = -1, blackMs = -1, whiteIncrementMs = 0, blackIncrementMs = 0;
    long movesToGo = 0, moveTime = 0, depth = 0, nodes = 0;
    bool infinite = false;
};

GoLimits readGoLimits() {
    GoLimits limits;
    char word[TokenSize], value[TokenSize];
    struct Field {
        const char* name;
        long GoLimits::*field;
    };
    static const Field Fields[] = {
        {"wtime", &GoLimits::whiteMs},         {"btime", &GoLimits::blackMs},
        {"winc", &GoLimits::whiteIncrementMs}, {"binc", &GoLimits::blackIncrementMs},
        {"movestogo", &GoLimits::movesToGo},   {"movetime", &GoLimits::moveTime},
        {"depth", &GoLimits::depth},           {"nodes", &GoLimits::nodes},
    };
    while (readLoggedArgument(word)) {
        if (is(word, "infinite")) {
            limits.infinite = true;
            continue;
        }
        for (const Field& f : Fields) {
            long number;
            if (is(word, f.name) && readLoggedArgument(value) && parseNumber(value, number))
                limits.*f.field = number;
        }
    }
    return limits;
}

// While the engine searches, "isready" is answered at once; any other
// command ends the search, and is read after the best move.
bool searchInterrupted() {
    char word[TokenSize];
    while (peekCommand(word)) {
        if (!is(word, "isready"))
            return true;
        readToken(command);
        logCommand(command);
        sendToFrontEnd("readyok\n");
    }
    return inputEnded();
}

void sendBestMove() {
    Move move = rootResult.move ? rootResult.move : firstLegalMove();
    char text[8] = "0000";
    if (move)
        moveToText(text, move);
    sendToFrontEnd("bestmove %s\n", text);
    logEntry("move ", text);
}

void goCommand() {
    GoLimits limits = readGoLimits();
    if (Move move = bookMove()) {
        char text[8];
        moveToText(text, move);
        sendToFrontEnd("bestmove %s\n", text);
        logEntry("-M: move(book): ", text);
        bookMovePlayed = true;
        return;
    }

    // The engine's own clock rule on the side to move's clock.
    const bool white = pos.sideToMove == White;
    const long clock = white ? limits.whiteMs : limits.blackMs;
    const long increment = white ? limits.whiteIncrementMs : limits.blackIncrementMs;
    movesPerControl = limits.movesToGo > 0 ? uint32_t(limits.movesToGo) : DefaultMovesPerControl;
    incrementMs = uint32_t(std::max(increment, 0L));
    moveTimeMs = uint32_t(std::max(limits.moveTime, 0L));
    clockKnown = false;
    if (clock >= 0)
        setClock(clock / 10);
    depthLimit = limits.depth > 0 ? uint32_t(std::clamp<long>(limits.depth, 2, MaxDepth)) : MaxDepth;
    searchNodeLimit = limits.nodes > 0 ? uint64_t(limits.nodes) : UINT64_MAX;
    const bool timed = clock >= 0 || limits.moveTime > 0;

    if (timed) {
        thinkForTheMove(searchInterrupted);
    } else {
        bookMovePlayed = false;
        startSearch();
        // Until "stop", or until the search ends by itself; an infinite one
        // that ends by itself still waits for "stop".
        WaitOutcome outcome;
        while ((outcome = waitForSearch(UINT32_MAX, searchInterrupted)) == TimeSpent) {
        }
        if (outcome == SearchFinished && limits.infinite)
            while (!searchInterrupted())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopSearch();
    }
    searchNodeLimit = UINT64_MAX;
    sendBestMove();
    advanceSearchAge();
}

}  // namespace

void uciLoop() {
    iterationReport = infoLine;
    uciCommand();
    while (readToken(command)) {
        logCommand(command);
        if (is(command, "quit"))
            break;
        if (is(command, "uci"))
            uciCommand();
        else if (is(command, "isready"))
            sendToFrontEnd("readyok\n");
        else if (is(command, "ucinewgame"))
            newGame(StartFen, true);
        else if (is(command, "position"))
            positionCommand();
        else if (is(command, "go"))
            goCommand();
        else if (is(command, "setoption"))
            setoptionCommand();
        skipArguments();
    }
}
