// The search: transposition table, ply stack, alpha-beta, quiescence,
// iterative deepening at the root, the helper threads that search beside it
// and draw detection. It reads the control
// words and writes the log, both of the platform layer; it knows nothing of
// the engine that drives it.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "movegen/movegen.h"
#include "platform/platform.h"
#include "position/position.h"

// ---------------------------------------------------------------------------
// Transposition table

// A slot is two words that every search thread reads and writes without a
// lock, each word whole (relaxed atomics): the entry's data, and the key
// XORed with it. A slot that two writers tore apart holds the data of one
// and the check of the other, and matches no position.
//
// The data word:
//   bits 0-15 move, 16-22 depth, 23-24 bound, 25-33 age (0 marks a book
//   entry), 34-47 score + IllegalScore, so that every score is positive,
//   48-63 the selective search's static evaluation less NoStaticEval (0 for
//   none)
struct HashEntry {
    uint64_t move : 16;
    uint64_t depth : 7;
    uint64_t bound : 2;
    uint64_t age : 9;
    uint64_t score : 14;
    uint64_t staticEval : 16;
};

// No static evaluation: stored as 0, so that an entry written without one,
// as the full-width search and the book write theirs, has none.
constexpr int16_t NoStaticEval = INT16_MIN;

struct HashSlot {
    std::atomic<uint64_t> check;  // the key XOR data
    std::atomic<uint64_t> data;
};

enum Bound : uint8_t { Exact = 0, LowerBound = 1, UpperBound = 2 };

// One table per side to move ([1] for White), each a power of two of buckets
// of two slots, the key's low bits indexing by mask.
extern HashSlot (*HashTable[2])[2];
extern uint64_t hashBucketMask;

// The table for this many megabytes: the largest power of two of buckets that
// fits, fresh and zero. False, with the table as it was, when the system has
// not the memory.
bool resizeHashTable(uint64_t megabytes);
// The table's size in bytes, both halves; and what it would be for this many
// megabytes (0 for none).
uint64_t hashTableBytes();
uint64_t hashTableBytesFor(uint64_t megabytes);
// The size a new table has until one is asked for.
constexpr uint64_t DefaultHashMegabytes = 32;

extern uint16_t searchAge;

// After each move the engine plays from a search. Only the low 9 bits are
// stored, and 0 there marks a book entry: the counter steps over it.
void advanceSearchAge();

inline HashEntry entryOf(uint64_t data) { return std::bit_cast<HashEntry>(data); }
inline uint64_t dataOf(HashEntry entry) { return std::bit_cast<uint64_t>(entry); }

// The slot's entry when it holds the position with this key.
inline bool readSlot(const HashSlot& slot, uint64_t key, HashEntry& entry) {
    const uint64_t data = slot.data.load(std::memory_order_relaxed);
    if ((slot.check.load(std::memory_order_relaxed) ^ data) != key)
        return false;
    entry = entryOf(data);
    return true;
}
// The slot's entry whatever position it holds, for those that own the table.
inline HashEntry slotEntry(const HashSlot& slot) { return entryOf(slot.data.load(std::memory_order_relaxed)); }
inline void writeSlot(HashSlot& slot, uint64_t key, HashEntry entry) {
    const uint64_t data = dataOf(entry);
    slot.check.store(key ^ data, std::memory_order_relaxed);
    slot.data.store(data, std::memory_order_relaxed);
}

inline int16_t slotScore(const HashEntry& entry) { return int16_t(int(entry.score) - IllegalScore); }
inline int16_t slotStaticEval(const HashEntry& entry) { return int16_t(int(entry.staticEval) + NoStaticEval); }

// A slot holds a position when its check word XOR its data is the key.
inline bool holdsPosition(const HashSlot& slot, uint64_t key) {
    HashEntry entry;
    return readSlot(slot, key, entry);
}

void clearHashTable();

// Starts loading the bucket of the position the move leads to, so that its
// probe, a cache miss otherwise, finds it on hand.
inline void prefetchChild(Move move) {
    __builtin_prefetch(HashTable[pos.sideToMove ^ 1][keyAfterMove(move) & hashBucketMask]);
}

// The bucket of the current position, to read; to write, which marks the
// table written; and the entry of its matching slot (slot 0 first), if any.
const HashSlot* currentBucket();
HashSlot* writableBucket();
bool probeHash(HashEntry& entry);

// Who stores decides which results may replace a slot that holds the same position.
enum StoreRule : uint8_t {
    SearchStore,        // alpha-beta
    QuiesceStore,       // quiescence, not in check (depth 0)
    QuiesceCheckStore,  // quiescence in check (depth 1)
    QuiesceMateStore,   // quiescence checkmate (exact, depth 0)
};

void storeHash(StoreRule rule, int depth, int16_t score, Bound bound, Move move, int16_t staticEval = NoStaticEval);

// Searched entries never carry age 0, which is the book's.
inline bool isBookEntry(const HashEntry& entry) { return entry.age == 0 && entry.move != 0; }

// The position's book entry: key, move, age 0, in slot 0 of its bucket, or in
// slot 1 when slot 0 holds another book position. When both do, the position
// goes without.
void storeBookEntry(Move move);

// ---------------------------------------------------------------------------
// Ply stack

// One ply of the current line; a node's distance from the root is its
// record's place in the stack, the root's record the second.
struct PlyRecord {
    UndoBlock undo;
    Move killer1;
    Move killer2;
    uint8_t needsMoves;
    // The selective search's static evaluation of the node, NoStaticEval
    // in check or when it did not look.
    int16_t staticEval;
    // The selective search's key of the move being searched from here, its
    // piece's type and destination (moveKeyOf), 0 for a pass or none; and
    // whether the node is expected to fail high.
    uint16_t moveKey;
    bool cutNode;
    // The move a singular test searches the node without, 0 otherwise:
    // such a search neither reads nor writes the node's table entry.
    Move excluded;
    CheckInfo checkInfo;
    ScoredMove* current;
    ScoredMove* best;
    ScoredMove* listEnd;
    ScoredMove moves[MaxMoves];
    ScoredMove placeholder;  // its move is always 0: values decided without a move
};

constexpr int MaxDepth = 127;
// Move keys: 1 + a piece type (King 0 to Queen 5) times 64 + its destination.
constexpr int MoveKeys = 1 + 6 * 64;
// The deepest quiescence ply, counting down from 0: below it positions are
// only evaluated.
constexpr int16_t QuiesceFloor = -8;

// The root result record, 127 alpha-beta plies, 9 quiescence plies, one more.
constexpr int PlyStackSize = 1 + MaxDepth + (1 - QuiesceFloor) + 1;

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

// The lines shown for each completed depth: the best move's, then the best
// of the moves left, and so on; 1 to MaxLines.
constexpr int MaxLines = 64;
constexpr int VariationTextSize = 1024;

// A line of a multi-line search's depth, with its variation read out right
// after its own search, before another line's search overwrites the table's
// entries along it.
struct SearchedLine {
    ScoredMove result;
    char variation[VariationTextSize];
};

// Everything one search thread owns. The table, the root and the settings
// are shared; this is the thread's own, and only the thread itself writes
// it. Each search sets the figures, the ply stack's root and the result
// afresh as it starts; the killers and the quiet history stay from one
// search to the next, from game to game too: only clearKillersAndHistory,
// which bench and the tests call, empties them.
struct SearchThread {
    // Null on a thread that has not searched yet.
    PlyRecord* currentPly;
    // Every node this thread's search visited: each move made, in alpha-beta
    // and in quiescence. Others read it through totalSearchNodes.
    std::atomic<uint64_t> nodes;
    // The node count at which the search next looks at its node limit and
    // publishes the table's fullness; a helper's, whether it is to stop.
    uint64_t nodeCheckpoint;
    uint32_t rootDepth;
    // The deepest ply the current iteration reached, quiescence included.
    uint32_t selDepth;
    // While a null move's cut is verified, no null move before this ply.
    int nullMovePlyFloor;
    // Neither a stop nor the node limit is honoured before the search has a
    // move of its own: until its first iteration has completed, unless the
    // table's exact result for the root let it start deeper.
    bool stopsHonoured;
    bool helper;  // a helper of the first search thread
    // The best move and score of the last completed iteration; on the first
    // search thread, once it has stopped, the search's result.
    ScoredMove result;
    // The first thread's place among the root's legal moves, for the status lines.
    uint32_t rootMoveNumber;
    uint32_t rootMoveCount;
    // Per colour, origin and destination: how much the quiet move has cut,
    // more for deeper cuts, less for each cut it failed to make.
    int16_t quietHistory[2][64][64];
    // The selective search's tables by move key (a piece's type and its
    // destination, 1 to MoveKeys - 1; 0 for none), per colour to move: the
    // quiet move that last cut after the opponent's move, the quiet
    // history after the move one and two plies before, and the captures'
    // history by victim type.
    Move counterMoves[2][MoveKeys];
    int16_t continuationHistory[2][2][MoveKeys][MoveKeys];
    int16_t captureHistory[2][MoveKeys][6];
    PlyRecord plyStack[PlyStackSize];
    char variationText[VariationTextSize];
    SearchedLine lines[MaxLines];
    // A several-line search's last completed depth, best first, copied as
    // it completes: the next depth, stopped part-way, overwrites only lines.
    SearchedLine rankedLines[MaxLines];
    int rankedLineCount;
    uint32_t rankedDepth;
    // The first thread's best move over its completed iterations, for the
    // time manager: the move, how many iterations in a row gave it, and the
    // scores of the last two (the older second).
    Move stableMove;
    uint32_t stableDepths;
    int16_t recentScores[2];
};
extern thread_local constinit SearchThread thisThread;

// The root moves the search may choose among: every legal move, unless the
// front end restricted them to a list.
struct RootMoveSet {
    bool restricted;
    uint16_t count;
    Move moves[MaxMoves];
};

// What the next search is to search, and how: the caller fills it while
// every search thread sleeps, and they all read it, none writes it, while
// they search. Each search thread, the first one too, searches a copy of
// its board; the caller may go on with its own board meanwhile.
struct SearchRoot {
    uint32_t depthLimit = MaxDepth;   // deepest iteration
    uint64_t nodeLimit = UINT64_MAX;  // the search stops once its threads have visited this many nodes in all
    // A search that must answer at once (almost no time left): its first
    // iteration is depth 1, as it is under a depth limit of 1 or a small node
    // limit.
    bool answerAtOnce = false;
    // The lines shown for each completed depth: the best move's, then the
    // best of the moves left, and so on; 1 to MaxLines.
    int lines = 1;
    // Off: every move to full depth. On: null windows after the first move,
    // null-move pruning, late-move reductions, check extensions and futility
    // shape the tree, and static exchange orders and prunes captures.
    bool selective = false;
    // Off: the endgame tables are probed neither at the root nor in the search.
    bool tables = true;
    RootMoveSet allowedMoves;
    Board board;
};
extern SearchRoot searchRoot;
// The calling thread's board becomes the root's.
void setRootBoard();

// What the first search thread tells the engine: a fail low being resolved,
// read while it searches, and a mate found, read between searches.
extern std::atomic<uint8_t> failLowFlag;
extern uint8_t mateFlag;
// The check at a checkpoint; true when the node limit is reached.
bool passCheckpoint();

// Plain loads and stores, no locked add: only the thread itself writes.
inline void countNode() {
    thisThread.nodes.store(thisThread.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A stop from the main thread, or the node limit reached. The search looks
// after every alpha-beta move, so past the first iteration a node limit is
// overshot by at most one quiescence search.
inline bool searchStopped() {
    return thisThread.stopsHonoured &&
           (stopFlag ||
            (thisThread.nodes.load(std::memory_order_relaxed) >= thisThread.nodeCheckpoint && passCheckpoint()));
}

// When set, called on the first search thread after every completed
// iteration with its depth, the deepest ply it reached, its score, the node
// count (every thread's) and the principal variation as the log shows it:
// the engine's thinking output. tableFullness holds that iteration's figure.
extern void (*iterationReport)(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation);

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
// How settled the first thread's best move is, published after each of its
// completed iterations: the time manager reads it while the search runs.
struct MoveStability {
    uint32_t depth;         // the last completed iteration; 0 before the first
    uint32_t stableDepths;  // iterations in a row that gave its move, itself counted
    uint32_t scoreDrop;     // centipawns its score fell below the two before it, 0 if none
};
MoveStability moveStability();
// Forgets the last search's figures: the main thread calls it before each search.
void clearMoveStability();

// Per mille of the table holding entries of this search age, as last
// measured by the search: after each iteration and at each checkpoint.
extern std::atomic<uint16_t> tableFullness;
// The same, measured on a sample of the table; only the thread that owns the
// table may call it.
uint16_t measureTableFullness();

// ---------------------------------------------------------------------------
// Root moves and lines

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
// The legal moves of the position that the search may choose, in generation
// order, into the list; its end.
ScoredMove* allowedMoveList(ScoredMove* list);

// A search of one line among every legal move uses the root's table slot as
// every other node does. A multi-line or restricted one neither reads nor
// writes it: its results are those of a part of the root's moves.
inline bool rootSlotUsed() { return searchRoot.lines == 1 && !searchRoot.allowedMoves.restricted; }

// Set while a multi-line search reports: the line the report is about, from
// 1. 0 for the single line of every other search.
extern uint32_t reportedLine;

int16_t alphaBeta(int depth, int16_t alpha, int16_t beta);
int16_t quiesce(int16_t qdepth, int16_t alpha, int16_t beta);
// The search of searchRoot, with the calling thread as the first search
// thread: every search thread iterates through the shared table until the
// first one, which reports, ends; it then stops the helpers and waits for
// them before it returns, its result in its record.
void iterativeDeepening();
// The last search's result, from its first thread's record: read once that
// thread has stopped.
ScoredMove searchResult();
// The search that iterativeDeepening runs at the root: alphaBeta, or a
// scripted stand-in with which tests steer the root through chosen results.
extern int16_t (*rootSearch)(int depth, int16_t alpha, int16_t beta);
// The principal variation, walked through the table for at most count
// moves, as text: each move followed by a blank, and the walk cut short by
// one of the marks below when the table has no move to go on with. A line
// shown with a mate score keeps to that mate: given the position's score
// (for its side to move, counted from it), the walk ends before a move to a
// position that the table does not hold at the mate's distance left, or that
// is not the mate itself when none is left, so that the line never strays
// from the mate's best play on either side.
void principalVariation(char* text, int count, int16_t score);
// The move, then the table's line of count moves from the position it leads
// to; the score is the position's, before the move, as above.
void writeMoveAndLine(char* text, Move move, int count, int16_t score);
// The line shown for a root result: its move, then the table's line after it.
// The root's own entry may name another move, of a deeper earlier search.
void resultVariation(char* text, Move move, int count, int16_t score);
// A variation that is only this mark and a blank.
void endVariation(char* text, const char* mark);
// The table's move for a position, trusted only when it is legal there: a
// key collision must never put a foreign move on the board.
inline bool tableMovePlayable(Move move) { return move != 0 && isLegalMove(move); }

// No entry for the position, or none with a playable move.
constexpr const char* VariationEndNoEntry = "NOE";
// An entry without a move: scored as a draw (a stalemate), or otherwise,
// mostly as a mate.
constexpr const char* VariationEndDraw = "draw";
constexpr const char* VariationEndMate = "#";
constexpr const char* VariationEndMarks[] = {VariationEndNoEntry, VariationEndDraw, VariationEndMate};

// ---------------------------------------------------------------------------
// Search threads

constexpr uint32_t MaxSearchThreads = 256;
// The threads of the next search, 1 to MaxSearchThreads: the one that calls
// iterativeDeepening and the helpers beside it. May be set at any time; each
// search reads it once, at its start.
void setSearchThreads(uint32_t count);
uint32_t searchThreads();
// Helper threads that are searching or clearing now: 0 whenever no search runs.
uint32_t busyHelpers();
// Every node of the running or last search, all threads' together; any
// thread may call it at any time.
uint64_t totalSearchNodes();
// The record of the running or last search's first thread (index 0), or of
// one of the helpers counted in its totals (from 1); null past them.
const SearchThread* searchThreadRecord(uint32_t index);
// The bytes that every thread carries for searching: its SearchThread, its
// board and its pawn cache.
uint64_t searchThreadBytes();

// Internal to the search: the pool reaches the first thread's record, set
// at the start of each search, and each helper's.
void becomeFirstThread();
// Set by the first search thread when its helpers are to stop.
extern std::atomic<bool> helpersStop;
// The helpers of the running or last search, whose nodes count in the totals.
uint32_t countedHelpers();
// Wakes the helpers on the root's board, from this depth, and
// returns their number; they report nothing. stopHelpers stops them and
// waits until every one is idle.
uint32_t startHelpers(uint32_t firstDepth);
void stopHelpers();
// A helper's iterative deepening, from this depth.
void helperSearch(uint32_t firstDepth);
// Runs the job on the calling thread and the idle helpers, each given its
// share by index, from 0, of count; returns when all are done.
void onEveryThread(void (*job)(uint32_t index, uint32_t count));

// Clears the calling thread's killer moves of every ply and its quiet
// history, as at program start.
void clearKillersAndHistory();
// A new game: the table cleared, the age counter and the mate flag reset.
void clearTableForNewGame();

// ---------------------------------------------------------------------------
// Draw detection

bool isDraw(uint8_t count);
bool wouldRepeat(Move move, uint8_t count);
// The selective search's repetition test for a node this many plies from
// the root: one earlier occurrence since the root is a draw; before it,
// the game's history counts as isDraw counts it (once at the root's
// children, twice deeper). Neither material nor the fifty-move rule.
bool repeatsInSearch(int ply);
// Drawn by material or by the fifty-move rule, whatever the repetitions.
bool drawnByRule();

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

// What a load of the tables found wrong, also logged: "" when every folder
// held tables, else what was wrong with which. A folder that is missing or
// holds no tables is only worth a word (front ends send their folders
// whether there are tables or not); tables that cannot be used are a fault
// the user must act on.
struct TablebaseLoad {
    const char* faults;
    bool userMustAct;
};

// Loads the tables from the folders named, separated by ';' (each one
// searched, not its subfolders), in the compression scheme that the first
// folder's file names give; "" unloads them. Only while no search runs.
TablebaseLoad setTablebasePath(const char* paths);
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
    return pos.material <= tablebaseMaterialLimit && searchRoot.tables && probeTablebaseWdl(ply, score);
}
// The root's move by the tables: the fastest win, else a draw, else the
// slowest loss, scored as a mate from the root or as a draw. A mate that the
// fifty-move rule would forestall from the root's clock scores as a draw.
// False when the root or one of its moves is not in the tables.
bool tablebaseRootMove(ScoredMove& result);
// Every root move the search may choose, ranked and scored as
// tablebaseRootMove ranks them, best first, into the list; the count, or -1
// when the root or one of its moves is not in the tables.
int tablebaseRootMoves(ScoredMove* moves);
// The tables' best play from the position, both sides' moves, at most this
// many: to the mate in a won position, as far as asked in a drawn one. The
// board is left as it was; the count.
int tablebaseLine(Move* line, int most);

// Probes and hits since the counts were last reset, at the start of each search.
struct TablebaseCounts {
    uint64_t probes, hits;
};
TablebaseCounts tablebaseCounts();
void resetTablebaseCounts();
// Writes them into the log when tables are loaded.
void logTablebaseCounts();

// ---------------------------------------------------------------------------
// Bench and perft, as both programs run them from their command lines

// Bench's default depth, at which its node total is the search's signature.
constexpr int BenchDefaultDepth = 7;
// The node total and time of a bench run.
struct BenchTotals {
    uint64_t nodes;
    int64_t ms;
};
// Searches bench's fixed positions, each from a cleared table and cleared
// killers, to the depth with that many lines, threads and megabytes of
// table, and prints one line for each. A setting out of its range is told
// on standard output and returns 2, a refused position 1; 0 with the totals
// filled otherwise. The callers print the totals their own way.
int benchSearch(int depth, int lines, long threads, long megabytes, BenchTotals& totals);
// Nodes a second over the run, never dividing by a zero time.
uint64_t benchNodesPerSecond(const BenchTotals& totals);
// perft's arguments, a FEN and a depth: sets the position up and reads the
// depth, or tells what is wrong on standard error and returns false.
bool readPerftArguments(int argc, char** argv, int& depth);
// perft FEN DEPTH: prints the leaf count; the exit status.
int perftCommand(int argc, char** argv);
