// Iterative deepening at the root: depths 2, 3, ... (or 1, 2, ... for a
// search that must answer at once) with aspiration windows of 30 around the
// last score, until stopped, until more depth cannot change the result (a
// mate found within the depth, no move at the root), or the main thread has
// switched to Force after an iteration. The first iteration always
// completes, so that the move played is one the search chose.
#include <algorithm>
#include <cstring>

#include "search/search.h"

constexpr int16_t AspirationWindow = 30;

static thread_local constinit char variationText[1024]{};

void (*iterationReport)(uint32_t depth, int16_t score, uint64_t nodes, const char* variation);
int16_t (*rootSearch)(int depth, int16_t alpha, int16_t beta) = alphaBeta;

int multiPV = 1;
RootMoveSet allowedRootMoves;
uint32_t reportedLine = 0;

bool answerAtOnce = false;
thread_local constinit bool stopsHonoured = true;
thread_local constinit uint64_t nodeCheckpoint = 0;
thread_local constinit ScoredMove rootResult = {0, 0};
std::atomic<uint16_t> tableFullness;

// The root move being searched, packed for one atomic word: bits 0-15 the
// move, 16-23 its number, 24-31 the count of legal moves, 32-39 the depth.
static std::atomic<uint64_t> rootProgressWord;
static thread_local constinit uint32_t rootMoveNumber = 0;
static thread_local constinit uint32_t rootMoveCount = 0;

static void publishRootProgress(Move move) {
    rootProgressWord.store(
        uint64_t(move) | uint64_t(rootMoveNumber) << 16 | uint64_t(rootMoveCount) << 24 | uint64_t(rootDepth) << 32,
        std::memory_order_relaxed);
}

RootProgress rootProgress() {
    const uint64_t word = rootProgressWord.load(std::memory_order_relaxed);
    return {uint32_t(word >> 32) & 0xff, Move(word), uint32_t(word >> 16) & 0xff, uint32_t(word >> 24) & 0xff};
}

void startRootMove(Move move) {
    // The list holds pseudo-legal moves; the front end counts legal ones.
    // Only the first search thread is shown.
    if (helperThread || !isLegalMove(move))
        return;
    ++rootMoveNumber;
    publishRootProgress(move);
}

bool rootMoveAllowed(Move move) {
    const Move* begin = allowedRootMoves.moves;
    const Move* end = begin + allowedRootMoves.count;
    return !allowedRootMoves.restricted || std::find(begin, end, move) != end;
}

void allowAllRootMoves() {
    allowedRootMoves.restricted = false;
    allowedRootMoves.count = 0;
}

void allowNoRootMove() {
    allowedRootMoves.restricted = true;
    allowedRootMoves.count = 0;
}

// The legal moves of the position that the search may choose, in generation
// order, into the list; its end.
static ScoredMove* allowedMoves(ScoredMove* list) {
    ScoredMove* end = generateMoves[pos.sideToMove](list);
    ScoredMove* kept = list;
    for (ScoredMove* m = list; end && m < end; ++m)
        if (rootMoveAllowed(m->move) && isLegalMove(m->move))
            *kept++ = *m;
    return kept;
}

void allowRootMove(Move move, bool allowed) {
    if (!allowedRootMoves.restricted) {
        ScoredMove list[MaxMoves];
        const ScoredMove* end = allowedMoves(list);
        allowNoRootMove();
        for (const ScoredMove* m = list; m < end; ++m)
            allowedRootMoves.moves[allowedRootMoves.count++] = m->move;
    }
    Move* end = allowedRootMoves.moves + allowedRootMoves.count;
    Move* found = std::find(allowedRootMoves.moves, end, move);
    if (!allowed && found != end) {
        *found = end[-1];
        --allowedRootMoves.count;
    } else if (allowed && found == end && isLegalMove(move)) {
        allowedRootMoves.moves[allowedRootMoves.count++] = move;
    }
}

Move firstAllowedMove() {
    ScoredMove list[MaxMoves];
    return allowedMoves(list) > list ? list[0].move : 0;
}

// Every checkpoint this many nodes apart: a few hundredths of a second.
constexpr uint64_t CheckpointNodes = 1 << 16;
// A helper looks whether it is to stop this often: a fraction of a millisecond.
constexpr uint64_t HelperCheckpointNodes = 1 << 10;

std::atomic<bool> helpersStop{false};

bool passCheckpoint() {
    const uint64_t own = searchNodes.load(std::memory_order_relaxed);
    if (helperThread) {
        nodeCheckpoint = own + HelperCheckpointNodes;
        return helpersStop.load(std::memory_order_relaxed);
    }
    if (countedHelpers() == 0) {
        if (own >= searchNodeLimit)
            return true;
        tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
        nodeCheckpoint = std::min(searchNodeLimit, own + CheckpointNodes);
        return false;
    }
    // The limit counts every thread's nodes: the next look comes before the
    // threads, at the pace of this one, can have reached it.
    const uint64_t nodes = totalSearchNodes();
    if (nodes >= searchNodeLimit)
        return true;
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
    const uint64_t share = (searchNodeLimit - nodes) / (countedHelpers() + 1) + 1;
    nodeCheckpoint = own + std::min(share, CheckpointNodes);
    return false;
}

// The first iteration's depth when the table gives none: 2, or 1 for a
// search that must answer at once, may go no deeper, or may visit fewer
// nodes than a depth-2 iteration commonly takes.
static uint32_t firstDepth() {
    constexpr uint64_t DepthTwoNodes = 20000;
    return answerAtOnce || depthLimit <= 1 || searchNodeLimit < DepthTwoNodes ? 1 : 2;
}

// The table's move for a position, trusted only when it is legal there: a
// key collision must never put a foreign move on the board.
static bool playable(Move move) { return move != 0 && isLegalMove(move); }

// The walk ends here with this mark and a blank.
static void endVariation(char* text, const char* mark) { std::strcat(std::strcpy(text, mark), " "); }

static void writeMoveAndLine(char* text, Move move, int count);

void principalVariation(char* text, int count) {
    *text = 0;
    if (count == 0)
        return;
    HashEntry slot;
    if (!readSlot(hashBucket()[0], pos.hashKey, slot)) {
        endVariation(text, VariationEndNoEntry);
        return;
    }
    Move move = Move(slot.move);
    if (move == 0) {
        endVariation(text, slotScore(slot) == 0 ? VariationEndDraw : VariationEndMate);
        return;
    }
    if (!playable(move)) {
        endVariation(text, VariationEndNoEntry);
        return;
    }
    writeMoveAndLine(text, move, count - 1);
}

// The move, then the table's line of count moves from the position it leads to.
static void writeMoveAndLine(char* text, Move move, int count) {
    text = moveToText(text, move);
    *text++ = ' ';
    PlyRecord* record = currentPly;
    // The search makes a move only after generating, which settles a castling
    // that the move before left waiting; the line's moves are made the same way.
    const int them = pos.sideToMove ^ 1;
    if (pos.castling & (them == White ? WhitePending : BlackPending))
        settleCastling(them);
    saveUndoBlock(record->undo);
    makeMove(move, record->undo);
    currentPly = record + 1;
    principalVariation(text, count);
    currentPly = record;
    unmakeMove(move, record->undo);
}

// The line shown for a root result: its move, then the table's line after it.
// The root's own entry may name another move, of a deeper earlier search.
static void resultVariation(char* text, Move move, int count) {
    // A position the search leaves without a move shows the move that the
    // engine falls back on, should the game go on.
    if (move == 0)
        move = firstAllowedMove();
    if (move == 0) {
        principalVariation(text, count);
        return;
    }
    writeMoveAndLine(text, move, count > 1 ? count - 1 : 0);
}

// The remembered result for the root sets the first depth and window, and
// the result and its depth until an iteration completes. True when its move
// would repeat the position and is doubted. An entry whose move is not legal
// here belongs to another position and tells nothing.
static bool probeRoot(int16_t& alpha, int16_t& beta, uint32_t& resultDepth) {
    HashEntry slot;
    if (!probeHash(slot) || (slot.move != 0 && !playable(Move(slot.move))))
        return false;
    int16_t score = slotScore(slot);
    if (slot.depth >= 2 && slot.age != 0) {
        // An exact entry is one ply too shallow for the first iteration and a
        // bound is the edge of its window, so the entry cannot cut it.
        if (slot.bound == Exact) {
            rootDepth = slot.depth + 1;
            alpha = int16_t(score - AspirationWindow);
            beta = int16_t(score + AspirationWindow);
        } else if (slot.bound == LowerBound && score > -MateScore) {
            alpha = score;
        } else if (slot.bound == UpperBound && score < MateScore) {
            beta = score;
        }
    }
    rootResult = {score, Move(slot.move)};
    resultDepth = slot.depth;

    // A remembered move that would repeat the position is doubted: search
    // afresh from the first depth with a window just above the draw.
    if (slot.move != 0 && wouldRepeat(Move(slot.move), 2)) {
        rootDepth = firstDepth();
        HashSlot* bucket = hashBucket();
        for (int i = 0; i < 2; ++i) {
            HashEntry entry;
            if (readSlot(bucket[i], pos.hashKey, entry)) {
                entry.depth &= ~1u;
                writeSlot(bucket[i], pos.hashKey, entry);
            }
        }
        alpha = 0;
        beta = AspirationWindow;
        return true;
    }
    return false;
}

static bool isMateWithin(int16_t score, uint32_t depth) {
    return score <= int(depth) - MateScore || score >= MateScore - int(depth);
}

// One search of the root at rootDepth, its moves numbered afresh.
static int16_t searchRoot(int16_t alpha, int16_t beta) {
    rootMoveNumber = 0;
    if (!helperThread)
        publishRootProgress(0);
    return rootSearch(int(rootDepth), alpha, beta);
}

// Searches the root at rootDepth, re-searching when the score falls outside
// the window. False when the search was stopped before it settled.
static bool searchIteration(int16_t& alpha, int16_t& beta, int16_t& score) {
    score = searchRoot(alpha, beta);
    if (score > alpha && score < beta)
        return !searchStopped();
    if (searchStopped())
        return false;
    if (score <= alpha) {
        alpha = -MateScore;
        beta = int16_t(score + 1);
        if (!helperThread)
            failLowFlag = 1;
    } else {
        alpha = int16_t(score - 1);
        beta = MateScore;
    }
    score = searchRoot(alpha, beta);
    if (score <= alpha || score >= beta) {
        if (searchStopped())
            return false;
        score = searchRoot(-MateScore, MateScore);
        if (!helperThread)
            failLowFlag = 0;
    }
    return !searchStopped();
}

// A root move and the tables' best play after it, to the mate they promise;
// well within a variation's text.
static void writeTableLine(char* text, Move move) {
    constexpr int LineMoves = 100;
    Move line[LineMoves];
    UndoBlock undo;
    saveUndoBlock(undo);
    makeMove(move, undo);
    const int length = tablebaseLine(line, LineMoves);
    unmakeMove(move, undo);
    text = moveToText(text, move);
    for (int i = 0; i < length; ++i) {
        *text++ = ' ';
        text = moveToText(text, line[i]);
    }
    std::strcpy(text, " ");
}

// A root in the endgame tables: their moves and scores, best first, shown
// as one completed depth of as many lines as asked for.
static void playTableMoves(const ScoredMove* ranked, int lines) {
    rootResult = ranked[0];
    mateFlag = rootResult.score != 0;
    stopsHonoured = true;
    rootDepth = selDepth = 1;
    logEntry("-TB: root move ", rootResult.score);
    for (int k = 0; k < lines && iterationReport; ++k) {
        writeTableLine(variationText, ranked[k].move);
        reportedLine = multiPV > 1 ? uint32_t(k + 1) : 0;
        iterationReport(1, ranked[k].score, 0, variationText);
    }
    reportedLine = 0;
    logTablebaseCounts();
    currentPly = plyStack;
}

// Iterations from this depth on go into the log; shallower ones take too
// little time to be worth a line.
constexpr uint32_t LoggedDepth = 5;

// A helper's iterative deepening: the same iterations without a word to
// anyone. It ends when stopped, at the depth limit, or when more depth cannot
// change its result.
void helperSearch(uint32_t depth) {
    PlyRecord* root = plyStack + 1;
    plyStack[0].best = plyStack[0].moves;
    rootResult = {0, 0};
    stopsHonoured = true;
    nodeCheckpoint = searchNodes + HelperCheckpointNodes;
    currentPly = root;
    root->needsMoves = 1;
    int16_t alpha = -MateScore, beta = MateScore;
    for (rootDepth = depth; rootDepth <= depthLimit && !searchStopped(); ++rootDepth) {
        int16_t score;
        selDepth = 0;
        if (!searchIteration(alpha, beta, score))
            break;
        rootResult = *root->best;
        if (isMateWithin(rootResult.score, rootDepth) || rootResult.move == 0)
            break;
        alpha = int16_t(score - AspirationWindow);
        beta = int16_t(score + AspirationWindow);
    }
    currentPly = plyStack;
}

// What every search sets up first: its counters, the root's record and the
// first depth.
static void startRoot() {
    plyStack[0].best = plyStack[0].moves;
    rootResult = {0, 0};
    searchNodes = 0;
    nodeCheckpoint = std::min(searchNodeLimit, CheckpointNodes);
    failLowFlag = 0;
    currentPly = plyStack + 1;
    currentPly->needsMoves = 1;
    rootDepth = firstDepth();
    rootMoveCount = legalMoveCount();
    rootMoveNumber = 0;
    publishRootProgress(0);
    resetTablebaseCounts();
}

static void logRootPosition() {
    char fen[82];
    writeFen(fen);
    logEntry("-FEN:\t", fen);
}

static void searchLines();

// One line over every root move: the search the engine plays with.
static void searchOneLine() {
    PlyRecord* root = plyStack + 1;
    startRoot();
    int16_t alpha = -MateScore, beta = MateScore;

    // A mate found last time is searched afresh.
    uint32_t resultDepth = 0;
    const bool doubted = !mateFlag && probeRoot(alpha, beta, resultDepth);
    // An exact result from the table starts the search deeper, with that
    // result's move to play already.
    stopsHonoured = rootDepth > firstDepth() && rootResult.move != 0;

    mateFlag = 0;
    logRootPosition();
    ScoredMove tableMove;
    if (tablebaseRootMove(tableMove)) {
        playTableMoves(&tableMove, 1);
        return;
    }
    const uint32_t helpers = startHelpers(rootDepth);

    ScoredMove shown = {0, 0};  // the result of the last line reported
    bool reported = false;
    bool settled = false;  // more depth cannot change the result
    for (; rootDepth <= depthLimit && !searchStopped(); ++rootDepth) {
        int16_t score;
        selDepth = 0;
        if (!searchIteration(alpha, beta, score))
            break;
        rootResult = *root->best;
        resultDepth = rootDepth;
        failLowFlag = 0;
        stopsHonoured = true;
        selDepth = std::max(selDepth, rootDepth);
        tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
        if (rootDepth >= LoggedDepth || iterationReport)
            resultVariation(variationText, rootResult.move, int(rootDepth));
        if (rootDepth >= LoggedDepth)
            logEntry("-E:N= ", totalSearchNodes(), "\t", rootDepth, ":\t", score, "\t", variationText);
        if (iterationReport) {
            iterationReport(rootDepth, score, totalSearchNodes(), variationText);
            shown = {score, rootResult.move};
            reported = true;
        }
        if (isMateWithin(rootResult.score, rootDepth)) {
            mateFlag = 1;
            logEntry("--- MATE: ", rootResult.score);
            settled = true;
            break;
        }
        // No move: checkmated, stalemated or drawn already, at any depth.
        if (rootResult.move == 0) {
            settled = true;
            break;
        }
        alpha = int16_t(score - AspirationWindow);
        beta = int16_t(score + AspirationWindow);
        if (engineState == Force) {
            logEntry("-E: Ended ply after extra time");
            break;
        }
    }

    stopsHonoured = true;
    stopHelpers();
    if (helpers)
        logEntry("-E: ", helpers, " helpers idle");
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);

    // The table's entry for the root has the last word, unless the result is
    // settled, or the search was stopped while a fail low was still being
    // resolved, or the entry's move was doubted: slot 0 may still hold it,
    // deeper than the search that replaced it. Helpers write the root's entry
    // too: a deeper one of theirs, exact or a fail high, is better founded
    // than this thread's own result, but their fail low is not.
    if (!settled) {
        HashEntry slot;
        if (readSlot(hashBucket()[0], pos.hashKey, slot)) {
            logEntry("-E:NF= ", totalSearchNodes());
            if (slot.move != rootResult.move) {
                logEntry("-E: DIFFERENT MOVE");
                if (failLowFlag)
                    logEntry("FAIL LOW !!!!!!!!!!!!! not enough time");
            }
            const bool helpersFailedLow = helpers && slot.bound == UpperBound && slot.depth > resultDepth;
            bool keep = (failLowFlag || doubted || helpersFailedLow) && rootResult.move != 0;
            if (!keep && (slot.move == 0 || playable(Move(slot.move)))) {
                rootResult = {slotScore(slot), Move(slot.move)};
                resultDepth = slot.depth;
            }
        }
    }

    // The last line shown names the move the search leaves, with its score.
    if (iterationReport && rootResult.move != 0 &&
        (!reported || shown.move != rootResult.move || shown.score != rootResult.score)) {
        resultVariation(variationText, rootResult.move, int(resultDepth));
        iterationReport(resultDepth, rootResult.score, totalSearchNodes(), variationText);
    }
    currentPly = plyStack;
    logTablebaseCounts();

    // Nothing found at all: lost, unless the position is already drawn.
    if (rootResult.move == 0 && rootResult.score == 0) {
        logEntry("NOMOVE");
        rootResult.score = isDraw(2) ? 0 : int16_t(-IllegalScore);
    }
}

void iterativeDeepening() {
    copyOwnersBoard();
    if (rootSlotUsed())
        searchOneLine();
    else
        searchLines();
    handResultToOwner();
}

// The lines of the depth being searched, each with the variation read out
// right after its own search, before another line's search overwrites the
// table's entries along it.
struct SearchedLine {
    ScoredMove result;
    char variation[sizeof variationText];
};
static thread_local SearchedLine searchedLines[MaxLines];

// Several lines, or a chosen set of root moves. Each depth searches the root
// once for each line, among the moves that no earlier line of that depth
// took, each with its own aspiration window around its score of the depth
// before; the depth's lines then go out best first. The root's table slot is
// left alone: its result may be another line's, or an excluded move's. The
// result is the best line of the last depth whose lines all completed.
static void searchLines() {
    PlyRecord* root = plyStack + 1;
    startRoot();
    // The root's list: the moves allowed, legal ones only, so that each line
    // search finds a move while any is left. Each line's move then goes to
    // the list's tail, out of the next line's reach.
    ScoredMove* const end = allowedMoves(root->moves);
    root->needsMoves = 0;
    const int moveCount = int(end - root->moves);
    rootMoveCount = uint32_t(moveCount);
    // Without any move allowed, the one search finds the position mated or
    // stalemated, as one without legal moves.
    const int lineCount = std::max(1, std::min(multiPV, moveCount));

    stopsHonoured = false;
    mateFlag = 0;
    logRootPosition();
    ScoredMove ranked[MaxMoves];
    const int tableMoves = tablebaseRootMoves(ranked);
    if (tableMoves > 0) {
        playTableMoves(ranked, std::min(lineCount, tableMoves));
        return;
    }

    int16_t lineScores[MaxLines];  // the last completed depth's, best first
    int order[MaxLines];           // the depth's lines, best first
    const uint32_t startDepth = rootDepth;
    bool settled = false;
    for (; rootDepth <= depthLimit && !searchStopped(); ++rootDepth) {
        selDepth = 0;
        int found = 0;
        bool complete = true;
        for (int k = 0; k < lineCount; ++k) {
            root->listEnd = end - k;
            int16_t alpha = -MateScore, beta = MateScore, score;
            if (rootDepth > startDepth) {
                alpha = int16_t(lineScores[k] - AspirationWindow);
                beta = int16_t(lineScores[k] + AspirationWindow);
            }
            if (!searchIteration(alpha, beta, score)) {
                complete = false;
                break;
            }
            const Move move = root->best->move;
            SearchedLine& line = searchedLines[k];
            line.result = {score, move};
            ++found;
            if (move == 0) {
                // No move, allowed or at all, or a root drawn already.
                if (Move fallback = firstAllowedMove())
                    writeMoveAndLine(line.variation, fallback, 0);
                else
                    endVariation(line.variation, score == 0 ? VariationEndDraw : VariationEndMate);
                break;
            }
            writeMoveAndLine(line.variation, move, int(rootDepth) - 1);
            std::swap(*root->best, end[-k - 1]);
        }
        if (!complete)
            break;

        // Best first; a line that scores the same as an earlier one stays after it.
        for (int i = 0; i < found; ++i) {
            int j = i;
            for (; j > 0 && searchedLines[order[j - 1]].result.score < searchedLines[i].result.score; --j)
                order[j] = order[j - 1];
            order[j] = i;
        }
        rootResult = searchedLines[order[0]].result;
        failLowFlag = 0;
        stopsHonoured = true;
        selDepth = std::max(selDepth, rootDepth);
        tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
        bool allMates = true;
        for (int i = 0; i < found; ++i) {
            const SearchedLine& line = searchedLines[order[i]];
            lineScores[i] = line.result.score;
            allMates = allMates && isMateWithin(line.result.score, rootDepth);
            if (rootDepth >= LoggedDepth)
                logEntry("-E:N= ", totalSearchNodes(), "\t", rootDepth, ":\t", line.result.score, "\t", line.variation);
            if (iterationReport) {
                reportedLine = multiPV > 1 ? uint32_t(i + 1) : 0;
                iterationReport(rootDepth, line.result.score, totalSearchNodes(), line.variation);
            }
        }
        reportedLine = 0;
        if (isMateWithin(rootResult.score, rootDepth) && !mateFlag) {
            mateFlag = 1;
            logEntry("--- MATE: ", rootResult.score);
        }
        // Every line a mate within the depth, or no move at all.
        if (allMates || rootResult.move == 0) {
            settled = true;
            break;
        }
        if (engineState == Force) {
            logEntry("-E: Ended ply after extra time");
            break;
        }
    }

    stopsHonoured = true;
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
    if (!settled)
        logEntry("-E:NF= ", totalSearchNodes());
    currentPly = plyStack;
    logTablebaseCounts();

    if (rootResult.move == 0 && rootResult.score == 0) {
        logEntry("NOMOVE");
        rootResult.score = isDraw(2) ? 0 : int16_t(-IllegalScore);
    }
}
