// Fail-soft alpha-beta and the quiescence search below it, on the static ply
// stack. Illegal moves are not filtered: the generator one ply deeper returns
// null when the mover's king can be captured, and the node scores IllegalScore.
// The selective search adds null windows, null-move pruning, late-move and
// internal iterative reductions, late-move pruning, quiet killers, counter
// moves and histories of quiet moves and captures, bounded check and
// singular extensions, mate-distance pruning, futility pruning near the
// leaves and static exchange in the capture order, in pruning and in
// quiescence; off, every move is searched to full depth with the node's own
// window.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "eval/eval.h"
#include "search/search.h"

thread_local constinit SearchThread thisThread{};
std::atomic<uint8_t> failLowFlag;
uint8_t mateFlag;

void clearKillersAndHistory() {
    for (PlyRecord& record : thisThread.plyStack)
        record.killer1 = record.killer2 = 0;
    for (auto& side : thisThread.quietHistory)
        for (auto& from : side)
            std::fill(std::begin(from), std::end(from), int16_t(0));
    std::fill(&thisThread.counterMoves[0][0], &thisThread.counterMoves[0][0] + 2 * MoveKeys, Move(0));
    std::fill(&thisThread.continuationHistory[0][0][0][0],
              &thisThread.continuationHistory[0][0][0][0] + 4 * MoveKeys * MoveKeys, int16_t(0));
    std::fill(&thisThread.captureHistory[0][0][0], &thisThread.captureHistory[0][0][0] + 2 * MoveKeys * 6, int16_t(0));
}

void clearTableForNewGame() {
    clearHashTable();
    mateFlag = 0;
    searchAge = 1;
}

namespace {

// The histories' bound, and the bonus of a cut at a depth: its square,
// scaled, up to a most.
constexpr int HistoryLimit = 16384;
constexpr int HistoryBonusScale = 32;
constexpr int HistoryBonusMost = 1536;
// The selective search's quiet moves, all below the captures that lose
// nothing: the killers, then the counter move, then the rest, which rank by
// their histories around this.
constexpr int16_t QuietKiller1Order = -20300;
constexpr int16_t QuietKiller2Order = -20310;
constexpr int16_t CounterMoveOrder = -20500;
constexpr int QuietHistoryOrder = -24500;

// Null moves are tried from this depth; the reduction grows by a ply every
// NullMoveDepthStep plies of depth and by a ply for every NullMoveEvalStep
// that the static score lies above beta, up to NullMoveEvalMost; from
// NullMoveVerifyDepth a cut is confirmed by a shallower search of the node
// without them.
constexpr int NullMoveMinDepth = 2;
constexpr int NullMoveBaseReduction = 2;
constexpr int NullMoveDepthStep = 4;
constexpr int NullMoveEvalStep = 200;
constexpr int NullMoveEvalMost = 3;
constexpr int NullMoveVerifyDepth = 8;
// Bounds past this are mates, which no pass can prove.
constexpr int LowestMateBound = MateScore - PlyStackSize;

// Late quiet moves are searched shallower, from this depth and this move
// number (counting from 0) on, by a reduction that grows with the logarithms
// of both; a ply less on the main line.
constexpr int LateMoveMinDepth = 3;
constexpr int LateMoveFirst = 3;
constexpr double LateMoveBase = 0.75;
constexpr double LateMoveDivisor = 2.25;
// A quiet move's reduction is a ply less for this much history, or more,
// up to two plies either way.
constexpr int LateMoveHistoryDivisor = 16384;
constexpr int LateMoveHistoryMost = 2;
// At null-window nodes out of check, quiet moves past a count that grows
// with the depth are not searched at all (late-move pruning), fewer when
// the static score did not improve; and up to a depth, quiet moves and
// captures that lose more than a margin a ply in the exchange on their
// square.
constexpr int LateMovePruneMaxDepth = 4;
constexpr int LateMovePruneCount[2][LateMovePruneMaxDepth + 1] = {{0, 3, 5, 8, 12}, {0, 5, 8, 13, 20}};
constexpr int ExchangePruneMaxDepth = 3;
constexpr int QuietExchangePruneMaxDepth = 2;
constexpr int QuietExchangeMargin = 70;
constexpr int CaptureExchangeMargin = 120;
// From this depth a node without a table move, on the main line or
// expected to cut, is searched a ply shallower (internal iterative reduction).
constexpr int IterativeReductionDepth = 4;
// From this depth, a table move whose entry, at most SingularDepthMargin
// plies shallower, says it reaches a score is searched a ply deeper when
// every other move fails below that score less a margin a ply, in a search
// of the node without it at half the depth (singular extension). When even
// that bound reaches beta, other moves cut too and the node is cut.
constexpr int SingularMinDepth = 7;
constexpr int SingularDepthMargin = 3;
constexpr int SingularMarginPerPly = 2;
const auto LateMoveReductions = [] {
    std::array<std::array<uint8_t, 64>, 64> table{};
    for (int depth = 1; depth < 64; ++depth)
        for (int number = 1; number < 64; ++number)
            table[depth][number] =
                uint8_t(LateMoveBase + std::log(double(depth)) * std::log(double(number)) / LateMoveDivisor);
    return table;
}();

// Near the leaves the static score speaks for the quiet moves. At depth 1
// and 2, quiet moves that give no check are skipped when the static score
// with the depth's margin stays at or below alpha (futility); up to depth 3,
// a static score above beta by a margin a ply cuts the node at once
// (reverse futility). The margins, two pawns a ply and a pawn and a half a
// ply, leave room for what a quiet move wins in that many plies: position,
// not a piece.
constexpr int FutilityMaxDepth = 2;
constexpr int FutilityMargin[FutilityMaxDepth + 1] = {0, 200, 400};
constexpr int ReverseFutilityMaxDepth = 3;
constexpr int ReverseFutilityMargin = 150;
// In quiescence a capture whose victim, with this margin, cannot lift the
// static score to alpha is skipped (delta pruning), as is one that loses
// material in the exchange on its square.
constexpr int DeltaMargin = 200;
// Captures that lose material come after the quiet moves, the worst last.
constexpr int LosingCaptureOrder = -29000;

// Whether the move that led here was a castling whose squares the side to
// move's generator has yet to test for attacks.
inline bool castlingUnsettled() { return pos.castling & (WhitePending | BlackPending); }

// A value decided without a move: the record's placeholder carries it.
inline int16_t decided(PlyRecord* record, int16_t score) {
    record->placeholder.score = score;
    return score;
}

// A table entry decides the node outright, or narrows its window and names
// the move to try first. True when it decided; the score is then in `cut`.
// The node is `ply` plies from the root. Where `bounds` is false (the
// selective search's principal variation) the entry only names its move:
// a line whose score is to be shown is searched, not read. `seen`, when
// given, receives the entry as found, untouched when there is none.
bool probeCuts(int depth, int ply, int16_t& alpha, int16_t& beta, Move& hashMove, int16_t& cut,
               int16_t* storedEval = nullptr, bool bounds = true, HashEntry* seen = nullptr) {
    HashEntry entry;
    if (!probeHash(entry))
        return false;
    if (seen)
        *seen = entry;
    hashMove = Move(entry.move);
    if (storedEval && entry.age != 0)
        *storedEval = slotStaticEval(entry);
    if (!bounds)
        return false;
    // Age 0 is the book's: its entries name a move to try first, and their
    // depth, bound and score are no search's result.
    if (entry.age == 0 || int(entry.depth) < depth)
        return false;
    int16_t score = scoreFromTable(slotScore(entry), ply);
    switch (entry.bound) {
    case Exact: cut = score; return true;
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
    default: return false;
    }
}

// The key of a move from the current position: its piece's type and its
// destination.
inline int moveKeyOf(Move move) {
    const int from = moveFrom(move);
    const int type = from == pos.kingSquare[pos.sideToMove] ? int(King) : pieceType(pos.board[from]);
    return 1 + type * 64 + moveTo(move);
}

// The move keys one and two plies before the node; the root has none two
// plies before it.
inline int keyBefore(const PlyRecord* record) { return record[-1].moveKey; }
inline int keyTwoBefore(const PlyRecord* record) { return record - thisThread.plyStack >= 2 ? record[-2].moveKey : 0; }

// What the selective search's histories say of a quiet move at the node:
// its own history and the continuation histories after the moves one and
// two plies before, each within +-HistoryLimit.
inline int quietHistoryOf(const PlyRecord* record, Move move) {
    const int side = pos.sideToMove;
    const int key = moveKeyOf(move);
    return thisThread.quietHistory[side][moveFrom(move)][moveTo(move)] +
           thisThread.continuationHistory[0][side][keyBefore(record)][key] +
           thisThread.continuationHistory[1][side][keyTwoBefore(record)][key];
}

inline int16_t& captureHistoryOf(Move move) {
    const int victim = moveKind(move) == EnPassant ? int(Pawn) : pieceType(pos.board[moveTo(move)]);
    return thisThread.captureHistory[pos.sideToMove][moveKeyOf(move)][victim];
}

// The hash move first, then the killers; every other move keeps the score
// the generator gave it, but for the selective search's. Its killers, quiet
// moves, come after the captures, then the counter move of the opponent's
// last move, then the quiet moves by their histories; where `exchanges` is
// set, its captures rank by their victims and their history, and those that
// lose material fall below the quiet moves.
template <bool Selective> void orderMoves(PlyRecord* record, Move hashMove, bool exchanges) {
    const Move counter = Selective ? thisThread.counterMoves[pos.sideToMove][record[-1].moveKey] : Move(0);
    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        if (m->move == hashMove)
            m->score = HashMoveOrder;
        else if (m->move == record->killer1)
            m->score = Selective ? QuietKiller1Order : Killer1Order;
        else if (m->move == record->killer2)
            m->score = Selective ? QuietKiller2Order : Killer2Order;
        // Only the plain generator's quiet moves: evasions keep their own order.
        else if (Selective && moveKind(m->move) == Quiet && m->score < QuietOrder + 1000)
            m->score =
                m->move == counter
                    ? CounterMoveOrder
                    : int16_t(QuietHistoryOrder + (m->score - QuietOrder) / 4 + quietHistoryOf(record, m->move) / 16);
        else if (exchanges && moveKind(m->move) == Capture) {
            // Only a capture by a piece worth more than its victim can lose.
            const int victim = PieceValue[pos.board[moveTo(m->move)]];
            const int gain = m->score < CaptureOrder ? staticExchange(m->move) : 0;
            m->score = gain < 0 ? int16_t(LosingCaptureOrder + std::max(gain, -2000))
                                : int16_t(CaptureOrder + 2 * victim + captureHistoryOf(m->move) / 32);
        }
    }
}

// A history entry moves by the bonus toward +-HistoryLimit, the less the
// nearer it is: old results fade as new ones come.
inline void updateHistory(int16_t& entry, int bonus) {
    entry = int16_t(entry + bonus - entry * std::abs(bonus) / HistoryLimit);
}

// A move cut at this depth after the quiet moves and the captures listed
// had been searched in vain: it rises in its histories, they fall.
void noteCut(const PlyRecord* record, Move move, int depth, const Move* quiets, int quietCount, const Move* captures,
             int captureCount) {
    const int bonus = std::min(HistoryBonusScale * depth * depth, HistoryBonusMost);
    const int side = pos.sideToMove;
    if (moveKind(move) == Quiet) {
        const auto update = [&](Move quiet, int value) {
            const int key = moveKeyOf(quiet);
            updateHistory(thisThread.quietHistory[side][moveFrom(quiet)][moveTo(quiet)], value);
            updateHistory(thisThread.continuationHistory[0][side][keyBefore(record)][key], value);
            updateHistory(thisThread.continuationHistory[1][side][keyTwoBefore(record)][key], value);
        };
        update(move, bonus);
        for (int i = 0; i < quietCount; ++i)
            update(quiets[i], -bonus);
        if (record[-1].moveKey)
            thisThread.counterMoves[side][record[-1].moveKey] = move;
    } else if (moveKind(move) == Capture) {
        updateHistory(captureHistoryOf(move), bonus);
    }
    for (int i = 0; i < captureCount; ++i)
        updateHistory(captureHistoryOf(captures[i]), -bonus);
}

// Selection: the highest score of the rest moves to the front, ties going to
// the earlier entry.
inline void selectNext(ScoredMove* next, ScoredMove* end) {
    ScoredMove* pick = next;
    int16_t best = next->score;
    for (ScoredMove* m = next + 1; m < end; ++m) {
        // Conditional moves, not a branch: a new best comes at random and mispredicts.
        const bool better = m->score > best;
        best = better ? m->score : best;
        pick = better ? m : pick;
    }
    std::swap(*next, *pick);
}

// Makes m, already selected, the record's current move, and selects the one
// after it early: searching m leaves the scores of the rest alone, so the
// order is the same, and the next child's table bucket loads meanwhile.
inline void advanceTo(PlyRecord* record, ScoredMove* m) {
    record->current = m;
    if (m + 1 < record->listEnd) {
        selectNext(m + 1, record->listEnd);
        prefetchChild(m[1].move);
    }
}

// The best score and window of a node while its moves are searched.
struct Window {
    int16_t alpha, beta;
    int16_t bestScore;
    bool exact;  // some move raised alpha
};

// Takes a searched move's score into the node. A move that raises alpha
// becomes the first killer, whether or not it cuts. True on a cut-off.
template <bool Selective> inline bool takeScore(PlyRecord* record, ScoredMove* m, int16_t score, Window& w) {
    m->score = score;
    if (score <= w.bestScore)
        return false;
    w.bestScore = score;
    record->best = m;
    if (score <= w.alpha)
        return false;
    // The selective search's killers are quiet moves only.
    if (m->move != record->killer1 && (!Selective || moveKind(m->move) == Quiet)) {
        record->killer2 = record->killer1;
        record->killer1 = m->move;
    }
    if (score >= w.beta)
        return true;
    w.alpha = score;
    w.exact = true;
    return false;
}

// Whether the side to move is in check, for telling checkmate from stalemate.
bool sideToMoveInCheck(PlyRecord* record) {
    // After a pass the move 0 tells nothing.
    if (pos.historyTop > pos.history && pos.historyTop[-1].move != 0)
        return detectCheck(record->checkInfo, pos.historyTop[-1].move) != NoCheck;
    // No move led here (a position just set up): ask the attack test.
    return isInCheck();
}

// A record's distance from the root, whose record is plyStack[1]: a
// reduced, extended or verifying search leaves it as it is.
inline int plyOf(const PlyRecord* record) { return int(record - thisThread.plyStack) - 1; }

template <bool Selective> int16_t searchNode(int depth, int16_t alpha, int16_t beta);
template <bool Selective> int16_t quiesceNode(int16_t qdepth, int16_t alpha, int16_t beta);

// The child of the move just made (or of a pass) at this depth, quiescence
// at depth 0, with the node's window, expected to fail high or not; its
// score as the node sees it. The child's record generates its moves afresh
// on every entry.
template <bool Selective>
inline int16_t enterChild(PlyRecord* record, int depth, int16_t alpha, int16_t beta, bool cutNode = false) {
    PlyRecord* child = record + 1;
    child->cutNode = cutNode;
    thisThread.currentPly = child;
    int16_t score;
    if (depth == 0) {
        score = int16_t(-quiesceNode<Selective>(0, int16_t(-beta), int16_t(-alpha)));
    } else {
        child->needsMoves = 1;
        score = int16_t(-searchNode<Selective>(depth, int16_t(-beta), int16_t(-alpha)));
    }
    thisThread.currentPly = record;
    return score;
}

// Whether the table's entry for the node, of a search, says it fails below beta.
inline bool tableFailsLow(const HashEntry& entry, int ply, int16_t beta) {
    return entry.age != 0 && entry.bound != LowerBound && scoreFromTable(slotScore(entry), ply) < beta;
}

// Whether the side to move, given a second move in a row, still scores at
// least beta at a reduced depth: then the node is cut without its moves.
// Only at null-window nodes, out of check, not after a pass, not while a
// castling waits for the reply that settles it, with a piece besides the
// pawns (without one, zugzwang is common), when the static score already
// reaches beta and the table (`entry`, age 0 for none) does not say the
// node fails low. The node's moves are generated.
bool nullMoveCuts(PlyRecord* record, int depth, int ply, int16_t alpha, int16_t beta, bool inCheck,
                  const HashEntry& entry, int16_t& cut) {
    if (inCheck || depth < NullMoveMinDepth || beta - alpha != 1 || ply < thisThread.nullMovePlyFloor ||
        beta >= LowestMateBound || beta <= -LowestMateBound)
        return false;
    if (pos.historyTop == pos.history || pos.historyTop[-1].move == 0 || castlingUnsettled() ||
        !hasPiecesBesidesPawns() || record->staticEval < beta || tableFailsLow(entry, ply, beta))
        return false;
    const int reduction = NullMoveBaseReduction + depth / NullMoveDepthStep +
                          std::min((record->staticEval - beta) / NullMoveEvalStep, NullMoveEvalMost);
    // Reduced to nothing, the pass goes straight to quiescence.
    const int childDepth = std::max(0, depth - 1 - reduction);
    UndoBlock undo;
    record->current = &record->placeholder;
    record->moveKey = 0;
    makeNullMove(undo);
    countNode();
    int16_t score = enterChild<true>(record, childDepth, alpha, beta);
    unmakeNullMove(undo);
    if (searchStopped() || score < beta)
        return false;
    if (score >= LowestMateBound)
        score = beta;
    if (depth >= NullMoveVerifyDepth) {
        // The node itself, on its own record and moves, shallower, with no
        // null move for its first plies.
        const int verifyDepth = std::max(1, childDepth);
        const int savedFloor = thisThread.nullMovePlyFloor;
        thisThread.nullMovePlyFloor = ply + 1 + 3 * verifyDepth / 4;
        const int16_t verified = searchNode<true>(verifyDepth, alpha, beta);
        thisThread.nullMovePlyFloor = savedFloor;
        if (searchStopped() || verified < beta)
            return false;
    }
    cut = score;
    return true;
}

// The plies that the move just made, m, is searched short of full depth:
// only late quiet moves and captures that lose material, never killers,
// the counter move, moves out of check or checks. A quiet move's reduction
// is a ply less at a node of the principal variation, a ply more where the
// static score did not improve and where the node is expected to cut, and
// less or more by its history; a capture's is half the table's, a ply less
// on the main line.
int lateMoveReduction(const PlyRecord* record, const ScoredMove* m, int depth, bool pvNode, bool inCheck,
                      bool givesCheck, bool improving, int history, Move counter) {
    const int number = int(m - record->moves);
    if (inCheck || givesCheck || depth < LateMoveMinDepth || number < LateMoveFirst)
        return 0;
    const int base = LateMoveReductions[std::min(depth, 63)][std::min(number, 63)];
    int reduction;
    if (moveKind(m->move) == Quiet) {
        if (m->move == record->killer1 || m->move == record->killer2 || m->move == counter)
            return 0;
        reduction = base - int(pvNode) + int(!improving) + int(record->cutNode) -
                    std::clamp(history / LateMoveHistoryDivisor, -LateMoveHistoryMost, LateMoveHistoryMost);
    } else if (moveKind(m->move) == Capture && m->score < LosingCaptureOrder) {
        reduction = base / 2 - int(pvNode);
    } else {
        return 0;
    }
    return std::clamp(reduction, 0, depth - 2);
}

// Whether the static score of the node rose since the same side's last
// move: two plies up, or four when that node was in check; a side with
// nothing to compare with counts as improving.
inline bool isImproving(const PlyRecord* record, int ply) {
    if (record->staticEval == NoStaticEval)
        return false;
    int16_t before = ply >= 2 ? record[-2].staticEval : NoStaticEval;
    if (before == NoStaticEval && ply >= 4)
        before = record[-4].staticEval;
    return before == NoStaticEval || record->staticEval > before;
}

// Whether the check just given by the move, made from the record's
// position, loses no material on its square: only such a check is extended.
inline bool soundCheck(PlyRecord* record, Move move) {
    unmakeMove(move, record->undo);
    const bool sound = staticExchange(move) >= 0;
    makeMove(move, record->undo);
    return sound;
}

enum class Singular : uint8_t { No, Extend, Cut, Stopped };

// The singular test of the table move at a node, before its moves are
// ordered: the node searched without it, at half the depth, with
// a null window below the entry's score less the margin. Only for a lower
// bound or exact entry of a search, deep enough, not a mate's, and while
// the line stays within twice the iteration's depth. A cut, off the main
// line, gives the bound that the other moves reached in `cut`. The node's
// list is generated again, as the search without the move left it in its
// own order.
Singular singularTest(PlyRecord* record, int depth, int ply, int16_t beta, Move hashMove, const HashEntry& entry,
                      bool pvNode, int16_t& cut) {
    if (entry.age == 0 || entry.bound == UpperBound || int(entry.depth) < depth - SingularDepthMargin ||
        Move(entry.move) != hashMove || ply + depth >= std::min(MaxDepth, 2 * int(thisThread.rootDepth)))
        return Singular::No;
    const int16_t tableScore = scoreFromTable(slotScore(entry), ply);
    if (tableScore >= LowestMateBound || tableScore <= -LowestMateBound)
        return Singular::No;
    const int16_t singularBeta = int16_t(tableScore - SingularMarginPerPly * depth);
    record->excluded = hashMove;
    record->needsMoves = 1;
    const int16_t score = searchNode<true>(depth / 2, int16_t(singularBeta - 1), singularBeta);
    record->excluded = 0;
    record->listEnd = generateMoves[pos.sideToMove](record->moves);
    record->needsMoves = 0;
    if (searchStopped())
        return Singular::Stopped;
    if (score < singularBeta)
        return Singular::Extend;
    if (!pvNode && singularBeta >= beta) {
        cut = singularBeta;
        return Singular::Cut;
    }
    return Singular::No;
}

// The selective search's instance shapes the tree below the root; the other
// searches every move to full depth with the node's own window.
template <bool Selective> int16_t searchNode(int depth, int16_t alpha, int16_t beta) {
    // Step 1. The node's record, and its distance from the root.
    PlyRecord* record = thisThread.currentPly;
    const int ply = plyOf(record);
    record->best = &record->placeholder;
    // A singular test's search of the node without a move keeps the node's
    // static score.
    const Move excluded = Selective ? record->excluded : Move(0);
    int16_t storedEval = excluded ? record->staticEval : NoStaticEval;
    record->staticEval = NoStaticEval;
    // The root is searched as every node is, but for its table slot, its
    // list and the selective parts.
    const bool belowRoot = ply > 0;
    const bool selective = Selective && belowRoot;
    const bool pvNode = beta - alpha > 1;

    // Step 1a. In the selective search a position that repeats one of the
    // line's is a draw whatever the table holds for it: its entry came from
    // another path.
    if (selective && repeatsInSearch(ply))
        return decided(record, 0);

    // Step 2. The table, before any move is generated. The root is never
    // decided by the table alone: it must leave a move to play. The search
    // without a move is no search of the node: its entry stays as it was.
    const bool slotUsed = (belowRoot || rootSlotUsed()) && !excluded;
    Move hashMove = 0;
    int16_t cut;
    HashEntry tableEntry{};  // age 0: no entry of a search
    // No bounds are read after a castling that the generator has yet to find
    // legal: the same position reached by a legal path proves nothing of this
    // one. Nor, in the selective search, on its main line.
    const bool bounds = !castlingUnsettled() && !(selective && pvNode);
    if (slotUsed && probeCuts(depth, ply, alpha, beta, hashMove, cut, &storedEval, bounds, &tableEntry) && belowRoot)
        return decided(record, cut);
    // Step 2a. The selective search takes a node without a table move, where
    // a good order matters most, a ply shallower.
    if (selective && !hashMove && !excluded && depth >= IterativeReductionDepth && (pvNode || record->cutNode))
        --depth;
    // The hash move comes first: its child's bucket loads while the moves are generated.
    if (hashMove)
        prefetchChild(hashMove);

    // Step 3. The moves; the root keeps the list it generated at its first
    // iteration. A position where the king can be taken is no node.
    if (record->needsMoves) {
        record->listEnd = generateMoves[pos.sideToMove](record->moves);
        if (!record->listEnd)
            return decided(record, IllegalScore);
        record->needsMoves = 0;
    }

    // Step 3a. No score here can beat a mate given at the next ply or fall
    // below being mated at this one; only now, with the position known to
    // be legal.
    if (selective) {
        alpha = std::max(alpha, int16_t(ply - MateScore));
        beta = std::min(beta, int16_t(MateScore - ply - 1));
        if (alpha >= beta)
            return decided(record, alpha);
    }

    // Step 4. A move that repeats a position scores as a draw at once;
    // deeper in the tree, and at the root itself, it takes a real threefold.
    // The selective search has looked for repetitions before the table.
    if (selective ? drawnByRule() : isDraw(ply == 1 ? 1 : 2))
        return decided(record, 0);

    // Step 5. A position in the endgame tables is decided by them.
    int16_t tableScore;
    if (belowRoot && tablebaseScore(ply, tableScore))
        return decided(record, tableScore);

    // The selective parts work below the root; the in-check flag is theirs.
    const bool inCheck = selective && isInCheck();
    int16_t futileScore = -IllegalScore;  // the bound a skipped quiet move leaves; none while -IllegalScore
    bool improving = false;
    bool singular = false;  // the table move is extended
    if constexpr (Selective) {
        // Step 5a. The static score, from the table when it holds one, and
        // whether it rose since this side's last move.
        if (selective && !inCheck)
            record->staticEval = storedEval != NoStaticEval ? storedEval : evaluate();
        improving = selective && isImproving(record, ply);

        // Step 6. Near the leaves, a null-window node out of check may be
        // decided, or its quiet moves found futile, by the static score.
        // No bound at a mate's window: a mate is no static score's to prove.
        if (selective && !inCheck && !pvNode && depth <= ReverseFutilityMaxDepth && beta < LowestMateBound &&
            beta > -LowestMateBound) {
            const int16_t staticScore = record->staticEval;
            const int margin = ReverseFutilityMargin * (depth - int(improving));
            if (staticScore - margin >= beta)
                return decided(record, int16_t(staticScore - margin));
            if (depth <= FutilityMaxDepth && staticScore + FutilityMargin[depth] <= alpha)
                futileScore = int16_t(staticScore + FutilityMargin[depth]);
        }

        // Step 7. A pass that still reaches beta cuts the node.
        if (selective && !excluded && nullMoveCuts(record, depth, ply, alpha, beta, inCheck, tableEntry, cut))
            return decided(record, cut);

        // Step 7a. A table move that all the others fall well short of is
        // searched a ply deeper.
        if (selective && !excluded && hashMove && depth >= SingularMinDepth) {
            switch (singularTest(record, depth, ply, beta, hashMove, tableEntry, pvNode, cut)) {
            case Singular::Extend: singular = true; break;
            case Singular::Cut: return decided(record, cut);
            case Singular::Stopped: return decided(record, alpha);
            case Singular::No: break;
            }
        }
    }

    // Step 8. The order: the hash move, the killers, then the generator's
    // order with the selective search's history and exchanges. The root's
    // list keeps its order into the next search, so there each move is
    // selected only when its turn comes.
    orderMoves<Selective>(record, hashMove, selective);
    if (belowRoot && record->listEnd != record->moves) {
        selectNext(record->moves, record->listEnd);
        // The first child's bucket, unless the probe's hash move had it loaded already.
        if (record->moves->move != hashMove)
            prefetchChild(record->moves->move);
    }
    saveUndoBlock(record->undo);
    Window w = {alpha, beta, int16_t(-IllegalScore), false};
    const bool reducing = selective && depth >= LateMoveMinDepth;
    const int extensionLimit = std::min(MaxDepth, 2 * int(thisThread.rootDepth));
    const bool pruning = selective && !pvNode && !inCheck;
    const Move counter = Selective ? thisThread.counterMoves[pos.sideToMove][record[-1].moveKey] : Move(0);
    // The quiet moves and captures searched without a cut, which fall in
    // their histories when a later move cuts.
    Move quietsTried[64], capturesTried[32];
    int quietCount = 0, captureCount = 0;

    // Step 9. Each move in turn, until one cuts.
    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        if (belowRoot) {
            advanceTo(record, m);
            if (Selective && m->move == excluded)
                continue;
        } else {
            selectNext(m, record->listEnd);
            record->current = m;
            startRootMove(m->move);
        }
        const bool quiet = moveKind(m->move) == Quiet;
        int history = 0;   // a quiet move's histories
        int exchange = 0;  // what the move loses in the exchange on its square, where pruning asks
        if constexpr (Selective) {
            record->moveKey = uint16_t(moveKeyOf(m->move));
            if (selective && quiet)
                history = quietHistoryOf(record, m->move);
            if (pruning && depth <= ExchangePruneMaxDepth && m->move != hashMove) {
                // A quiet move to a square the opponent does not attack loses nothing.
                if (quiet && m - record->moves >= LateMoveFirst && depth <= QuietExchangePruneMaxDepth &&
                    isAttacked(moveTo(m->move), pos.sideToMove ^ 1))
                    exchange = staticExchange(m->move);
                else if (moveKind(m->move) == Capture && m->score < LosingCaptureOrder)
                    exchange = m->score - LosingCaptureOrder;
            }
        }
        makeMove(m->move, record->undo);
        int16_t score;
        if constexpr (Selective) {
            // Step 9a. A move that gives check is searched a ply deeper when
            // it loses no material in the exchange on its square and the
            // line stays within twice the iteration's depth; a futile quiet
            // move that gives none is skipped once a legal move has been
            // searched.
            bool givesCheck = false;
            if (selective) {
                givesCheck = !isCastling(m->move) && isInCheck();
                if (futileScore > -IllegalScore && !givesCheck && quiet && w.bestScore > -IllegalScore) {
                    unmakeMove(m->move, record->undo);
                    w.bestScore = std::max(w.bestScore, futileScore);
                    continue;
                }
                // Step 9a'. Late quiet moves, and moves that lose material
                // near the leaves, once a move that escapes being mated has
                // been searched.
                if (pruning && !givesCheck && w.bestScore > -LowestMateBound && m->move != hashMove) {
                    const int number = int(m - record->moves);
                    const bool late =
                        quiet && depth <= LateMovePruneMaxDepth && number >= LateMovePruneCount[improving][depth];
                    const bool losing = depth <= ExchangePruneMaxDepth &&
                                        exchange < -(quiet ? QuietExchangeMargin : CaptureExchangeMargin) * depth;
                    if (late || losing) {
                        unmakeMove(m->move, record->undo);
                        continue;
                    }
                }
            }
            countNode();
            const bool extended = (singular && m->move == hashMove) ||
                                  (givesCheck && ply + depth < extensionLimit && soundCheck(record, m->move));
            const int childDepth = extended ? depth : depth - 1;
            if (m == record->moves) {
                score = enterChild<true>(record, childDepth, w.alpha, w.beta, !pvNode && !record->cutNode);
            } else {
                // Step 9b. A null window first, shallower for a late quiet
                // move: a reduced move that beats alpha is searched again at
                // full depth, and one that then lands inside the window with
                // the full window.
                const int reduction = reducing ? lateMoveReduction(record, m, depth, pvNode, inCheck, givesCheck,
                                                                   improving, history, counter)
                                               : 0;
                bool beatsAlpha = true;
                if (reduction > 0) {
                    score = enterChild<true>(record, depth - 1 - reduction, w.alpha, int16_t(w.alpha + 1), true);
                    beatsAlpha = score > w.alpha && !searchStopped();
                }
                if (beatsAlpha) {
                    score = enterChild<true>(record, childDepth, w.alpha, int16_t(w.alpha + 1), !record->cutNode);
                    if (score > w.alpha && score < w.beta && !searchStopped())
                        score = enterChild<true>(record, childDepth, w.alpha, w.beta);
                }
            }
        } else {
            countNode();
            score = enterChild<false>(record, depth - 1, w.alpha, w.beta);
        }
        unmakeMove(m->move, record->undo);
        // A stopped subtree's score means nothing: drop it, store nothing.
        if (searchStopped())
            return w.bestScore;
        if (takeScore<Selective>(record, m, score, w)) {
            if (Selective)
                noteCut(record, m->move, depth, quietsTried, quietCount, capturesTried, captureCount);
            if (slotUsed)
                storeHash(SearchStore, depth, scoreToTable(score, ply), LowerBound, m->move, record->staticEval);
            return score;
        }
        if (Selective && score != -IllegalScore) {
            if (quiet && quietCount < 64)
                quietsTried[quietCount++] = m->move;
            else if (moveKind(m->move) == Capture && captureCount < 32)
                capturesTried[captureCount++] = m->move;
        }
    }

    // Step 10. The node's result into the table: exact when a move raised
    // alpha, else an upper bound.
    if (w.bestScore > -IllegalScore) {
        if (slotUsed)
            storeHash(SearchStore, depth, scoreToTable(w.bestScore, ply), w.exact ? Exact : UpperBound,
                      record->best->move, record->staticEval);
        return w.bestScore;
    }

    // Step 11. No move survived: checkmate or stalemate; without the
    // excluded move, only a fail low.
    if (excluded)
        return decided(record, alpha);
    int16_t score = sideToMoveInCheck(record) ? int16_t(ply - MateScore) : int16_t(0);
    if (slotUsed)
        storeHash(SearchStore, depth, scoreToTable(score, ply), Exact, 0);
    return decided(record, score);
}

template <bool Selective> int16_t quiesceNode(int16_t qdepth, int16_t alpha, int16_t beta) {
    PlyRecord* record = thisThread.currentPly;
    const int ply = plyOf(record);
    record->best = &record->placeholder;
    thisThread.selDepth = std::max(thisThread.selDepth, uint32_t(ply));

    // Stored depths are never negative, so every entry passes the depth test.
    Move hashMove = 0;
    int16_t cut;
    if (probeCuts(qdepth, ply, alpha, beta, hashMove, cut, nullptr, !castlingUnsettled()))
        return decided(record, cut);
    if (hashMove)
        prefetchChild(hashMove);

    // After a pass (a null move reduced straight to quiescence) the side to
    // move cannot be in check.
    const Move last = record[-1].current->move;
    bool inCheck = last != 0 && detectCheck(record->checkInfo, last) != NoCheck;

    Window w = {alpha, beta, int16_t(-IllegalScore), false};
    int16_t standPat = 0;
    if (!inCheck) {
        // Captures and promotions, or stand pat. The king test gives the
        // capture generator's refutation, so that a stand pat at beta, the
        // common case, never generates.
        if (canTakeKing[pos.sideToMove]())
            return decided(record, IllegalScore);
        standPat = decided(record, evaluate());
        w.bestScore = standPat;
        if (standPat > w.alpha) {
            if (standPat >= w.beta)
                return standPat;
            w.alpha = standPat;
        }
        record->listEnd = generateCaptures[pos.sideToMove](record->moves);
        assert(record->listEnd);
        if (record->listEnd == record->moves)
            return standPat;
    } else {
        // Every evasion, no stand pat.
        record->listEnd = generateEvasions[pos.sideToMove](record->moves, record->checkInfo);
        if (!record->listEnd)
            return decided(record, IllegalScore);
    }

    orderMoves<Selective>(record, hashMove, false);
    if (record->listEnd != record->moves) {
        selectNext(record->moves, record->listEnd);
        // The first child's bucket, unless the probe's hash move had it loaded already.
        if (record->moves->move != hashMove)
            prefetchChild(record->moves->move);
    }
    saveUndoBlock(record->undo);
    const bool pruning = Selective && !inCheck;

    for (ScoredMove* m = record->moves; m < record->listEnd; ++m) {
        advanceTo(record, m);
        if (pruning && !isPromotion(m->move)) {
            const int victim =
                moveKind(m->move) == EnPassant ? PieceValue[WhitePawn] : PieceValue[pos.board[moveTo(m->move)]];
            if (standPat + victim + DeltaMargin <= w.alpha) {
                w.bestScore = std::max(w.bestScore, int16_t(standPat + victim + DeltaMargin));
                continue;
            }
            if (PieceValue[pos.board[moveFrom(m->move)]] > victim && staticExchange(m->move) < 0)
                continue;
        }
        makeMove(m->move, record->undo);
        countNode();
        thisThread.currentPly = record + 1;
        int16_t score;
        if (qdepth == QuiesceFloor)
            score = int16_t(-evaluate());
        else if (insufficientMaterial())
            score = 0;
        else
            score = int16_t(-quiesceNode<Selective>(int16_t(qdepth - 1), int16_t(-w.beta), int16_t(-w.alpha)));
        thisThread.currentPly = record;
        unmakeMove(m->move, record->undo);
        if (takeScore<Selective>(record, m, score, w)) {
            storeHash(QuiesceStore, 0, scoreToTable(score, ply), LowerBound, m->move);
            return score;
        }
    }

    // A stand pat that raised alpha leaves the result a bound.
    if (w.bestScore > -IllegalScore) {
        storeHash(inCheck ? QuiesceCheckStore : QuiesceStore, inCheck ? 1 : 0, scoreToTable(w.bestScore, ply),
                  w.exact ? Exact : UpperBound, record->best->move);
        return w.bestScore;
    }

    // Checkmate: mated this many plies from the root.
    int16_t mated = int16_t(ply - MateScore);
    storeHash(QuiesceMateStore, 0, scoreToTable(mated, ply), Exact, 0);
    return decided(record, mated);
}

}  // namespace

int16_t alphaBeta(int depth, int16_t alpha, int16_t beta) {
    return searchRoot.selective ? searchNode<true>(depth, alpha, beta) : searchNode<false>(depth, alpha, beta);
}

int16_t quiesce(int16_t qdepth, int16_t alpha, int16_t beta) {
    return searchRoot.selective ? quiesceNode<true>(qdepth, alpha, beta) : quiesceNode<false>(qdepth, alpha, beta);
}
