/*
 * Carries out the engine's system calls with the C++ standard library and POSIX. An event's flag
 * is changed and tested under its mutex, so a signal sent before the wait begins is not lost.
 * Output goes through stdio, while input is polled and read straight from descriptor 0, past any
 * stdio buffer. Mapped memory is trimmed to exactly the size asked for, so unmapMemory takes that
 * same size.
 */
#include "platform/platform.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstring>

std::atomic<EngineState> engineState{Waiting};
std::atomic<uint8_t> stopFlag{0};

void createEvent(Event& event, bool manualReset) {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.signalled = false;
    event.manualReset = manualReset;
}

void setEvent(Event& event) {
    {
        std::lock_guard<std::mutex> lock(event.mutex);
        event.signalled = true;
    }
    // Notified after the lock is released, so a woken thread need not wait for it. An automatic
    // event lets one waiter through, so waking one is enough.
    if (event.manualReset)
        event.changed.notify_all();
    else
        event.changed.notify_one();
}

void resetEvent(Event& event) {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.signalled = false;
}

void waitEvent(Event& event) {
    std::unique_lock<std::mutex> lock(event.mutex);
    // The predicate absorbs spurious wakeups and returns at once when the event is already
    // signalled.
    event.changed.wait(lock, [&] { return event.signalled; });
    if (!event.manualReset)
        event.signalled = false;
}

bool waitEventFor(Event& event, uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(event.mutex);
    if (!event.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return event.signalled; }))
        return false;
    if (!event.manualReset)
        event.signalled = false;
    return true;
}

void startThread(std::thread& thread, void (*routine)()) { thread = std::thread(routine); }

void joinThread(std::thread& thread) {
    // Joining a thread that was never started or is already joined would throw.
    if (thread.joinable())
        thread.join();
}

void makeStdioUnbuffered() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::fflush(nullptr);
}

void sendToFrontEnd(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the full text needs, so 600 characters are cut to the 511 that
    // fit; a negative result prints nothing.
    if (length > 0)
        std::fwrite(text, 1, std::min<size_t>(size_t(length), sizeof text - 1), stdout);
}

bool inputPending() {
    pollfd input = {0, POLLIN, 0};
    // End of input also counts as pending; readInput then returns 0.
    return poll(&input, 1, 0) > 0;
}

long readInput(char* buffer, unsigned long size) {
    for (;;) {
        ssize_t n = read(0, buffer, size);
        if (n >= 0)
            return long(n);
        // A read broken off by a signal is tried again; other errors are reported as end of input.
        if (errno != EINTR)
            return 0;
    }
}

bool besideProgram(const char* relative, char* path, unsigned long size) {
    ssize_t length = readlink("/proc/self/exe", path, size);
    // readlink adds no terminator and cuts silently, so a result that fills the buffer is refused.
    if (length <= 0 || size_t(length) >= size)
        return false;
    path[length] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return false;
    slash[1] = 0;
    size_t used = size_t(slash + 1 - path);
    // A result equal to the space left means the terminator did not fit and the name was cut.
    return std::snprintf(path + used, size - used, "%s", relative) < int(size - used);
}

void ignoreInterrupts() { std::signal(SIGINT, SIG_IGN); }

void adviseLargePages(void* start, unsigned long size) {
#ifdef MADV_HUGEPAGE
    madvise(start, size, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

void* mapMemory(unsigned long size) {
    // Mapped with a large page to spare, then cut to an aligned start.
    const unsigned long mapped = size + LargePageSize;
    // The sum wrapped round.
    if (mapped < size)
        return nullptr;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    // Rounds up to the next boundary. For 8 MiB mapped at 3 MiB, the range 3 to 13 becomes 4 to
    // 12, and 1 MiB is returned at each end.
    const uintptr_t aligned = (first + LargePageSize - 1) & ~uintptr_t(LargePageSize - 1);
    if (aligned > first)
        munmap(start, aligned - first);
    const uintptr_t end = first + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    adviseLargePages(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<void*>(aligned);
}

void unmapMemory(void* start, unsigned long size) {
    if (start)
        munmap(start, size);
}
