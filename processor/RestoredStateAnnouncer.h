#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Tells the host and JUCE's edit controller, from the message thread, the
// values a state restore has just set.
//
// A host that chooses a program and then at once restores a saved state (as
// hosts do when reopening a project) may still hold the program's values,
// queued for the next processed block; delivered after the restore, they would
// undo it. Told the restored values after them, the host queues those last.
// Values changed during a restore are not passed on by the VST3 client itself,
// so this must run after the restore has returned: a moment later, from a
// timer, so that the client has surely left the restore by then.
class RestoredStateAnnouncer : private juce::Timer
{
public:
    static constexpr int maxParameters = 16;

    explicit RestoredStateAnnouncer (juce::AudioProcessor& processorToAnnounce);
    ~RestoredStateAnnouncer() override;

    // Records the parameters' current values; the message thread passes them
    // on soon after. Callable from any thread but the audio thread.
    void announceCurrentValues();

private:
    void timerCallback() override;

    static constexpr int delayMilliseconds = 10;

    juce::AudioProcessor& processor;
    std::array<std::atomic<float>, maxParameters> values {};
};
