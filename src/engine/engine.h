// Engine control: the xboard command loop, the search thread and its events,
// the move decision and time control, new games and game moves at the root.
// The top layer: it drives the search and owns the game.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "position/position.h"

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
// New games and game moves at the root

// Sets the FEN position up as a new game: the table cleared, the search's
// memory of the last game forgotten and, from the start position, the book
// loaded (a book that cannot be loaded is reported to the front end). False,
// with nothing changed, when the position is refused.
bool newGame(const char* fen, bool withBook);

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
