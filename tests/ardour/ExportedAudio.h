#pragma once

// Reading what Ardour exported and comparing two exports sample by sample.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>

namespace dravlin::ardour
{

struct ExportedAudio
{
    bool valid = false;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> samples;
    std::string error;

    // Sum of squares of every channel from `startSeconds` on.
    double energyFrom (double startSeconds) const;
};

ExportedAudio readExport (const juce::File& wavFile);

struct Difference
{
    bool comparable = false;  // same channels and length, sound starts close together
    int shift = 0;            // samples a starts later than b
    float largest = 0.0f;     // largest absolute difference of one sample
    int channel = 0;
    int sample = 0;           // where in b the largest difference lies

    std::string describe (double sampleRate) const;
};

// Compares a and b sample by sample, aligned on the first sample that is not
// silent. Where an Ardour export starts, relative to the transport position
// the test signal follows, varies from process to process by a few samples
// (the signal's first impulse lands 256 or 272 samples late).
Difference compare (const ExportedAudio& a, const ExportedAudio& b);

} // namespace dravlin::ardour
