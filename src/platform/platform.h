// The little the engine needs from the system: events, one thread,
// unbuffered standard input and output, the log, and the control words
// through which the engine steers its search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>

// An event is signalled or not. A manual-reset event stays signalled until it
// is reset; an automatic-reset event releases one waiter and resets itself.
struct Event {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = false;
};

void createEvent(Event& event, bool manualReset);
void setEvent(Event& event);
void resetEvent(Event& event);
void waitEvent(Event& event);
// Waits at most the given milliseconds; true when the event was signalled.
bool waitEventFor(Event& event, uint32_t milliseconds);

void startThread(std::thread& thread, void (*routine)());
void joinThread(std::thread& thread);

// Every line printed reaches the front end at once.
void makeStdioUnbuffered();
// Formats text for the front end and writes it in one piece, so that the
// front end never reads half a line.
void sendToFrontEnd(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when standard input can be read without blocking.
bool inputPending();
// Reads what standard input holds, waiting for at least one byte; 0 at the
// end of input.
long readInput(char* buffer, unsigned long size);
// The path of a file given relative to the directory of the running
// program; false when it cannot be found out or does not fit.
bool besideProgram(const char* relative, char* path, unsigned long size);
// The front end may interrupt the engine at every move; it must not die of it.
void ignoreInterrupts();
// Asks the system to back the memory with large pages, where it can: fewer
// page faults when it is first written and fewer TLB misses after. The range
// should be aligned to LargePageSize.
constexpr unsigned long LargePageSize = 2ul << 20;
void adviseLargePages(void* start, unsigned long size);
// Memory of the size, aligned to LargePageSize and advised to use large
// pages, zero and not yet backed: the system backs each page when it is
// first written. Null when the system refuses it.
void* mapMemory(unsigned long size);
void unmapMemory(void* start, unsigned long size);

// ---------------------------------------------------------------------------
// Control words

enum EngineState : int32_t { Force, Thinking, Waiting, Quit };

// Written by the main thread only; read by the search thread without a lock.
extern std::atomic<EngineState> engineState;
extern std::atomic<uint8_t> stopFlag;

// ---------------------------------------------------------------------------
// Log: "Trovik.log", one entry per line, flushed after each, written whole
// under a lock so that the two threads' entries never interleave.

inline constexpr char LogFileName[] = "Trovik.log";

// Only the engine itself opens the log; elsewhere every entry is dropped.
void openLog(const char* fileName);

extern std::mutex logMutex;
std::ostream& logStream();

template <typename... Pieces> void logEntry(const Pieces&... pieces) {
    std::lock_guard<std::mutex> lock(logMutex);
    std::ostream& out = logStream();
    (out << ... << pieces);
    out << '\n';
    out.flush();
}

// The game-move entry: the key's high and low words in hexadecimal.
void logKey(uint64_t key);
