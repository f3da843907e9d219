// The host's bypass switch, in-process: the dry input mapped the way the
// active path maps the buses, samples untouched, nothing allocated.

#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

TEST (Bypass, PassesTheDryInputMappedLikeTheActivePathForEveryLayout)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Layout { int in, out; };

    for (const auto layout : { Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 1 }, Layout { 2, 2 } })
    {
        const auto label = std::to_string (layout.in) + " in, " + std::to_string (layout.out) + " out";
        const auto set = [] (int channels)
        {
            return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        };

        DravlinProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set (layout.in));
        buses.outputBuses.add (set (layout.out));
        ASSERT_TRUE (processor.setBusesLayout (buses)) << label;
        processor.prepareToPlay (48000.0, 256);

        // A block of sound first, so that the meters have something to show.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise (256, 90 + ch).data(), 256);
        processor.processBlock (buffer, midi);
        ASSERT_GT (processor.inputLevel.load(), 0.0f) << label;

        const auto left = noise (256, 1), right = noise (256, 2);
        buffer.copyFrom (0, 0, left.data(), 256);
        buffer.copyFrom (1, 0, right.data(), 256);  // with a mono input, only what the host left there
        buffer.setSample (0, 7, nan);
        buffer.setSample (1, 9, -inf);
        midi.ensureSize (64);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

        {
            AllocationCounter allocations;
            processor.processBlockBypassed (buffer, midi);

            if (AllocationCounter::available())  // where it is not, AllocationCounter.SeesMallocAndNew says skipped
                EXPECT_EQ (allocations.count(), 0) << label;
        }

        EXPECT_TRUE (midi.isEmpty()) << label;
        EXPECT_EQ (processor.inputLevel.load(), 0.0f) << label;
        EXPECT_EQ (processor.wetLevel.load(), 0.0f) << label;
        EXPECT_EQ (processor.duckGain.load(), 1.0f) << label;

        for (int i = 0; i < 256; ++i)
        {
            const float l = i == 7 ? nan : left[(size_t) i];
            const float r = i == 9 ? -inf : right[(size_t) i];
            const float expected[2] { layout.out == 2 || layout.in == 1 ? l : 0.5f * l + 0.5f * r,
                                      layout.out == 1 ? 0.0f : layout.in == 1 ? l : r };

            for (int ch = 0; ch < 2; ++ch)
            {
                const float got = buffer.getSample (ch, i);
                // Bit for bit, NaN included: bypassed, the plug-in is transparent.
                ASSERT_TRUE (got == expected[ch] || (std::isnan (got) && std::isnan (expected[ch])))
                    << label << ", channel " << ch << ", sample " << i << ": " << got << " != " << expected[ch];
            }
        }
    }
}
