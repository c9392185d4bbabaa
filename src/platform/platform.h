// The little the engine needs from the system: events, one thread, and
// unbuffered standard input and output.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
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
// The front end may interrupt the engine at every move; it must not die of it.
void ignoreInterrupts();
