#pragma once

#include <functional>

// Runs a function on JUCE's message thread and waits for it to finish.
//
// JUCE's VST3 client keeps its edit controller (the values a host reads) in
// step with the parameters only for changes made on the message thread; a
// change made on any other thread is held back until the next processed block
// and never reaches the controller itself. On Linux the client runs a message
// thread of its own, so hosts call from a thread that is not it.
//
// Returns true when the function ran: at once if this is the message thread
// or there is no message manager, otherwise on the message thread. The wait
// is bounded so that a host thread can never be stuck behind a busy or
// blocked message thread: if the function has not started within
// timeoutMilliseconds it is withdrawn and the call returns false (the caller
// decides what to do instead); if it has started, the call returns true
// without waiting for the end.
bool callOnMessageThreadAndWait (std::function<void()> function, int timeoutMilliseconds);

// True on JUCE's message thread, and where there is no message manager (no
// message thread to hand work to).
bool isMessageThread();
