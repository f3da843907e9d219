// Program changes and restores reach the processor from a host's threads, and
// from inside the calls a change makes to the host: JUCE calls the host's
// beginEdit/performEdit/endEdit while it holds the parameter's lock, and a host
// may change the program or restore there. Whatever the nesting or the
// interleaving, the change that began last wins whole, and none waits for
// another while it holds a parameter's lock.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Calls `call` once, from inside the first change of a parameter: with that
// parameter's lock held, as the host's endEdit is called.
struct OnceInside : juce::AudioProcessorValueTreeState::Listener
{
    explicit OnceInside (std::function<void()> f) : call (std::move (f)) {}

    void parameterChanged (const juce::String&, float) override
    {
        if (! called)
        {
            called = true;
            call();
        }
    }

    std::function<void()> call;
    bool called = false;
};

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

// The editor chooses program 7; inside the host's call for its first value the
// host restores a state saved at program 2, or chooses program 2: that comes
// after, and wins whole.
TEST (ChangesInsideChanges, AChangeMadeInsideAnotherWinsWhole)
{
    const auto saved = savedAt (2, -4.0f);

    const std::pair<const char*, std::function<void (DravlinProcessor&)>> inner[] {
        { "a restore", [&] (DravlinProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "a program change", [] (DravlinProcessor& p) { p.setCurrentProgram (2); } },
    };

    for (const auto& [name, change] : inner)
    {
        SCOPED_TRACE (name);

        DravlinProcessor expected;
        change (expected);

        DravlinProcessor processor;
        OnceInside inside ([&] { change (processor); });
        processor.parameterTree.addParameterListener ("lengd", &inside);
        processor.setCurrentProgram (7);
        processor.parameterTree.removeParameterListener ("lengd", &inside);

        EXPECT_EQ (processor.getCurrentProgram(), 2);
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
    std::atomic<bool> finished { false };
    std::thread watchdog ([&]
    {
        for (int waited = 0; waited < 600 && ! finished; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (! finished)
        {
            std::fprintf (stderr, "FAILED: two program changes deadlocked\n");
            std::fflush (stderr);
            std::_Exit (1);
        }
    });

    DravlinProcessor processor;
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

    finished = true;
    watchdog.join();
    processor.parameterTree.removeParameterListener ("lengd", &afterLengd);
    processor.parameterTree.removeParameterListener ("diameter", &insideDiameter);

    DravlinProcessor expected;
    expected.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (allRawValues (processor), allRawValues (expected));
}
