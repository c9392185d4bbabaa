// Engine control: the xboard and UCI protocols, the search thread and its
// events, the move decision and time control, the options, new games and game
// moves at the root. The top layer: it drives the search and owns the game.
//
// Within it, calls point one way: protocol.cpp reads the first word and runs
// xboard.cpp or uci.cpp between start-up and quit; the two protocols use the
// rest (decide, game, memory, thread, clock, options, tablesettings, output,
// input), which never calls a protocol.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/platform.h"
#include "position/position.h"

// ---------------------------------------------------------------------------
// Time manager: either protocol's clock in one record, and each move's time
// from it

// The moves of a control when the front end names none: xboard's sudden
// death, or UCI's "go" without "movestogo".
constexpr uint32_t DefaultMovesPerControl = 40;
// The time of a control until a "level" names it: xboard's own default,
// "level 40 5 0", which a front end that never sends a clock leaves in force.
constexpr uint32_t DefaultControlBaseMs = 5 * 60 * 1000;

// The clock as the front end last gave it: xboard's "level", "time" and
// "st", or the fields of UCI's last "go".
struct TimeControl {
    uint32_t movesPerControl = DefaultMovesPerControl;  // divisor of the budget
    uint32_t incrementMs = 0;
    uint32_t moveBudgetMs = 0;      // the time allotted to the engine's next move
    uint32_t clockMs = 0;           // the engine's clock as the last "time" gave it
    bool clockKnown = false;        // a "time" has come since the start
    bool timeControlKnown = false;  // a "time", "level" or "st" has come since the start
    bool suddenDeath = false;       // the level gives the whole game one control
    uint32_t moveTimeMs = 0;        // "st": the same time for every move; 0 when the level rules
    // UCI: each "go" gives the clock afresh, with no own clock and no "Full
    // clock"; it may give no time at all, and "infinite".
    bool givenByGo = false;
    bool goHasTime = false;
    bool goInfinite = false;
    // xboard's "nps N": a move searches N nodes for each second of its time; 0 for none.
    uint64_t nodesPerSecond = 0;
};
extern TimeControl timeControl;

// The time of one move, as the time manager plans it.
struct MoveTime {
    enum Kind : uint8_t {
        Timed,         // the budget, then extra time up to the limit while a fail low is resolved
        UntilDone,     // no time limit: until the search ends by itself or a command cuts it short
        UntilStopped,  // the same, and a search that ends by itself still waits for the command
    } kind;
    uint32_t budgetMs;  // the search is stopped after this long...
    uint32_t limitMs;   // ...or, resolving a fail low, after this long at most
    bool answerAtOnce;  // almost no time: the search starts at depth 1
    // Selective search, on a clock: the budget follows the best move's
    // stability (stabilityPercent), never past the ceiling.
    bool byStability;
    uint32_t ceilingMs;
};

// The share of the budget, in percent, that a move gets when its best move
// has come from this many completed iterations in a row, the last one's score
// fell this far (centipawns) below the two before it, and the iteration
// running may be failing low: less for a settled move, more for a new one or
// a falling score.
uint32_t stabilityPercent(uint32_t stableDepths, uint32_t scoreDrop, bool failingLow);

// A decimal number filling the whole text, absurd values cut to 32 bits;
// false (and nothing written) otherwise.
bool parseNumber(const char* text, long& value);

// "time": the engine's clock in centiseconds gives the next move's budget.
void setClock(long centiseconds);
// "level MPS BASE INC": BASE is in minutes or minutes:seconds and gives only
// the engine's own clock; INC is in seconds and may have a decimal fraction.
// A field that is not a number leaves its setting as it was. A level ends any
// fixed time per move, and starts the own clock afresh.
void setLevel(const char* moves, const char* base, const char* increment);
// "st SECONDS": every move gets that long. False when it is not a number.
bool setMoveTime(const char* seconds);
// The clock settings as at program start.
void resetClock();

// Until the front end sends "time", the engine keeps its own clock for the
// level in force: it starts with the level's base, loses what each of the
// engine's moves took, gains the increment, and gains the base again after
// the last move of each control.
void restartOwnClock();
// The own clock read as though "time" had given it: the budget follows.
void readOwnClock();
// One of the engine's moves, which took this long, on the own clock.
void chargeOwnClock(uint32_t spentMs);
// The "Full clock" budget of the move with this number: the clock shared
// among the moves left to the next control rather than among all of a
// control's moves. A sudden-death game keeps the budget "time" gave.
void budgetForTheWholeClock(uint32_t moveNumber);

// UCI's "go": the side to move's clock and increment, the moves to the next
// control, the fixed time, and the limits of depth, mate and nodes.
struct GoClock {
    static constexpr long NotGiven = LONG_MIN;
    long clockMs = NotGiven, incrementMs = 0, movesToGo = 0, moveTimeMs = NotGiven;
    long depth = NotGiven, mate = NotGiven;
    long long nodes = NotGiven;
    bool infinite = false;
};
// Takes the go's clock in, and its depth and node limits into the search's root.
void readGoClock(const GoClock& go);
// The time of the engine's next move from the clock: under xboard the own
// clock before any "time", and "Full clock", are read first; the first move
// out of the book gets three times the budget, but no more than a tenth of
// the control's time. A timed move's budget goes into the log.
MoveTime planMoveTime(bool firstOutOfBook);
// xboard's "nps": a timed move's node budget, so many nodes for each second
// of its budget, into the search's root.
void limitNodesToTheMove(const MoveTime& time);
// What the engine's move took, on the own clock while xboard gives none.
void chargeMoveTime(uint32_t spentMs);

// Milliseconds that no single move may reach: the clock less a margin for the
// front end's and the system's latency.
uint32_t spendableMs();
// The time of a move under "st": the fixed time, never more than the clock
// holds, less an allowance for the front end's latency.
uint32_t fixedMoveMs();

// ---------------------------------------------------------------------------
// Input from the front end

constexpr int TokenSize = 256;

// Reads one whitespace-separated token, waiting for it. A token longer than
// the buffer is consumed whole and kept cut to its first 255 characters.
// False at the end of input.
bool readToken(char* buffer);
// Whether the token just read is the first of its line.
bool tokenStartedLine();
// The next token of the current line; false at the line's end, which is
// then consumed.
bool readArgument(char* buffer);
// The first word of a whole line that waits to be read, without reading it
// and without waiting; false when no whole line waits.
bool peekCommand(char* word);
// True once everything the front end sent has been read and it sends no more.
bool inputEnded();
// Takes the input from these bytes, which end it, instead of from standard
// input: the fuzzing seam.
void setInputText(const char* bytes, unsigned long size);
// The rest of the current line after the last token, its line feed included,
// into the buffer: at most 254 characters. False when the line is longer; it
// is then consumed whole.
bool readRestOfLine(char* buffer);
// Takes in what the front end has sent, without waiting; true when a line
// among those waiting starts with a word that `stops` accepts, or the input
// has ended.
bool inputWaitingStops(bool (*stops)(const char* word));
// Writes a word the front end sent to the log, as a command.
void logCommand(const char* word);

// ---------------------------------------------------------------------------
// The protocols

// Reads the first word, which names the protocol ("uci", or else xboard),
// starts the engine, runs that protocol's loop until "quit" or the end of
// input, and stops the engine.
int commandLoop();

// xboard, when the first word is anything but "uci": the features, with the
// front end told to wait while the engine starts; a word other than "xboard"
// is warned about.
void xboardHandshake(const char* firstWord);
// The front end told the engine is ready, then the commands until "quit".
void xboardLoop();
// True when the front end has sent a command that cuts a think short (quit,
// force, new, result, setboard, "?", or the end of input). The command itself
// is acted on after the move.
bool thinkingInterrupted();

// UCI: the reply to the first "uci", then the commands until "quit".
void uciLoop();

// ---------------------------------------------------------------------------
// New games and game moves at the root. Each new position the search may
// choose among all its legal moves again.

// Sets the FEN position up as a new game: the table cleared, the search's
// memory of the last game forgotten and, from the start position, the book
// loaded (a book that cannot be loaded is reported to the front end). False,
// with nothing changed, when the position is refused.
bool newGame(const char* fen, bool withBook);
// The start position as "new" sets it up, with the book loaded only when it
// is first needed: start-up keeps the front end waiting for no book.
void newGameBookDeferred();
// Loads the book that start-up deferred, as though the game's moves had been
// played after it: called before every decision and search.
void loadPendingBook();
// The book lives in the table: after the table is resized or cleared, a game
// still in the book reads it again before its next decision.
void bookAgain();

// The table's size in megabytes, as UCI's "Hash" gives it: a power of two
// of buckets that fits. Carried out at once while no search runs, else when
// the search next stops; a size the system cannot give is reported to the
// front end and the log, and the old table kept. A game still in the book
// loads the book again into the new table.
void setTableSize(uint64_t megabytes);
// xboard's "memory N": the engine's whole memory in megabytes. The table
// gets what the search threads' own records and the endgame tables' cache
// leave of it, and follows the thread count while this setting holds; 0 ends
// the setting.
void setEngineMemory(uint64_t megabytes);
extern uint64_t engineMemory;  // 0 while no "memory" holds
// The thread count changed: the table follows it under "memory".
void fitTableToMemory();
// Clears the table at once, or when the search next stops; a game still in
// the book loads the book again.
void clearTable();
// What setTableSize and clearTable left for the search to stop, done now:
// called while no search runs.
void applyTableChanges();

bool playGameMove(Move move);
// xboard's "white" and "black": the move goes to the colour on the board and
// in the game's record, so that taking moves back and loading the book
// replay the game as the front end has it. False, with nothing changed, when
// the colour could then take the king.
bool giveGameTo(int colour);
// True when a game set up from this FEN, with the book, is the one in progress.
bool continuesGame(const char* fen);
// The steps of the game since the setup, as far as they can be taken back:
// its moves, and a turn given by "white" or "black" as move 0.
int playedMoves();
Move playedMove(int index);
// Takes back the last moves of the game, as though they had never been
// played: the board, the keys, the repetition history and the fifty-move
// clock are those of the position they were played from, and the book is
// back if the game came from the start position. False, with nothing
// changed, when the game has fewer moves.
bool takeBack(int count);

// Pondering: the reply the engine expects, made on the board while the
// opponent thinks, and then kept or taken back.
//
// The table's move for the position on the board, when it is legal there and
// the game goes on; 0 otherwise.
Move expectedReply();
// The same for the position after the move, which stays unplayed.
Move expectedReplyAfter(Move move);
// Makes the move on the board as the game's next move, without recording it.
void makeExpectedReply(Move move);
// The opponent played it: the game records it (and the log its key), and
// the board, which a search may own by now, is left alone.
void keepExpectedReply();
// Puts the board back as it was before the move, exactly.
void takeBackExpectedReply();

// ---------------------------------------------------------------------------
// Search thread

extern Event startEvent;
extern Event stoppedEvent;
extern Event startedEvent;

// Set from startSearch until stopSearch: the search threads own the root and
// the table, and the main thread leaves both alone.
extern bool searchRunning;
// The fuzzing seam: no search thread; startSearch searches on the calling
// thread, to a small node limit, and returns when it is done.
extern bool searchesInline;
// When the running search started, for its thinking output.
extern std::chrono::steady_clock::time_point searchStart;

void createSearchEvents();
void startSearchThread();
void joinSearchThread();
// Wakes the search thread on the current position, once a book that
// start-up deferred is loaded; the main thread leaves the board alone until
// stopSearch.
void startSearch();
void stopSearch();
void wakeSearchThread();

// ---------------------------------------------------------------------------
// Options, which both protocols announce and set; every change is logged.

extern bool fullClock;  // "Full clock": spend the whole control, not a share of every control
extern bool ownBook;    // "Own book" ("OwnBook" under UCI): play from the book
// Pondering: xboard's "hard" and "easy", UCI's "Ponder", which only tells
// whether the best move names the reply expected ("go ponder" always ponders).
extern bool ponder;

// The endgame tables (built with their library only): "GaviotaTbPath", folders
// separated by ';', and "GaviotaTbCache" in MB, both UCI's; xboard gives the
// path with "egtpath gaviota PATH".
extern char gaviotaTbPath[TokenSize];
extern int gaviotaTbCacheMb;
// The tables' cache in MB: the option under UCI. Under xboard, which has no
// option for it, the default until the engine takes "memory", then an eighth
// of it (1 to 1024 MB).
uint32_t tablebaseCacheMb();
// Loads the tables from the path, or resizes their cache, stopping a running
// search first; a folder that cannot be used is reported to the front end.
void loadTablebases();
void resizeTablebaseCache();
// "egtpath FORMAT PATH": only the Gaviota format is known.
void setEgtPath(const char* format, const char* path);

// Playing at a level: "Limit strength" ("UCI_LimitStrength") and "Elo"
// ("UCI_Elo"), which counts only while the limit is on.
constexpr int LowestElo = 1000;
constexpr int HighestElo = 2600;
constexpr int DefaultElo = 1800;
extern bool limitStrength;
extern int strengthElo;

// What a level searches and how it errs (strength.cpp holds the table).
struct StrengthLevel {
    uint64_t nodes;         // the node budget of a move, 0 for none
    uint32_t depth;         // the deepest iteration
    int lines;              // the lines searched, among which it chooses
    int errorCp;            // the spread of its misjudgement of a line, in centipawns
    int oversightPerMille;  // how often the error is a few times larger
    bool lowest;            // the lowest level: may miss even a mate
};
StrengthLevel strengthLevel(int elo);
// The limit holds for the next move decision: on, and no search without end.
bool strengthLimited();
// The choices follow from this seed and the position; by default the
// environment's TROVIK_STRENGTH_SEED, else the clock.
void setStrengthSeed(uint64_t seed);
// The line the level plays among the ranked lines (best first): the index.
int chooseLine(const ScoredMove* ranked, int count, const StrengthLevel& level, uint64_t positionKey);

// The settings a level overrides while it searches, as they were.
struct SavedSettings {
    bool selective;
    bool fullEvaluation;
    uint32_t threads;
    int lines;
    bool tables;
    uint32_t depthLimit;
    uint64_t nodeLimit;
    void (*report)(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation);
};
// The level's search: Selective search, Full evaluation, one thread, its
// lines, no endgame tables, its depth and node budget within any limit
// already set, and no thinking lines until the move is chosen.
SavedSettings enterStrengthLevel(const StrengthLevel& level);
void leaveStrengthLevel(const SavedSettings& saved);

// The options as xboard's features and as UCI's option lines.
void announceOptions();
// Every option at its default.
void resetOptions();
// Sets the option with this name, in either protocol's words and without
// regard to case, to the value, logs the change and carries it out. A check
// takes "1", "0", "true" or "false" (any case), a spin an integer within its
// bounds, a string any text; a button is pressed with no value (null). False,
// with nothing changed but a log entry, for an unknown name or an odd value.
bool setOption(const char* name, const char* value);

// ---------------------------------------------------------------------------
// Output in either protocol

// Set when the first word the engine read was "uci": it speaks UCI for the
// rest of its life.
extern bool uciMode;

// A search score as front ends count it: mates in moves, not plies.
struct ShownScore {
    enum Kind : uint8_t { Centipawns, Mates, Mated } kind;
    int value;  // centipawns, or the moves to the mate
};
ShownScore shownScore(int16_t score);

// Cuts the principal variation as the search logs it to the moves a front
// end is shown: without the mark of where the walk through the table ended,
// and no longer than a front end's line holds.
void keepMovesOnly(char* variation);

// A completed iteration as each protocol words its thinking line. Made on
// the search thread, in the iteration report.
struct ShownIteration {
    uint32_t depth;
    uint32_t selDepth;
    ShownScore score;
    long long milliseconds;  // since the search started
    uint64_t nodes;
    uint64_t nodesPerSecond;
    uint32_t hashfull;  // per mille
    char moves[1024];   // cut by keepMovesOnly
};
ShownIteration shownIteration(uint32_t depth, uint32_t selDepth, int16_t score, uint64_t nodes, const char* variation);

// The running search's status, from what it publishes: the main thread may
// make it at any time.
struct ShownStatus {
    long long milliseconds;  // since the search started
    uint64_t nodes;
    uint64_t nodesPerSecond;
    uint32_t hashfull;  // per mille
    uint32_t depth;     // the iteration being searched
    char move[8];       // the root move being searched, empty before the first
    uint32_t number;    // its place among the legal root moves, from 1
    uint32_t count;     // the legal root moves
};
ShownStatus shownStatus();

// ---------------------------------------------------------------------------
// Move decision, for either protocol: the book move, the think, the fallback
// move, every move excluded, and the game's end

extern bool bookMovePlayed;  // the engine's last move came from the book

enum WaitOutcome { SearchFinished, TimeSpent, Interrupted };

// Waits for the search for at most the time given, looking at what the front
// end sends every few milliseconds: a command that `interrupted` accepts
// ends the wait.
WaitOutcome waitForSearch(uint32_t milliseconds, bool (*interrupted)());

// The book's move for the current position, 0 when it has none or the
// search may not choose it.
Move bookMove();

// How a protocol asks for the engine's move.
struct MoveRequest {
    bool bookAllowed;  // the book may answer
    // xboard's ponder hit: the search already running on the position goes
    // on as the move's think.
    bool searchRunning;
    // UCI's "go ponder": called once the ponder has started on the position
    // (or the book has answered it), it returns when the ponder ends, true
    // on "ponderhit"; the move's time starts then. Null for no ponder.
    bool (*ponderUntilHit)();
    // xboard: the engine plays the move on its board and claims the game's
    // end; a position drawn already is claimed rather than played on. UCI's
    // front end keeps the game, and always gets a move while one is allowed.
    bool keepsGame;
    bool (*interrupted)();  // while the search runs: a command cuts it short
    bool (*waiting)();      // while an ended search waits for its command (UCI's "infinite")
};

// The game's end as the decision finds it, claimed by a game keeper.
enum class DrawClaim : uint8_t {
    None,
    AfterMove,  // the move repeats the position for the third time, or another rule draws
    NoMove,     // no move, and the position drawn already
    Stalemate,
};
enum class MateClaim : uint8_t { None, Mated, Mates };

struct MoveDecision {
    Move move;  // 0: none
    int16_t score;
    bool fromBook;
    bool everyMoveExcluded;  // legal moves, but none the search may choose: no move, and no claim
    bool mateFound;          // the search found a mate within its depth
    int mover;               // the side the search played
    DrawClaim draw;
    MateClaim mate;
    MoveTime time;  // the move's time, when it searched
};

// The engine's move: a book move at once, or a search timed by the time
// manager while `interrupted` watches the input; the search's result, or
// the first allowed move when it found none; with a game keeper, the move
// played and the game's end found. The search is stopped on return.
MoveDecision chooseMove(const MoveRequest& request);
