// Fail-soft alpha-beta and the quiescence search below it, on the static ply
// stack. Illegal moves are not filtered: the generator one ply deeper returns
// null when the mover's king can be captured, and the node scores 8190.
#include <utility>

#include "eval/eval.h"
#include "search/search.h"
#include "engine/engine.h"

PlyRecord plyStack[PlyStackSize];
PlyRecord* currentPly = plyStack;
uint32_t rootDepth;
uint32_t searchNodes;
uint64_t quiesceMoves;
uint32_t depthLimit = MaxDepth;
std::atomic<uint8_t> failLowFlag;
uint8_t mateFlag;

constexpr int16_t HashMoveOrder = 30000;
constexpr int16_t Killer1Order = 21002;
constexpr int16_t Killer2Order = 21001;

void clearKillers() {
    for (PlyRecord& record : plyStack)
        record.killer1 = record.killer2 = 0;
}

// A table entry decides the node outright, or narrows its window and names
// the move to try first. True when it decided; the score is then in `cut`.
static bool probeCuts(int depth, int16_t& alpha, int16_t& beta, Move& hashMove, int16_t& cut) {
    const HashSlot* slot = probeHash();
    if (!slot)
        return false;
    hashMove = Move(slot->move);
    if (int(slot->depth) < depth)
        return false;
    int16_t score = slotScore(*slot);
    switch (slot->bound) {
    case Exact:
        cut = score;
        return true;
    case LowerBound:
        if (score >= beta) {
            cut = score;
            return true;
        }
        if (score > alpha)
            alpha = score;
        return false;
    case UpperBound:
        if (score <= alpha) {
            cut = score;
            return true;
        }
        if (score < beta)
            beta = score;
        return false;
    default:
        return false;
    }
}

// The hash move first, then the killers; every other move keeps the score
// the generator gave it.
static void orderMoves(PlyRecord* record, Move hashMove) {
    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        if (m->move == hashMove)
            m->score = HashMoveOrder;
        else if (m->move == record->killer1)
            m->score = Killer1Order;
        else if (m->move == record->killer2)
            m->score = Killer2Order;
    }
}

// Selection: the highest score of the rest moves to the front, ties going to
// the earlier entry.
static void selectNext(ScoredMove* next, const ScoredMove* end) {
    ScoredMove* pick = next;
    for (ScoredMove* m = next + 1; m < end; ++m)
        if (m->score > pick->score)
            pick = m;
    std::swap(*next, *pick);
}

static void updateKillers(PlyRecord* record, Move move) {
    if (move != record->killer1) {
        record->killer2 = record->killer1;
        record->killer1 = move;
    }
}

// Whether the side to move is in check, for telling checkmate from stalemate.
static bool sideToMoveInCheck(PlyRecord* record) {
    if (historyTop > history)
        return detectCheck(record->checkInfo, historyTop[-1].move) != 0;
    // No move led here (a position just set up): ask the opponent's generator.
    return isInCheck();
}

int16_t alphaBeta(int depth, int16_t alpha, int16_t beta) {
    PlyRecord* record = currentPly;
    int ply = int(rootDepth) - depth;

    // Step 1. Until a move decides, the value has none.
    record->best = &record->placeholder;

    // Step 2. The table, before any move is generated. The root is never
    // decided by the table alone: it must leave a move to play.
    Move hashMove = 0;
    int16_t cut;
    if (probeCuts(depth, alpha, beta, hashMove, cut) && ply > 0) {
        record->placeholder.score = cut;
        return cut;
    }

    // Step 3. The root keeps the list it generated at its first iteration.
    if (record->needsMoves) {
        record->listEnd = generateMoves[pos.sideToMove](record->moves);
        if (!record->listEnd) {
            record->placeholder.score = IllegalScore;
            return IllegalScore;
        }
        record->needsMoves = 0;
    }

    // Step 4. A move that repeats a position scores as a draw at once; deeper
    // in the tree, and at the root itself, it takes a real threefold.
    if (isDraw(ply == 1 ? 1 : 2)) {
        record->placeholder.score = 0;
        return 0;
    }

    // Steps 5 and 6.
    orderMoves(record, hashMove);
    int16_t bestScore = -IllegalScore;
    bool exact = false;
    saveUndoBlock();

    // Step 7.
    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        selectNext(m, record->listEnd);
        record->current = m;
        makeMove(m->move);
        ++searchNodes;
        currentPly = record + 1;
        currentPly->needsMoves = 1;
        int16_t score = depth == 1 ? int16_t(-quiesce(0, int16_t(-beta), int16_t(-alpha)))
                                   : int16_t(-alphaBeta(depth - 1, int16_t(-beta), int16_t(-alpha)));
        currentPly = record;
        unmakeMove(m->move);
        if (stopFlag)
            return bestScore;
        m->score = score;
        if (score > bestScore) {
            bestScore = score;
            record->best = m;
            if (score > alpha) {
                updateKillers(record, m->move);
                if (score >= beta) {
                    storeHash(SearchStore, depth, score, LowerBound, m->move);
                    return score;
                }
                alpha = score;
                exact = true;
            }
        }
    }

    // Step 8.
    if (bestScore > -IllegalScore) {
        storeHash(SearchStore, depth, bestScore, exact ? Exact : UpperBound, record->best->move);
        return bestScore;
    }

    // Step 9. No move survived: checkmate or stalemate.
    int16_t score = sideToMoveInCheck(record) ? int16_t(ply - MateScore) : int16_t(0);
    record->placeholder.score = score;
    storeHash(SearchStore, depth, score, Exact, 0);
    return score;
}

int16_t quiesce(int16_t qdepth, int16_t alpha, int16_t beta) {
    PlyRecord* record = currentPly;

    // Step 1.
    record->best = &record->placeholder;

    // Step 2. Stored depths are never negative, so every entry passes the depth test.
    Move hashMove = 0;
    int16_t cut;
    if (probeCuts(qdepth, alpha, beta, hashMove, cut)) {
        record->placeholder.score = cut;
        return cut;
    }

    // Step 3.
    bool inCheck = detectCheck(record->checkInfo, record[-1].current->move) != 0;

    int16_t bestScore;
    if (!inCheck) {
        // Step 4. Captures and promotions, or stand pat.
        record->listEnd = generateCaptures[pos.sideToMove](record->moves);
        if (!record->listEnd) {
            record->placeholder.score = IllegalScore;
            return IllegalScore;
        }
        int16_t standPat = evaluate();
        record->placeholder.score = standPat;
        bestScore = standPat;
        if (standPat > alpha) {
            if (standPat >= beta)
                return standPat;
            alpha = standPat;
        }
        if (record->listEnd == record->moves)
            return standPat;
    } else {
        // Step 5. Every evasion, no stand pat.
        record->listEnd = generateEvasions[pos.sideToMove](record->moves, record->checkInfo);
        if (!record->listEnd) {
            record->placeholder.score = IllegalScore;
            return IllegalScore;
        }
        bestScore = -IllegalScore;
    }

    // Steps 6 and 7.
    saveUndoBlock();
    orderMoves(record, hashMove);

    // Step 8.
    bool exact = false;
    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        selectNext(m, record->listEnd);
        record->current = m;
        makeMove(m->move);
        ++quiesceMoves;
        currentPly = record + 1;
        int16_t score;
        if (qdepth == -8)
            score = int16_t(-evaluate());
        else if (insufficientMaterial())
            score = 0;
        else
            score = int16_t(-quiesce(int16_t(qdepth - 1), int16_t(-beta), int16_t(-alpha)));
        currentPly = record;
        unmakeMove(m->move);
        m->score = score;
        if (score > bestScore) {
            bestScore = score;
            record->best = m;
            if (score > alpha) {
                updateKillers(record, m->move);
                if (score >= beta) {
                    storeHash(QuiesceStore, 0, score, LowerBound, m->move);
                    return score;
                }
                alpha = score;
                exact = true;
            }
        }
    }

    // Step 9. A stand pat that raised alpha leaves the result a bound.
    if (bestScore > -IllegalScore) {
        storeHash(inCheck ? QuiesceCheckStore : QuiesceStore, inCheck ? 1 : 0, bestScore,
                  exact ? Exact : UpperBound, record->best->move);
        return bestScore;
    }
    int16_t mated = int16_t(int(rootDepth) - qdepth - MateScore);
    record->placeholder.score = mated;
    storeHash(QuiesceMateStore, 0, mated, Exact, 0);
    return mated;
}
