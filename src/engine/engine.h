// Engine control: the xboard command loop, the control words shared with the
// search thread, the search thread and its events, the move decision and
// time control, game moves at the root and the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>

#include "platform/platform.h"
#include "position/position.h"

// ---------------------------------------------------------------------------
// Control words

enum EngineState : int32_t { Force, Thinking, Waiting, Quit };

// Written by the main thread only; read by the search thread without a lock.
extern std::atomic<EngineState> engineState;
extern std::atomic<uint8_t> stopFlag;

// ---------------------------------------------------------------------------
// Clock settings

extern uint32_t movesPerControl;   // divisor of the budget, 40 when the front end says 0
extern uint32_t incrementMs;
extern uint32_t moveBudgetMs;      // the time allotted to the engine's next move
extern uint32_t clockMs;           // the engine's clock as the last "time" gave it

// "time": the engine's clock in centiseconds gives the next move's budget.
void setClock(long centiseconds);
// "level MPS BASE INC": BASE (minutes or minutes:seconds) is not used; INC is
// in seconds and may have a decimal fraction. A field that is not a number
// leaves its setting as it was.
void setLevel(const char* moves, const char* base, const char* increment);

// Milliseconds that no single move may reach: the clock less a margin for the
// front end's and the system's latency.
uint32_t spendableMs();

// ---------------------------------------------------------------------------
// Command loop

bool handshake();
int commandLoop();
// Reads what the front end has sent without blocking; true when it asks the
// engine to stop thinking (quit, force, new, result, setboard, "?", or the end
// of input). The command itself is acted on after the move.
bool frontEndInterrupts();

// ---------------------------------------------------------------------------
// Game moves at the root

// The position between game moves, which the notation reads while the search
// thread owns the Position.
struct GameState {
    PieceCode board[64];
    uint8_t epSquare;
    uint16_t castling;
    uint8_t whiteKing;
    uint8_t blackKing;
    int32_t sideToMove = White;
};

extern GameState gameState;

// Copies the Position's facts into the GameState (side to move included).
void refreshGameState();
bool playGameMove(Move move);

// ---------------------------------------------------------------------------
// Search thread

extern Event startEvent;
extern Event stoppedEvent;
extern Event startedEvent;

void createSearchEvents();
void startSearchThread();
void joinSearchThread();
void stopSearch();
// Stops the search once the move's budget, of which spentMs was waited, has run out.
void stopSearchWithExtraTime(uint32_t spentMs);
void wakeSearchThread();

// ---------------------------------------------------------------------------
// Move decision

extern bool bookMovePlayed;
void decideMove();

// ---------------------------------------------------------------------------
// Log: "Trovik.log", one entry per line, flushed after each, written whole
// under a lock so that the two threads' entries never interleave.

inline constexpr char LogFileName[] = "Trovik.log";

// Only the engine itself opens the log; elsewhere every entry is dropped.
void openLog(const char* fileName);

extern std::mutex logMutex;
std::ostream& logStream();

template <typename... Pieces>
void logEntry(const Pieces&... pieces) {
    std::lock_guard<std::mutex> lock(logMutex);
    std::ostream& out = logStream();
    (out << ... << pieces);
    out << '\n';
    out.flush();
}

// The game-move entry: the key's high and low words in hexadecimal.
void logKey(uint64_t key);
