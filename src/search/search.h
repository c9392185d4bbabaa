// The search: transposition table, ply stack, alpha-beta, quiescence,
// iterative deepening at the root and draw detection. It reads the control
// words and writes the log, both of the platform layer; it knows nothing of
// the engine that drives it.
#pragma once

#include <atomic>
#include <cstdint>

#include "movegen/movegen.h"
#include "platform/platform.h"
#include "position/position.h"

// ---------------------------------------------------------------------------
// Transposition table

// Four 32-bit words:
//   word 0: bits 0-15 move, bits 16-31 checkLow (upper half of the key's low word)
//   word 1: checkHigh (the key's high word)
//   word 2: bits 0-6 depth, 7-8 bound, 9-17 age (0 marks a book entry),
//           18-31 score + IllegalScore, so that every score is positive
//   word 3: unused
struct HashSlot {
    uint32_t move : 16;
    uint32_t checkLow : 16;
    uint32_t checkHigh;
    uint32_t depth : 7;
    uint32_t bound : 2;
    uint32_t age : 9;
    uint32_t score : 14;
    uint32_t unused;
};

enum Bound : uint8_t { Exact = 0, LowerBound = 1, UpperBound = 2 };

constexpr int HashBuckets = 1 << 19;

// One table per side to move ([1] for White), buckets of two slots.
extern HashSlot HashTable[2][HashBuckets][2];

extern uint16_t searchAge;

// After each move the engine plays from a search. Only the low 9 bits are
// stored, and 0 there marks a book entry: the counter steps over it.
void advanceSearchAge();

inline int16_t slotScore(const HashSlot& slot) { return int16_t(int(slot.score) - IllegalScore); }

// A slot holds a position when its two check words equal the key's.
inline bool holdsPosition(const HashSlot& slot, uint64_t key) {
    return slot.checkHigh == uint32_t(key >> 32) && slot.checkLow == (uint32_t(key) >> 16);
}

void clearHashTable();

// Starts loading the bucket of the position the move leads to, so that its
// probe, a cache miss otherwise, finds it on hand.
inline void prefetchChild(Move move) {
    __builtin_prefetch(HashTable[pos.sideToMove ^ 1][uint32_t(keyAfterMove(move)) & (HashBuckets - 1)]);
}

// The bucket of the current position, and its matching slot (slot 0 first) or null.
HashSlot* hashBucket();
HashSlot* probeHash();

// Who stores decides which results may replace a slot that holds the same position.
enum StoreRule : uint8_t {
    SearchStore,        // alpha-beta
    QuiesceStore,       // quiescence, not in check (depth 0)
    QuiesceCheckStore,  // quiescence in check (depth 1)
    QuiesceMateStore,   // quiescence checkmate (exact, depth 0)
};

void storeHash(StoreRule rule, int depth, int16_t score, Bound bound, Move move);

// Searched entries never carry age 0, which is the book's.
inline bool isBookEntry(const HashSlot& slot) { return slot.age == 0 && slot.move != 0; }

// The position's book entry: key, move, age 0, in slot 0 of its bucket, or in
// slot 1 when slot 0 holds another book position. When both do, the position
// goes without.
void storeBookEntry(Move move);

// ---------------------------------------------------------------------------
// Ply stack

struct PlyRecord {
    UndoBlock undo;
    Move killer1;
    Move killer2;
    uint8_t needsMoves;
    CheckInfo checkInfo;
    ScoredMove* current;
    ScoredMove* best;
    ScoredMove* listEnd;
    ScoredMove moves[MaxMoves];
    ScoredMove placeholder;  // its move is always 0: values decided without a move
};

constexpr int MaxDepth = 127;
// The deepest quiescence ply, counting down from 0: below it positions are
// only evaluated.
constexpr int16_t QuiesceFloor = -8;

// The root result record, 127 alpha-beta plies, 9 quiescence plies, one more.
constexpr int PlyStackSize = 1 + MaxDepth + (1 - QuiesceFloor) + 1;
extern PlyRecord plyStack[PlyStackSize];
extern PlyRecord* currentPly;

// The search counts a mate's plies from the root, the table from the entry's
// own position: a position met at another ply, or in a later search, then
// reads its mate at its true distance. A score nearer the bound than the
// ply stack is deep is a mate.
inline int mateShift(int16_t score, int ply) {
    constexpr int LowestMate = MateScore - PlyStackSize;
    if (score >= LowestMate && score <= MateScore)
        return ply;
    if (score <= -LowestMate && score >= -MateScore)
        return -ply;
    return 0;
}
inline int16_t scoreToTable(int16_t score, int ply) { return int16_t(score + mateShift(score, ply)); }
inline int16_t scoreFromTable(int16_t score, int ply) { return int16_t(score - mateShift(score, ply)); }

// The best move and score of the last completed iteration.
inline ScoredMove& rootResult = plyStack[0].moves[0];

extern uint32_t rootDepth;
extern uint32_t searchNodes;      // alpha-beta moves made in this search
extern uint64_t quiesceMoves;     // quiescence moves made since the tools last cleared it
extern uint32_t depthLimit;       // deepest iteration
extern uint32_t searchNodeLimit;  // the search stops once it has made this many alpha-beta moves
extern std::atomic<uint8_t> failLowFlag;
extern uint8_t mateFlag;

// Set by the root while an iteration must complete whatever comes.
extern bool stopsDeferred;
// A stop from the main thread, or the node limit reached, unless deferred.
inline bool searchStopped() { return (stopFlag || searchNodes >= searchNodeLimit) && !stopsDeferred; }

// When set, called after every completed iteration with its depth, score,
// node count and the principal variation as the log shows it: the engine's
// thinking output.
extern void (*iterationReport)(uint32_t depth, int16_t score, uint32_t nodes, const char* variation);

int16_t alphaBeta(int depth, int16_t alpha, int16_t beta);
int16_t quiesce(int16_t qdepth, int16_t alpha, int16_t beta);
void iterativeDeepening();
// The search that iterativeDeepening runs at the root: alphaBeta, or a
// scripted stand-in with which tests steer the root through chosen results.
extern int16_t (*rootSearch)(int depth, int16_t alpha, int16_t beta);
// The principal variation, walked through the table for at most count
// moves, as text: each move followed by a blank, and the walk cut short by
// one of the marks below when the table has no move to go on with.
void principalVariation(char* text, int count);

// No entry for the position, or none with a playable move.
constexpr const char* VariationEndNoEntry = "NOE";
// An entry without a move: scored as a draw (a stalemate), or otherwise,
// mostly as a mate.
constexpr const char* VariationEndDraw = "draw";
constexpr const char* VariationEndMate = "#";
constexpr const char* VariationEndMarks[] = {VariationEndNoEntry, VariationEndDraw, VariationEndMate};

// Clears the killer moves of every ply, as at program start.
void clearKillers();
// A new game: the table cleared, the age counter and the mate flag reset.
void clearSearchState();

// ---------------------------------------------------------------------------
// Draw detection

bool isDraw(uint8_t count);
bool wouldRepeat(Move move, uint8_t count);
