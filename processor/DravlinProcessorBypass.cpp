#include "processor/DravlinProcessor.h"

#include <algorithm>

// The host's bypass switch: the dry input reaches the outputs the way the
// active path maps the buses, so bypassing moves nothing in the stereo
// image. JUCE's default would pass input 0 to output 0 only and silence the
// right side of a mono track on a stereo bus.
//
// Non-finite samples pass as they come: bypassed, the plug-in is meant to be
// transparent, and the engine, which alone needs finite input, does not run.
// Its tail waits for the end of bypass; the meters show rest, so that a
// frozen reading does not look like sound.
void DravlinProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    midiMessages.clear();
    inputLevel.store (0.0f);
    wetLevel.store (0.0f);
    duckGain.store (1.0f);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int ins = std::min (channels, getTotalNumInputChannels());
    const int outs = std::min (channels, getTotalNumOutputChannels());

    if (n <= 0)
        return;

    if (ins == 0)
    {
        buffer.clear();
        return;
    }

    if (ins == 1 && outs >= 2)
    {
        buffer.copyFrom (1, 0, buffer.getReadPointer (0), n);
    }
    else if (ins >= 2 && outs == 1)
    {
        // The same sum, rounded the same way, as the active mono output.
        auto* mixed = buffer.getWritePointer (0);
        const auto* right = buffer.getReadPointer (1);

        for (int i = 0; i < n; ++i)
            mixed[i] = 0.5f * mixed[i] + 0.5f * right[i];
    }

    for (int channel = std::max (outs, 0); channel < channels; ++channel)
        buffer.clear (channel, 0, n);
}
