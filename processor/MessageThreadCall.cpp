/*
 * Hands a function to JUCE's message thread and waits a bounded time for it, or runs it directly
 * when already on that thread or when the post is refused. The caller and the posted callback race
 * on one shared state by compare-and-swap, so the function runs at most once.
 */
#include "processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace
{
struct PendingCall
{
    enum State { waiting, started, withdrawn };

    std::function<void()> function;
    std::atomic<int> state { waiting };
    juce::WaitableEvent finished { true };
};
} // namespace

bool isMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

bool callOnMessageThreadAndWait (std::function<void()> function, int timeoutMilliseconds)
{
    if (isMessageThread())
    {
        function();
        return true;
    }

    // Shared, so the posted callback still owns the call after a timed-out caller has returned.
    auto call = std::make_shared<PendingCall>();
    call->function = std::move (function);

    const bool posted = juce::MessageManager::callAsync ([call]
    {
        int expected = PendingCall::waiting;

        if (call->state.compare_exchange_strong (expected, PendingCall::started))
            call->function();

        call->finished.signal();
    });

    if (! posted)
    {
        // The message loop is shutting down: nothing else will run it.
        call->function();
        return true;
    }

    if (call->finished.wait (timeoutMilliseconds))
        return true;

    int expected = PendingCall::waiting;
    // A failed swap means the callback had already started the function, so it counts as run.
    return ! call->state.compare_exchange_strong (expected, PendingCall::withdrawn);
}
