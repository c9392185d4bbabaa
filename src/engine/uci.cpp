// The UCI protocol, for front ends that speak only UCI: the same engine,
// search, book, clock rules and log behind a second front door.
//
//   command      arguments                             reply
//   uci          -                                     id name, id author, uciok
//   isready      -                                     readyok, at once also while searching
//   ucinewgame   -                                     - (a new game: the table cleared)
//   position     startpos | fen FEN, then moves ...    "info string" for a refused position or move
//   go           wtime btime winc binc movestogo       info lines, then bestmove (with "ponder P"
//                movetime depth nodes mate infinite    when the Ponder option is on; "info string"
//                ponder searchmoves MOVES              for an illegal move of searchmoves)
//   ponderhit    -                                     - (the ponder becomes the move's search)
//   stop         -                                     bestmove at once
//   setoption    name NAME value VALUE                 - (the options of the uci reply)
//   debug        on | off                              - ("info string" lines while on)
//   eval         -                                     the static evaluation term by term, its
//                                                      last line "Total evaluation: N"
//   quit         -                                     exit 0
//
// While a search runs, "isready" and "debug" are answered at once and the
// search goes on; any other command ends it and is read after the best move.
// Every other command is ignored, as the protocol asks. Every word received
// is logged as a command, as under xboard.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

char command[TokenSize];

// The last position was refused: "go" has no move until one is accepted.
bool positionRefused = false;

// What a refused position is told, by the fault that refused it.
const char* faultText(SetupFault fault) {
    switch (fault) {
    case SetupFault::None: break;
    case SetupFault::Unreadable: return "not a FEN";
    case SetupFault::RankLength: return "a rank does not hold eight squares";
    case SetupFault::Kings: return "not one king of each colour";
    case SetupFault::TooManyMen: return "more men than a side can have";
    case SetupFault::PawnOnEdgeRank: return "a pawn on the first or last rank";
    case SetupFault::SideNotToMoveInCheck: return "the side not to move is in check";
    }
    return "";
}

// "debug on": the engine says in "info string" lines how it answers.
bool debugOutput = false;

// When the front end was last shown a line about the running search, in
// milliseconds since it started: a completed depth's, or a status line.
std::atomic<long long> lastLineMs{0};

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

// A completed depth, on the search thread. Mates as UCI shows them: in
// moves, negative when the engine is mated.
void infoLine(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation) {
    const ShownIteration line = shownIteration(depth, selDepth, score, nodes, variation);
    char scoreText[32];
    if (line.score.kind == ShownScore::Centipawns)
        std::snprintf(scoreText, sizeof scoreText, "cp %d", line.score.value);
    else
        std::snprintf(scoreText, sizeof scoreText, "mate %d",
                      line.score.kind == ShownScore::Mates ? line.score.value : -line.score.value);
    // Several lines each name their number; a single line names none.
    char lineText[24] = "";
    if (reportedLine)
        std::snprintf(lineText, sizeof lineText, " multipv %u", reportedLine);
    lastLineMs = line.milliseconds;
    sendToFrontEnd("info depth %u seldepth %u%s score %s time %lld nodes %llu nps %llu hashfull %u pv %s\n", depth,
                   line.selDepth, lineText, scoreText, line.milliseconds, (unsigned long long)nodes,
                   (unsigned long long)line.nodesPerSecond, line.hashfull, line.moves);
}

// While a depth runs long, about once a second: the figures so far and the
// root move being searched. Written by the main thread, which times the
// search, from what the search publishes.
void statusLineWhenDue() {
    constexpr long long StatusEveryMs = 1000;
    const ShownStatus status = shownStatus();
    if (status.milliseconds - lastLineMs < StatusEveryMs)
        return;
    lastLineMs = status.milliseconds;
    char root[64] = "";
    if (status.move[0])
        std::snprintf(root, sizeof root, "currmove %s currmovenumber %u ", status.move, status.number);
    sendToFrontEnd("info depth %u %snodes %llu nps %llu hashfull %u time %lld\n", status.depth, root,
                   (unsigned long long)status.nodes, (unsigned long long)status.nodesPerSecond, status.hashfull,
                   status.milliseconds);
}

// The search's totals when it has ended, before the best move.
void finalLine() {
    const ShownStatus status = shownStatus();
    sendToFrontEnd("info nodes %llu nps %llu hashfull %u time %lld\n", (unsigned long long)status.nodes,
                   (unsigned long long)status.nodesPerSecond, status.hashfull, status.milliseconds);
}

void uciCommand() {
    sendToFrontEnd("id name Trovik\n");
    sendToFrontEnd("id author the Trovik developers\n");
    announceOptions();
    sendToFrontEnd("uciok\n");
}

// "setoption name NAME value VALUE", or "setoption name NAME" for a button;
// the name and the value may have blanks in them.
void setoptionCommand() {
    char word[TokenSize], name[TokenSize] = "", value[TokenSize] = "";
    bool valueGiven = false;
    char* into = nullptr;
    size_t length = 0;
    while (readLoggedArgument(word)) {
        if (is(word, "name") && !into) {
            into = name;
            length = 0;
        } else if (is(word, "value") && into == name) {
            into = value;
            valueGiven = true;
            length = 0;
        } else if (into && length + std::strlen(word) + 1 < TokenSize) {
            length += size_t(std::snprintf(into + length, TokenSize - length, "%s%s", length ? " " : "", word));
        }
    }
    if (!setOption(name, valueGiven ? value : nullptr) && debugOutput)
        sendToFrontEnd("info string option refused: %s=%s\n", name, value);
}

// "debug on" or "debug off".
void debugCommand() {
    char word[TokenSize];
    if (readLoggedArgument(word) && (is(word, "on") || is(word, "off")))
        debugOutput = is(word, "on");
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
        sendToFrontEnd("info string illegal position: %s\n", faultText(setupFault(fen)));
        logEntry("-M: Illegal position");
        positionRefused = true;
        skipArguments();
        return;
    }
    positionRefused = false;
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

// A field the go command did not give.
constexpr long NotGiven = GoClock::NotGiven;

struct GoLimits {
    long whiteMs = NotGiven, blackMs = NotGiven, whiteIncrementMs = 0, blackIncrementMs = 0;
    long movesToGo = 0, moveTime = NotGiven, depth = NotGiven, mate = NotGiven;
    long long nodes = NotGiven;
    bool infinite = false;
    bool ponder = false;
    // "searchmoves": the legal moves of its list, which ends at the next of
    // go's words.
    int searchMoveCount = 0;
    Move searchMoves[MaxMoves];
};

// A node count, which may be larger than the clocks' 32 bits.
bool parseCount(const char* text, long long& value) {
    char* end;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == 0;
}

// A move of "searchmoves": one that is not legal here is ignored, and named.
void addSearchMove(GoLimits& limits, const char* word) {
    if (positionRefused)
        return;
    const Move move = textToMove(word);
    if (!move || !isLegalMove(move)) {
        sendToFrontEnd("info string searchmoves: illegal move %s ignored\n", word);
        logEntry("-M: searchmoves: illegal move ", word);
        return;
    }
    if (limits.searchMoveCount < MaxMoves)
        limits.searchMoves[limits.searchMoveCount++] = move;
}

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
        {"depth", &GoLimits::depth},           {"mate", &GoLimits::mate},
    };
    bool inMoveList = false;
    while (readLoggedArgument(word)) {
        if (is(word, "infinite") || is(word, "ponder")) {
            (is(word, "ponder") ? limits.ponder : limits.infinite) = true;
            inMoveList = false;
            continue;
        }
        if (is(word, "searchmoves")) {
            inMoveList = true;
            continue;
        }
        bool keyword = is(word, "nodes");
        for (const Field& f : Fields)
            keyword = keyword || is(word, f.name);
        inMoveList = inMoveList && !keyword;
        if (inMoveList) {
            addSearchMove(limits, word);
            continue;
        }
        long long count;
        if (is(word, "nodes") && readLoggedArgument(value) && parseCount(value, count))
            limits.nodes = count;
        for (const Field& f : Fields) {
            long number;
            if (is(word, f.name) && readLoggedArgument(value) && parseNumber(value, number))
                limits.*f.field = number;
        }
    }
    return limits;
}

// Set while "go ponder" waits for "ponderhit", and once it has come.
bool pondering = false;
bool ponderHit = false;

// While the engine searches, "isready" and "debug" are answered at once;
// any other command ends the search, and is read after the best move. A
// ponder's "ponderhit" is taken here, and ends only the ponder.
bool searchInterrupted() {
    char word[TokenSize];
    while (peekCommand(word)) {
        if (pondering && is(word, "ponderhit")) {
            readToken(command);
            logCommand(command);
            skipArguments();
            pondering = false;
            ponderHit = true;
            return true;
        }
        if (!is(word, "isready") && !is(word, "debug"))
            return true;
        readToken(command);
        logCommand(command);
        if (is(command, "isready"))
            sendToFrontEnd("readyok\n");
        else
            debugCommand();
        skipArguments();
    }
    return inputEnded();
}

// Every few milliseconds while the engine waits for its search.
bool watchSearch() {
    statusLineWhenDue();
    return searchInterrupted();
}

// "bestmove M", with "ponder P" when the Ponder option is on and the table
// has a reply to the move.
void sendBestMove(Move move) {
    char text[8] = "0000", reply[8] = "";
    if (move) {
        moveToText(text, move);
        if (Move expected = ponder && !limitStrength ? expectedReplyAfter(move) : 0)
            moveToText(reply, expected);
    }
    sendToFrontEnd("bestmove %s%s%s\n", text, reply[0] ? " ponder " : "", reply);
}

// The book's move, shown as a line of its own first.
void showBookMove(Move move) {
    char text[8];
    moveToText(text, move);
    sendToFrontEnd("info depth 0 score cp 0 time 0 nodes 0 nps 0 pv %s\n", text);
    if (debugOutput)
        sendToFrontEnd("info string book move %s\n", text);
    sendBestMove(move);
    logEntry("-M: move(book): ", text);
}

// Waits for the running search until a command ends it or, unless it is
// held, until it ends by itself; a held search that has ended waits for the
// command. The search is not stopped.
void waitUntilEnded(bool held) {
    WaitOutcome outcome;
    while ((outcome = waitForSearch(UINT32_MAX, watchSearch)) == TimeSpent) {
    }
    if (outcome == SearchFinished && held)
        while (!searchInterrupted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A ponder ends with "ponderhit" or any other command, never by itself.
bool endPonder() {
    waitUntilEnded(true);
    pondering = false;
    logEntry(ponderHit ? "-M: ponder hit" : "-M: ponder miss");
    return ponderHit;
}

// "go", and "go ponder", which searches on the position given, the front
// end's expected move played, without a time limit and without a best move
// until "ponderhit" makes it the move's search from then on, or another
// command ("stop") ends it. The book answers a go with a clock or a time
// for the move; analysis and searches to a depth, a node count or a mate
// always search.
void goCommand() {
    GoLimits limits = readGoLimits();
    pondering = limits.ponder;
    ponderHit = false;
    if (positionRefused) {
        // A ponder or an infinite search holds its answer until a command
        // comes, as it would on a position it could search.
        if (pondering)
            endPonder();
        else if (limits.infinite)
            waitUntilEnded(true);
        sendToFrontEnd("bestmove 0000\n");
        logEntry("move 0000");
        return;
    }
    // Only the moves listed, when any of them is legal; every move otherwise.
    allowAllRootMoves();
    if (limits.searchMoveCount > 0) {
        allowNoRootMove();
        for (int i = 0; i < limits.searchMoveCount; ++i)
            allowRootMove(limits.searchMoves[i], true);
    }
    const bool white = pos.sideToMove == White;
    const GoClock clock = {.clockMs = white ? limits.whiteMs : limits.blackMs,
                           .incrementMs = white ? limits.whiteIncrementMs : limits.blackIncrementMs,
                           .movesToGo = limits.movesToGo,
                           .moveTimeMs = limits.moveTime,
                           .depth = limits.depth,
                           .mate = limits.mate,
                           .nodes = limits.nodes,
                           .infinite = limits.infinite};
    readGoClock(clock);
    const bool timed = clock.clockMs != GoClock::NotGiven || clock.moveTimeMs != GoClock::NotGiven;
    lastLineMs = 0;
    const MoveDecision decision =
        chooseMove({.bookAllowed = timed && !clock.infinite && clock.depth == GoClock::NotGiven &&
                                   clock.nodes == GoClock::NotGiven && clock.mate == GoClock::NotGiven,
                    .searchRunning = false,
                    .ponderUntilHit = limits.ponder ? endPonder : nullptr,
                    .keepsGame = false,
                    .interrupted = watchSearch,
                    .waiting = searchInterrupted});
    if (decision.fromBook) {
        showBookMove(decision.move);
        return;
    }
    if (decision.time.kind == MoveTime::Timed && debugOutput)
        sendToFrontEnd("info string time for the move %u ms\n", decision.time.budgetMs);
    finalLine();
    sendBestMove(decision.move);
    char text[8] = "0000";
    if (decision.move)
        moveToText(text, decision.move);
    logEntry("move ", text);
}

}  // namespace

void uciLoop() {
    iterationReport = infoLine;
    debugOutput = false;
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
            positionRefused = !newGame(StartFen, true);
        else if (is(command, "position"))
            positionCommand();
        else if (is(command, "go"))
            goCommand();
        else if (is(command, "setoption"))
            setoptionCommand();
        else if (is(command, "debug"))
            debugCommand();
        else if (is(command, "eval"))
            describeEvaluation([](const char* line) { sendToFrontEnd("%s\n", line); });
        skipArguments();
    }
}
