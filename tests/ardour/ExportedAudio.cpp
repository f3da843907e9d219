/*
 * Loads 32-bit float WAV exports into memory and compares two of them. readExport fills an
 * ExportedAudio, which compare and energyFrom then consume. compare first requires both exports to
 * be valid and of the same shape, then aligns them by the first non-zero sample of each. It then
 * scans every channel for the single largest absolute sample difference, which
 * Difference::describe turns into a message.
 */
#include "ExportedAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace dravlin::ardour
{

// The start index is truncated from seconds times rate: 0.5 s at 48000 Hz starts at sample 24000.
// A start past the end leaves the sum at 0.
double ExportedAudio::energyFrom (double startSeconds) const
{
    double sum = 0.0;

    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = (int) (startSeconds * sampleRate); i < samples.getNumSamples(); ++i)
            sum += (double) samples.getSample (c, i) * samples.getSample (c, i);

    return sum;
}

ExportedAudio readExport (const juce::File& wavFile)
{
    ExportedAudio audio;
    juce::WavAudioFormat wav;
    // The true argument lets the reader delete the stream it was handed, so the stream's lifetime
    // ends with the unique_ptr.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));

    if (reader == nullptr)
    {
        audio.error = "cannot read " + wavFile.getFullPathName().toStdString();
        return audio;
    }

    // Only 32-bit float is accepted, so the compared samples are the exported floats themselves,
    // not values converted from integers.
    if (! reader->usesFloatingPointData || reader->bitsPerSample != 32)
    {
        audio.error = wavFile.getFullPathName().toStdString() + " is not a 32-bit float WAV file";
        return audio;
    }

    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The two trues in JUCE's read ask for the reader's left and right channels. The whole file is
    // read from its start into the buffer sized just above.
    audio.valid = reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);

    if (! audio.valid)
        audio.error = "cannot read the samples of " + wavFile.getFullPathName().toStdString();

    return audio;
}

namespace
{
// Far more than Ardour's own wandering, far less than the test signal's
// first 0.1 s of silence.
constexpr int largestShift = 1024;

// Returns the index of the earliest sample that is non-zero on any channel. An all-silent buffer
// gives 0, the same as a buffer that sounds from its first sample.
int firstSound (const juce::AudioBuffer<float>& samples)
{
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int c = 0; c < samples.getNumChannels(); ++c)
            if (samples.getSample (c, i) != 0.0f)
                return i;

    return 0;
}
} // namespace

std::string Difference::describe (double sampleRate) const
{
    if (! comparable)
        return "the exports differ in channels or length, or their sound starts "
               + std::to_string (shift) + " samples apart";

    return "largest difference " + std::to_string (largest) + " on channel " + std::to_string (channel)
           + " at " + std::to_string (sample / sampleRate) + " s";
}

Difference compare (const ExportedAudio& a, const ExportedAudio& b)
{
    Difference d;

    if (! a.valid || ! b.valid || a.samples.getNumChannels() != b.samples.getNumChannels()
        || a.samples.getNumSamples() != b.samples.getNumSamples())
        return d;

    // A positive shift means a sounds later. First sound at 272 in a and 256 in b gives a shift of
    // 16.
    d.shift = firstSound (a.samples) - firstSound (b.samples);

    if (std::abs (d.shift) > largestShift)
        return d;

    d.comparable = true;
    const int length = a.samples.getNumSamples();

    for (int c = 0; c < a.samples.getNumChannels(); ++c)
    {
        // The bounds keep both i and i + shift inside [0, length). With shift 16 and length 1000,
        // i runs 0..983 and reads a at 16..999. With shift -16, i runs 16..999 and reads a at
        // 0..983.
        for (int i = std::max (0, -d.shift); i < std::min (length, length - d.shift); ++i)
        {
            const float difference = std::abs (a.samples.getSample (c, i + d.shift) - b.samples.getSample (c, i));

            // NaN counts as the largest difference there is.
            if (! (difference <= d.largest))
            {
                // Infinity is stored in place of NaN because later finite differences compare <=
                // infinity and leave it in place. A stored NaN would make every later comparison
                // fail and be overwritten.
                d.largest = std::isnan (difference) ? INFINITY : difference;
                d.channel = c;
                d.sample = i;
            }
        }
    }

    return d;
}

} // namespace dravlin::ardour
