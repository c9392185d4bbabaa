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
// Every node this search visited: each move made, in alpha-beta and in
// quiescence. Only the search thread writes it; the main thread may read it
// at any time for its status lines.
extern std::atomic<uint64_t> searchNodes;
extern uint32_t depthLimit;       // deepest iteration
extern uint64_t searchNodeLimit;  // the search stops once it has visited this many nodes
extern uint32_t selDepth;         // the deepest ply the current iteration reached, quiescence included
extern std::atomic<uint8_t> failLowFlag;
extern uint8_t mateFlag;

// Set by the engine for a search that must answer at once (almost no time
// left): its first iteration is depth 1, as it is under a depth limit of 1
// or a small node limit.
extern bool answerAtOnce;
// Neither a stop nor the node limit is honoured before the search has a move
// of its own: until its first iteration has completed, unless the table's
// exact result for the root let it start deeper.
extern bool stopsHonoured;
// The node count at which the search next looks at its node limit and
// publishes the table's fullness.
extern uint64_t nodeCheckpoint;
// The check at a checkpoint; true when the node limit is reached.
bool passCheckpoint();

// Plain loads and stores, no locked add: only the search thread writes.
inline void countNode() {
    searchNodes.store(searchNodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A stop from the main thread, or the node limit reached. The search looks
// after every alpha-beta move, so past the first iteration a node limit is
// overshot by at most one quiescence search.
inline bool searchStopped() {
    return stopsHonoured &&
           (stopFlag || (searchNodes.load(std::memory_order_relaxed) >= nodeCheckpoint && passCheckpoint()));
}

// When set, called after every completed iteration with its depth, score,
// node count and the principal variation as the log shows it: the engine's
// thinking output. selDepth and tableFullness hold that iteration's figures.
extern void (*iterationReport)(uint32_t depth, int16_t score, uint64_t nodes, const char* variation);

// What the search publishes while it runs, for the status lines that the
// engine writes from the main thread: relaxed atomics, each read alone.
struct RootProgress {
    uint32_t depth;   // the iteration being searched
    Move move;        // the root move being searched, 0 before the first
    uint32_t number;  // its place among the legal root moves, from 1
    uint32_t count;   // the legal root moves
};
RootProgress rootProgress();
// Called by alpha-beta at the root before each move it searches.
void startRootMove(Move move);
// Per mille of the table holding entries of this search age, as last
// measured by the search: after each iteration and at each checkpoint.
extern std::atomic<uint16_t> tableFullness;
// The same, measured on a sample of the table; only the thread that owns the
// table may call it.
uint16_t measureTableFullness();

// ---------------------------------------------------------------------------
// Root moves and lines: settings that every search thread reads and that are
// written only while the search is idle.

// The lines shown for each completed depth: the best move's, then the best
// of the moves left, and so on; 1 to MaxLines.
constexpr int MaxLines = 64;
extern int multiPV;

// The root moves the search may choose among: every legal move, unless the
// front end restricted them to a list.
struct RootMoveSet {
    bool restricted;
    uint16_t count;
    Move moves[MaxMoves];
};
extern RootMoveSet allowedRootMoves;

// Whether the search may choose this root move: the book's move, or any
// other move proposed from outside the search, is played only when it is.
bool rootMoveAllowed(Move move);
void allowAllRootMoves();
void allowNoRootMove();
// Allows or forbids one legal move; the first restriction starts from every
// legal move of the position.
void allowRootMove(Move move, bool allowed);
// The first legal move the search may choose, 0 when there is none.
Move firstAllowedMove();

// A search of one line among every legal move uses the root's table slot as
// every other node does. A multi-line or restricted one neither reads nor
// writes it: its results are those of a part of the root's moves.
inline bool rootSlotUsed() { return multiPV == 1 && !allowedRootMoves.restricted; }

// Set while a multi-line search reports: the line the report is about, from
// 1. 0 for the single line of every other search.
extern uint32_t reportedLine;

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

// ---------------------------------------------------------------------------
// Endgame tables (Gaviota), when the engine is built with their library

#ifdef TROVIK_TABLEBASES
constexpr bool TablebasesBuilt = true;
#else
constexpr bool TablebasesBuilt = false;
#endif
constexpr uint32_t DefaultTablebaseCacheMb = 32;
// A win by the tables, less the plies to the position probed: below every
// mate the search can find, above every evaluation.
constexpr int16_t TablebaseWinScore = MateScore - PlyStackSize - 1;

// Loads the tables from the folders named, separated by ';' (each one
// searched, not its subfolders), in the compression scheme that the first
// folder's file names give; "" unloads them. Returns "" when every folder
// held tables, else what was wrong with which, also logged. Only while no
// search runs.
const char* setTablebasePath(const char* paths);
// The cache of the tables' blocks, in MB; kept for the next load. Only while no search runs.
void setTablebaseCache(uint32_t megabytes);
// The most men of a position the loaded tables cover; 0 without tables.
int tablebaseMen();

// The most material (PieceUnits) a position in the tables can have; -1
// without tables, so that the search's test fails on one comparison.
extern int tablebaseMaterialLimit;
bool probeTablebaseWdl(int ply, int16_t& score);
// The tables' win, draw or loss for the side to move, as a score at this
// ply; false when the position is not in the tables.
inline bool tablebaseScore(int ply, int16_t& score) {
    return pos.material <= tablebaseMaterialLimit && probeTablebaseWdl(ply, score);
}
// The root's move by the tables: the fastest win, else a draw, else the
// slowest loss, scored as a mate from the root or as a draw. A mate that the
// fifty-move rule would forestall from the root's clock scores as a draw.
// False when the root or one of its moves is not in the tables.
bool tablebaseRootMove(ScoredMove& result);

// Probes and hits since the counts were last reset, at the start of each search.
struct TablebaseCounts {
    uint64_t probes, hits;
};
TablebaseCounts tablebaseCounts();
void resetTablebaseCounts();
// Writes them into the log when tables are loaded.
void logTablebaseCounts();
