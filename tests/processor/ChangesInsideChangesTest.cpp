// Program changes and restores reach the processor from a host's threads, and
// from inside the calls a change makes to the host: JUCE calls the host's
// beginEdit/performEdit/endEdit while it holds the parameter's lock, and a host
// may change the program or restore there. Whatever the nesting or the
// interleaving, the change that began last wins whole, and none waits for
// another while it holds a parameter's lock.

#include "ProcessorTestSupport.h"
#include "../Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
juce::MemoryBlock savedAt (int program, float niva)
{
    DravlinProcessor processor;
    processor.setCurrentProgram (program);
    setPlainValue (processor, "kondens", 0.45f);
    setPlainValue (processor, "niva", niva);
    return stateOf (processor);
}

// One event a thread waits for, never for long: a deadlock fails the wait.
struct Event
{
    bool waitFor()
    {
        std::unique_lock lock (mutex);
        return signalled.wait_for (lock, std::chrono::seconds (10), [this] { return happened; });
    }

    void signal()
    {
        {
            const std::scoped_lock lock (mutex);
            happened = true;
        }

        signalled.notify_all();
    }

    std::mutex mutex;
    std::condition_variable signalled;
    bool happened = false;
};
} // namespace

// Inside the host's call for the first value of a program change or restore,
// the host restores, changes the program or edits: what it does there comes
// after the change, and the outcome is the same as when the two follow one
// another.
TEST (ChangesInsideChanges, WhatTheHostDoesInsideAChangeComesAfterIt)
{
    using Step = std::function<void (DravlinProcessor&)>;

    const auto restore = [] (juce::MemoryBlock state) -> Step
    {
        return [state] (DravlinProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); };
    };

    const auto program = [] (int index) -> Step { return [index] (DravlinProcessor& p) { p.setCurrentProgram (index); }; };

    const auto both = [] (Step first, Step second) -> Step
    {
        return [=] (DravlinProcessor& p) { first (p); second (p); };
    };

    const Step edits = [] (DravlinProcessor& p) { setPlainValue (p, "kondens", 0.9f); setPlainValue (p, "niva", -20.0f); };

    const struct
    {
        const char* name;
        Step outer, inner;
    } cases[] {
        { "a program change, a restore inside it", program (7), restore (savedAt (2, -4.0f)) },
        { "a program change, another inside it", program (7), program (2) },
        { "a restore, another restore and a program change inside it",
          restore (savedAt (2, -10.0f)), both (restore (savedAt (5, -4.0f)), program (7)) },
        { "a program change, a restore and then edits inside it", program (7), both (restore (savedAt (2, -6.0f)), edits) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        DravlinProcessor expected;
        c.outer (expected);
        c.inner (expected);

        DravlinProcessor processor;
        OnceInside inside ([&] { c.inner (processor); });
        processor.parameterTree.addParameterListener ("lengd", &inside);
        c.outer (processor);
        processor.parameterTree.removeParameterListener ("lengd", &inside);

        ASSERT_TRUE (inside.called);
        EXPECT_EQ (processor.getCurrentProgram(), expected.getCurrentProgram());
        EXPECT_EQ (allRawValues (processor), allRawValues (expected));
        EXPECT_EQ (stateOf (processor), stateOf (expected));
    }
}

// A host changes the program on one thread, which sets lengd and then needs
// diameter's lock; meanwhile, inside the call for an edit of diameter (that
// lock held), its UI thread changes the program too. Neither waits for the
// other, and the program chosen last wins whole.
TEST (ChangesInsideChanges, TwoThreadsChangingProgramsNeverDeadlock)
{
    DravlinProcessor processor;
    auto watchdog = std::make_unique<Watchdog> (std::chrono::seconds (30), "two program changes");
    Event hostThreadSetLengd, uiThreadHoldsDiameter;

    OnceInside afterLengd ([&]
    {
        hostThreadSetLengd.signal();
        EXPECT_TRUE (uiThreadHoldsDiameter.waitFor());
    });

    OnceInside insideDiameter ([&]
    {
        uiThreadHoldsDiameter.signal();
        EXPECT_TRUE (hostThreadSetLengd.waitFor());
        std::this_thread::sleep_for (std::chrono::milliseconds (20));  // the host thread reaches diameter's lock
        processor.setCurrentProgram (2);
    });

    processor.parameterTree.addParameterListener ("lengd", &afterLengd);
    std::thread hostThread ([&] { processor.setCurrentProgram (7); });
    EXPECT_TRUE (hostThreadSetLengd.waitFor());
    processor.parameterTree.addParameterListener ("diameter", &insideDiameter);
    setPlainValue (processor, "diameter", 400.0f);
    hostThread.join();

    watchdog.reset();
    processor.parameterTree.removeParameterListener ("lengd", &afterLengd);
    processor.parameterTree.removeParameterListener ("diameter", &insideDiameter);

    DravlinProcessor expected;
    expected.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (allRawValues (processor), allRawValues (expected));
}
