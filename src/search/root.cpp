// Iterative deepening at the root: depths 2, 3, ... (or 1, 2, ... for a
// search that must answer at once) with aspiration windows of 30 around the
// last score (the selective search's narrower, widening step by step),
// until stopped, until more depth cannot change the result (a
// mate found within the depth, no move at the root), or the main thread has
// switched to Force after an iteration. The first iteration always
// completes, so that the move played is one the search chose.
#include <algorithm>
#include <cstring>

#include "search/search.h"

constexpr int16_t AspirationWindow = 30;
// The selective search's first window around the last score; each fail
// widens the failing side by a delta that grows by half each time.
constexpr int16_t SelectiveAspirationWindow = 20;

static int16_t aspirationWindow() { return searchRoot.selective ? SelectiveAspirationWindow : AspirationWindow; }

void (*iterationReport)(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation);
int16_t (*rootSearch)(int depth, int16_t alpha, int16_t beta) = alphaBeta;

uint32_t reportedLine = 0;
std::atomic<uint16_t> tableFullness;

// The root move being searched, packed for one atomic word: bits 0-15 the
// move, 16-23 its number, 24-31 the count of legal moves, 32-39 the depth.
static std::atomic<uint64_t> rootProgressWord;

static void publishRootProgress(Move move) {
    rootProgressWord.store(uint64_t(move) | uint64_t(thisThread.rootMoveNumber) << 16 |
                               uint64_t(thisThread.rootMoveCount) << 24 | uint64_t(thisThread.rootDepth) << 32,
                           std::memory_order_relaxed);
}

RootProgress rootProgress() {
    const uint64_t word = rootProgressWord.load(std::memory_order_relaxed);
    return {uint32_t(word >> 32) & 0xff, Move(word), uint32_t(word >> 16) & 0xff, uint32_t(word >> 24) & 0xff};
}

void startRootMove(Move move) {
    // The list holds pseudo-legal moves; the front end counts legal ones.
    // Only the first search thread is shown.
    if (thisThread.helper || !isLegalMove(move))
        return;
    ++thisThread.rootMoveNumber;
    publishRootProgress(move);
}

// The first thread's MoveStability, packed: bits 0-7 the depth, 8-15 the
// iterations with the same move, 16-31 the score's drop.
static std::atomic<uint32_t> stabilityWord;

MoveStability moveStability() {
    const uint32_t word = stabilityWord.load(std::memory_order_relaxed);
    return {word & 0xff, word >> 8 & 0xff, word >> 16};
}

void clearMoveStability() { stabilityWord.store(0, std::memory_order_relaxed); }

// After each completed iteration: whether the best move held, and how far
// the score fell below the two iterations before, whose mean smooths the
// swing between odd and even depths. Mates count as a large score.
static void publishMoveStability() {
    constexpr int ScoreBound = 2000;
    constexpr uint32_t LargestDrop = 0xffff;
    const int16_t score = int16_t(std::clamp<int>(thisThread.result.score, -ScoreBound, ScoreBound));
    uint32_t drop = 0;
    if (thisThread.stableDepths == 0) {
        thisThread.recentScores[0] = thisThread.recentScores[1] = score;
    } else {
        const int before = (thisThread.recentScores[0] + thisThread.recentScores[1]) / 2;
        drop = uint32_t(std::clamp(before - score, 0, int(LargestDrop)));
        thisThread.recentScores[1] = thisThread.recentScores[0];
        thisThread.recentScores[0] = score;
    }
    if (thisThread.stableDepths == 0 || thisThread.result.move != thisThread.stableMove) {
        thisThread.stableMove = thisThread.result.move;
        thisThread.stableDepths = 1;
    } else if (thisThread.stableDepths < 0xff) {
        ++thisThread.stableDepths;
    }
    stabilityWord.store(std::min<uint32_t>(thisThread.rootDepth, 0xff) | thisThread.stableDepths << 8 | drop << 16,
                        std::memory_order_relaxed);
}

// Every checkpoint this many nodes apart: a few hundredths of a second.
constexpr uint64_t CheckpointNodes = 1 << 16;
// A helper looks whether it is to stop this often: a fraction of a millisecond.
constexpr uint64_t HelperCheckpointNodes = 1 << 10;

bool passCheckpoint() {
    const uint64_t own = thisThread.nodes.load(std::memory_order_relaxed);
    if (thisThread.helper) {
        thisThread.nodeCheckpoint = own + HelperCheckpointNodes;
        return helpersStop.load(std::memory_order_relaxed);
    }
    if (countedHelpers() == 0) {
        if (own >= searchRoot.nodeLimit)
            return true;
        tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
        thisThread.nodeCheckpoint = std::min(searchRoot.nodeLimit, own + CheckpointNodes);
        return false;
    }
    // The limit counts every thread's nodes: the next look comes before the
    // threads, at the pace of this one, can have reached it.
    const uint64_t nodes = totalSearchNodes();
    if (nodes >= searchRoot.nodeLimit)
        return true;
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
    const uint64_t share = (searchRoot.nodeLimit - nodes) / (countedHelpers() + 1) + 1;
    thisThread.nodeCheckpoint = own + std::min(share, CheckpointNodes);
    return false;
}

// The first iteration's depth when the table gives none: 2, or 1 for a
// search that must answer at once, may go no deeper, or may visit fewer
// nodes than a depth-2 iteration commonly takes.
static uint32_t firstDepth() {
    constexpr uint64_t DepthTwoNodes = 20000;
    return searchRoot.answerAtOnce || searchRoot.depthLimit <= 1 || searchRoot.nodeLimit < DepthTwoNodes ? 1 : 2;
}

// The remembered result for the root sets the first depth and window, and
// the result and its depth until an iteration completes. True when its move
// would repeat the position and is doubted. An entry whose move is not legal
// here belongs to another position and tells nothing.
static bool probeRoot(int16_t& alpha, int16_t& beta, uint32_t& resultDepth) {
    HashEntry slot;
    if (!probeHash(slot) || (slot.move != 0 && !tableMovePlayable(Move(slot.move))))
        return false;
    int16_t score = slotScore(slot);
    if (slot.depth >= 2 && slot.age != 0) {
        // An exact entry is one ply too shallow for the first iteration and a
        // bound is the edge of its window, so the entry cannot cut it.
        if (slot.bound == Exact) {
            thisThread.rootDepth = slot.depth + 1;
            alpha = int16_t(score - aspirationWindow());
            beta = int16_t(score + aspirationWindow());
        } else if (slot.bound == LowerBound && score > -MateScore) {
            alpha = score;
        } else if (slot.bound == UpperBound && score < MateScore) {
            beta = score;
        }
    }
    thisThread.result = {score, Move(slot.move)};
    resultDepth = slot.depth;

    // A remembered move that would repeat the position is doubted: search
    // afresh from the first depth with a window just above the draw.
    if (slot.move != 0 && wouldRepeat(Move(slot.move), 2)) {
        thisThread.rootDepth = firstDepth();
        HashSlot* bucket = writableBucket();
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
static int16_t searchRootAtDepth(int16_t alpha, int16_t beta) {
    thisThread.rootMoveNumber = 0;
    if (!thisThread.helper)
        publishRootProgress(0);
    return rootSearch(int(thisThread.rootDepth), alpha, beta);
}

// The selective search's iteration: a fail widens only the side that
// failed, from the score by a growing delta, until the score lands inside
// or that side reaches the mate bound. The window is left as the last
// search's.
static bool searchWidening(int16_t& alpha, int16_t& beta, int16_t& score) {
    int delta = aspirationWindow();
    for (;;) {
        score = searchRootAtDepth(alpha, beta);
        if (searchStopped())
            return false;
        delta += delta / 2;
        if (score <= alpha && alpha > -MateScore) {
            alpha = int16_t(std::max(score - delta, -int(MateScore)));
            if (!thisThread.helper)
                failLowFlag = 1;
        } else if (score >= beta && beta < MateScore) {
            beta = int16_t(std::min(score + delta, int(MateScore)));
        } else {
            return true;
        }
    }
}

// Searches the root at rootDepth, re-searching when the score falls outside
// the window. False when the search was stopped before it settled.
static bool searchIteration(int16_t& alpha, int16_t& beta, int16_t& score) {
    if (searchRoot.selective)
        return searchWidening(alpha, beta, score);
    score = searchRootAtDepth(alpha, beta);
    if (score > alpha && score < beta)
        return !searchStopped();
    if (searchStopped())
        return false;
    if (score <= alpha) {
        alpha = -MateScore;
        beta = int16_t(score + 1);
        if (!thisThread.helper)
            failLowFlag = 1;
    } else {
        alpha = int16_t(score - 1);
        beta = MateScore;
    }
    score = searchRootAtDepth(alpha, beta);
    if (score <= alpha || score >= beta) {
        if (searchStopped())
            return false;
        score = searchRootAtDepth(-MateScore, MateScore);
        if (!thisThread.helper)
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
    thisThread.result = ranked[0];
    mateFlag = thisThread.result.score != 0;
    thisThread.stopsHonoured = true;
    thisThread.rootDepth = thisThread.selDepth = 1;
    logEntry("-TB: root move ", thisThread.result.score);
    for (int k = 0; k < lines && iterationReport; ++k) {
        writeTableLine(thisThread.variationText, ranked[k].move);
        reportedLine = searchRoot.lines > 1 ? uint32_t(k + 1) : 0;
        iterationReport(1, thisThread.selDepth, ranked[k].score, 0, thisThread.variationText);
    }
    reportedLine = 0;
    logTablebaseCounts();
    thisThread.currentPly = thisThread.plyStack;
}

// Iterations from this depth on go into the log; shallower ones take too
// little time to be worth a line.
constexpr uint32_t LoggedDepth = 5;

// One depth of several lines: the root searched once for each line, among
// the moves that no earlier line of the depth took, each in an aspiration
// window around its score of the depth before, when there is one. Each
// line's move then goes to the list's tail, out of the next line's reach.
// The first thread reads each line's variation out at once, before another
// line's search overwrites the table's entries along it. The count of lines
// found, their results in the thread's lines; -1 when stopped first.
static int searchLinesAtDepth(ScoredMove* end, int lineCount, const int16_t* lastScores) {
    PlyRecord* root = thisThread.plyStack + 1;
    int found = 0;
    for (int k = 0; k < lineCount; ++k) {
        root->listEnd = end - k;
        int16_t alpha = -MateScore, beta = MateScore, score;
        if (lastScores) {
            alpha = int16_t(lastScores[k] - aspirationWindow());
            beta = int16_t(lastScores[k] + aspirationWindow());
        }
        if (!searchIteration(alpha, beta, score))
            return -1;
        const Move move = root->best->move;
        SearchedLine& line = thisThread.lines[k];
        line.result = {score, move};
        ++found;
        if (move == 0) {
            // No move, allowed or at all, or a root drawn already.
            if (thisThread.helper)
                break;
            if (Move fallback = firstAllowedMove())
                writeMoveAndLine(line.variation, fallback, 0, 0);
            else
                endVariation(line.variation, score == 0 ? VariationEndDraw : VariationEndMate);
            break;
        }
        if (!thisThread.helper)
            writeMoveAndLine(line.variation, move, int(thisThread.rootDepth) - 1, score);
        std::swap(*root->best, end[-k - 1]);
    }
    return found;
}

// The lines found, best first; a line that scores the same as an earlier
// one stays after it.
static void rankLines(int found, int* order) {
    for (int i = 0; i < found; ++i) {
        int j = i;
        for (; j > 0 && thisThread.lines[order[j - 1]].result.score < thisThread.lines[i].result.score; --j)
            order[j] = order[j - 1];
        order[j] = i;
    }
}

// The root's list for several lines: the moves allowed, legal ones only, so
// that each line's search finds a move while any is left. The number of
// lines to search: at least one, so that a root without a move allowed is
// found mated or stalemated, as one without legal moves.
static int prepareLines(PlyRecord* root, ScoredMove*& end) {
    end = allowedMoveList(root->moves);
    root->needsMoves = 0;
    const int moveCount = int(end - root->moves);
    thisThread.rootMoveCount = uint32_t(moveCount);
    return std::max(1, std::min(searchRoot.lines, moveCount));
}

// A helper's several lines: the first thread's depths, without a word to
// anyone, until stopped, at the depth limit, or once every line is a mate.
static void helperLines(PlyRecord* root) {
    ScoredMove* end;
    const int lineCount = prepareLines(root, end);
    int16_t lineScores[MaxLines];
    int order[MaxLines];
    const uint32_t startDepth = thisThread.rootDepth;
    for (; thisThread.rootDepth <= searchRoot.depthLimit && !searchStopped(); ++thisThread.rootDepth) {
        thisThread.selDepth = 0;
        const int found = searchLinesAtDepth(end, lineCount, thisThread.rootDepth > startDepth ? lineScores : nullptr);
        if (found < 0)
            break;
        rankLines(found, order);
        bool allMates = true;
        for (int i = 0; i < found; ++i) {
            lineScores[i] = thisThread.lines[order[i]].result.score;
            allMates = allMates && isMateWithin(lineScores[i], thisThread.rootDepth);
        }
        thisThread.result = thisThread.lines[order[0]].result;
        if (allMates || thisThread.result.move == 0)
            break;
    }
}

// A helper's iterative deepening: the same iterations without a word to
// anyone, over one line or several as the first thread's. It ends when
// stopped, at the depth limit, or when more depth cannot change its result.
void helperSearch(uint32_t depth) {
    PlyRecord* root = thisThread.plyStack + 1;
    thisThread.plyStack[0].best = thisThread.plyStack[0].moves;
    thisThread.result = {0, 0};
    thisThread.stopsHonoured = true;
    thisThread.nodeCheckpoint = thisThread.nodes + HelperCheckpointNodes;
    thisThread.currentPly = root;
    thisThread.rootDepth = depth;
    if (!rootSlotUsed()) {
        helperLines(root);
        thisThread.currentPly = thisThread.plyStack;
        return;
    }
    root->needsMoves = 1;
    int16_t alpha = -MateScore, beta = MateScore;
    for (; thisThread.rootDepth <= searchRoot.depthLimit && !searchStopped(); ++thisThread.rootDepth) {
        int16_t score;
        thisThread.selDepth = 0;
        if (!searchIteration(alpha, beta, score))
            break;
        thisThread.result = *root->best;
        if (isMateWithin(thisThread.result.score, thisThread.rootDepth) || thisThread.result.move == 0)
            break;
        alpha = int16_t(score - aspirationWindow());
        beta = int16_t(score + aspirationWindow());
    }
    thisThread.currentPly = thisThread.plyStack;
}

// What every search sets up first: its counters, the root's record and the
// first depth.
static void startRoot() {
    thisThread.plyStack[0].best = thisThread.plyStack[0].moves;
    thisThread.result = {0, 0};
    thisThread.nodes = 0;
    thisThread.nodeCheckpoint = std::min(searchRoot.nodeLimit, CheckpointNodes);
    failLowFlag = 0;
    thisThread.currentPly = thisThread.plyStack + 1;
    thisThread.currentPly->needsMoves = 1;
    thisThread.rootDepth = firstDepth();
    thisThread.rootMoveCount = legalMoveCount();
    thisThread.rootMoveNumber = 0;
    publishRootProgress(0);
    thisThread.stableDepths = 0;
    clearMoveStability();
    resetTablebaseCounts();
}

// What every completed iteration of the first thread ends with.
static void completeIteration() {
    failLowFlag = 0;
    thisThread.stopsHonoured = true;
    thisThread.selDepth = std::max(thisThread.selDepth, thisThread.rootDepth);
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
    publishMoveStability();
}

// What ends the first thread's iterations, one line or several: its helpers
// stopped, the table's fullness read once more.
static void endIterations(uint32_t helpers) {
    thisThread.stopsHonoured = true;
    stopHelpers();
    if (helpers)
        logEntry("-E: ", helpers, " helpers idle");
    tableFullness.store(measureTableFullness(), std::memory_order_relaxed);
}

// The main thread switched to Force while an iteration ran on extra time.
static bool endedAfterExtraTime() {
    if (engineState != Force)
        return false;
    logEntry("-E: Ended ply after extra time");
    return true;
}

// What every search of the first thread ends with, one line or several.
static void finishSearch() {
    thisThread.currentPly = thisThread.plyStack;
    logTablebaseCounts();
    // Nothing found at all: lost, unless the position is already drawn.
    if (thisThread.result.move == 0 && thisThread.result.score == 0) {
        logEntry("NOMOVE");
        thisThread.result.score = isDraw(2) ? 0 : int16_t(-IllegalScore);
    }
}

static void logRootPosition() {
    char fen[82];
    writeFen(fen);
    logEntry("-FEN:\t", fen);
}

// The table's entry for the root has the last word on the result of a
// search that is not settled (more depth could change it), unless the
// search was stopped while a fail low was still being resolved, or the
// entry's move was doubted: slot 0 may still hold it, deeper than the search
// that replaced it. Helpers write the root's entry too: a deeper one of
// theirs, exact or a fail high, is better founded than this thread's own
// result, but their fail low is not; nor is an entry no deeper than a move
// that the stopped iteration proved (`proven`), which may be its own fail
// high. Run on the first search thread before the last thinking line;
// returns the result's depth.
static uint32_t takeTheTablesLastWord(bool doubted, bool helped, bool proven, uint32_t resultDepth) {
    HashEntry slot;
    if (!readSlot(currentBucket()[0], pos.hashKey, slot))
        return resultDepth;
    logEntry("-E:NF= ", totalSearchNodes());
    if (slot.move != thisThread.result.move) {
        logEntry("-E: DIFFERENT MOVE");
        if (failLowFlag)
            logEntry("FAIL LOW !!!!!!!!!!!!! not enough time");
    }
    const bool helpersFailedLow = helped && slot.bound == UpperBound && slot.depth > resultDepth;
    const bool provenDeeper = proven && slot.depth <= resultDepth;
    const bool keep = (failLowFlag || doubted || helpersFailedLow || provenDeeper) && thisThread.result.move != 0;
    if (!keep && (slot.move == 0 || tableMovePlayable(Move(slot.move)))) {
        thisThread.result = {slotScore(slot), Move(slot.move)};
        return slot.depth;
    }
    return resultDepth;
}

static void searchLines();

// Whether the selective search's stopped iteration has proved a move better
// than the last depth's best: that move was searched first, with the full
// window, and another one, searched to the end, then beat both its score
// and the window's alpha.
static bool stoppedIterationProved(const PlyRecord* root, int16_t alpha) {
    const ScoredMove* best = root->best;
    return searchRoot.selective && thisThread.result.move != 0 && root->moves[0].move == thisThread.result.move &&
           best > root->moves && best < root->listEnd && best->score > alpha && best->score > root->moves[0].score;
}

// One line over every root move: the search the engine plays with.
static void searchOneLine() {
    PlyRecord* root = thisThread.plyStack + 1;
    startRoot();
    int16_t alpha = -MateScore, beta = MateScore;

    // A mate found last time is searched afresh.
    uint32_t resultDepth = 0;
    const bool doubted = !mateFlag && probeRoot(alpha, beta, resultDepth);
    // An exact result from the table starts the search deeper, with that
    // result's move to play already.
    thisThread.stopsHonoured = thisThread.rootDepth > firstDepth() && thisThread.result.move != 0;

    mateFlag = 0;
    logRootPosition();
    ScoredMove tableMove;
    if (tablebaseRootMove(tableMove)) {
        playTableMoves(&tableMove, 1);
        return;
    }
    const uint32_t helpers = startHelpers(thisThread.rootDepth);

    ScoredMove shown = {0, 0};  // the result of the last line reported
    bool reported = false;
    bool settled = false;  // more depth cannot change the result
    bool proven = false;   // the result is a stopped iteration's proven move
    for (; thisThread.rootDepth <= searchRoot.depthLimit && !searchStopped(); ++thisThread.rootDepth) {
        int16_t score;
        thisThread.selDepth = 0;
        if (!searchIteration(alpha, beta, score)) {
            if (stoppedIterationProved(root, alpha)) {
                thisThread.result = *root->best;
                resultDepth = thisThread.rootDepth;
                proven = true;
                logEntry("-E: stopped ply's move ", thisThread.result.score);
            }
            break;
        }
        thisThread.result = *root->best;
        resultDepth = thisThread.rootDepth;
        completeIteration();
        if (thisThread.rootDepth >= LoggedDepth || iterationReport)
            resultVariation(thisThread.variationText, thisThread.result.move, int(thisThread.rootDepth),
                            thisThread.result.score);
        if (thisThread.rootDepth >= LoggedDepth)
            logEntry("-E:N= ", totalSearchNodes(), "\t", thisThread.rootDepth, ":\t", score, "\t",
                     thisThread.variationText);
        if (iterationReport) {
            iterationReport(thisThread.rootDepth, thisThread.selDepth, score, totalSearchNodes(),
                            thisThread.variationText);
            shown = {score, thisThread.result.move};
            reported = true;
        }
        if (isMateWithin(thisThread.result.score, thisThread.rootDepth)) {
            mateFlag = 1;
            logEntry("--- MATE: ", thisThread.result.score);
            settled = true;
            break;
        }
        // No move: checkmated, stalemated or drawn already, at any depth.
        if (thisThread.result.move == 0) {
            settled = true;
            break;
        }
        alpha = int16_t(score - aspirationWindow());
        beta = int16_t(score + aspirationWindow());
        if (endedAfterExtraTime())
            break;
    }

    endIterations(helpers);

    if (!settled)
        resultDepth = takeTheTablesLastWord(doubted, helpers > 0, proven, resultDepth);

    // The last line shown names the move the search leaves, with its score.
    if (iterationReport && thisThread.result.move != 0 &&
        (!reported || shown.move != thisThread.result.move || shown.score != thisThread.result.score)) {
        resultVariation(thisThread.variationText, thisThread.result.move, int(resultDepth), thisThread.result.score);
        iterationReport(resultDepth, thisThread.selDepth, thisThread.result.score, totalSearchNodes(),
                        thisThread.variationText);
    }
    finishSearch();
}

void iterativeDeepening() {
    // Every search thread, this one too, searches a copy of the root.
    copyBoard(pos, searchRoot.board);
    becomeFirstThread();
    if (rootSlotUsed())
        searchOneLine();
    else
        searchLines();
}

// Several lines, or a chosen set of root moves. Each depth searches the root
// once for each line, among the moves that no earlier line of that depth
// took, each with its own aspiration window around its score of the depth
// before; the depth's lines then go out best first. The root's table slot is
// left alone: its result may be another line's, or an excluded move's. The
// result is the best line of the last depth whose lines all completed.
static void searchLines() {
    PlyRecord* root = thisThread.plyStack + 1;
    startRoot();
    ScoredMove* end;
    const int lineCount = prepareLines(root, end);
    thisThread.rankedLineCount = 0;

    thisThread.stopsHonoured = false;
    mateFlag = 0;
    logRootPosition();
    ScoredMove ranked[MaxMoves];
    const int tableMoves = tablebaseRootMoves(ranked);
    if (tableMoves > 0) {
        playTableMoves(ranked, std::min(lineCount, tableMoves));
        return;
    }

    const uint32_t helpers = startHelpers(thisThread.rootDepth);
    int16_t lineScores[MaxLines];  // the last completed depth's, best first
    int order[MaxLines];           // the depth's lines, best first
    const uint32_t startDepth = thisThread.rootDepth;
    bool settled = false;
    for (; thisThread.rootDepth <= searchRoot.depthLimit && !searchStopped(); ++thisThread.rootDepth) {
        thisThread.selDepth = 0;
        const int found = searchLinesAtDepth(end, lineCount, thisThread.rootDepth > startDepth ? lineScores : nullptr);
        if (found < 0)
            break;
        rankLines(found, order);
        thisThread.result = thisThread.lines[order[0]].result;
        completeIteration();
        bool allMates = true;
        thisThread.rankedLineCount = found;
        thisThread.rankedDepth = thisThread.rootDepth;
        for (int i = 0; i < found; ++i) {
            const SearchedLine& line = thisThread.lines[order[i]];
            thisThread.rankedLines[i] = line;
            lineScores[i] = line.result.score;
            allMates = allMates && isMateWithin(line.result.score, thisThread.rootDepth);
            if (thisThread.rootDepth >= LoggedDepth)
                logEntry("-E:N= ", totalSearchNodes(), "\t", thisThread.rootDepth, ":\t", line.result.score, "\t",
                         line.variation);
            if (iterationReport) {
                reportedLine = searchRoot.lines > 1 ? uint32_t(i + 1) : 0;
                iterationReport(thisThread.rootDepth, thisThread.selDepth, line.result.score, totalSearchNodes(),
                                line.variation);
            }
        }
        reportedLine = 0;
        if (isMateWithin(thisThread.result.score, thisThread.rootDepth) && !mateFlag) {
            mateFlag = 1;
            logEntry("--- MATE: ", thisThread.result.score);
        }
        // Every line a mate within the depth, or no move at all.
        if (allMates || thisThread.result.move == 0) {
            settled = true;
            break;
        }
        if (endedAfterExtraTime())
            break;
    }

    endIterations(helpers);
    if (!settled)
        logEntry("-E:NF= ", totalSearchNodes());
    finishSearch();
}
