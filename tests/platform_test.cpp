/*
 * Exercises the platform layer's events, with manual and automatic reset, and a thread that blocks
 * on one until signalled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/platform.h"

TEST(Event, StartsUnsignalledAndTimesOut) {
    Event event;
    createEvent(event, true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitEventFor(event, 30));
    // The clock is read before the wait, so the measured span covers all of it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    Event event;
    createEvent(event, true);
    setEvent(event);
    EXPECT_TRUE(waitEventFor(event, 0));
    EXPECT_TRUE(waitEventFor(event, 0));
    resetEvent(event);
    EXPECT_FALSE(waitEventFor(event, 0));
}

TEST(Event, AutomaticResetReleasesOneWait) {
    Event event;
    createEvent(event, false);
    setEvent(event);
    EXPECT_TRUE(waitEventFor(event, 0));
    EXPECT_FALSE(waitEventFor(event, 0));
}

// At file scope because the thread's lambda captures nothing.
static Event handOver;
static std::atomic<int> ran;

TEST(Thread, WakesAWaiterAndJoins) {
    createEvent(handOver, false);
    ran = 0;
    std::thread thread;
    startThread(thread, [] {
        waitEvent(handOver);
        ran = 1;
    });
    // May run before the thread waits; the event stays set until a wait consumes it.
    setEvent(handOver);
    joinThread(thread);
    EXPECT_EQ(ran, 1);
}
