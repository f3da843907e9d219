// Running a function on the message thread for a host's thread, which waits
// for it, but never forever.

#include "processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own step of its Linux message loop; with modal loops off there is no
// public call that delivers pending messages and returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// Runs the message loop on this (the message) thread until done is set.
void dispatchUntil (const std::atomic<bool>& done)
{
    for (int i = 0; i < 5000 && ! done.load(); ++i)
    {
        runPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

TEST (MessageThreadCall, OnTheMessageThreadItRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE (callOnMessageThreadAndWait ([&] { ran = true; }, 1000));
    EXPECT_TRUE (ran);
}

TEST (MessageThreadCall, FromAnotherThreadItRunsOnTheMessageThreadBeforeReturning)
{
    std::atomic<bool> ranOnMessageThread { false }, returned { false }, result { false };

    std::thread caller ([&]
    {
        result = callOnMessageThreadAndWait ([&]
        {
            ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }, 5000);
        returned = true;
    });

    dispatchUntil (returned);
    caller.join();

    EXPECT_TRUE (result.load());
    EXPECT_TRUE (ranOnMessageThread.load());
}

// A message thread that does not come round in time: the caller gets false
// and the function never runs, not even when the message loop runs later, so
// the caller may safely do the work itself.
TEST (MessageThreadCall, ABlockedMessageThreadWithdrawsTheCall)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> result { true }, returned { false };

    std::thread caller ([&]
    {
        result = callOnMessageThreadAndWait ([&] { ++runs; }, 50);
        returned = true;
    });

    // This (the message) thread is busy elsewhere until the caller gives up.
    while (! returned.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    caller.join();
    runPendingMessages();

    EXPECT_FALSE (result.load());
    EXPECT_EQ (runs.load(), 0);
}
