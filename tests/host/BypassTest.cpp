// The host's bypass switch: bypassed, the dry input reaches the outputs the
// way the active plug-in maps the buses (a mono track on a stereo bus stays in
// the middle), and switching while audio runs gives only finite samples.

#include "HostFixture.h"

#include <iterator>
#include <string>

namespace dravlin::host
{
namespace
{
class Bypass : public HostedPlugin
{
protected:
    void SetUp() override
    {
        HostedPlugin::SetUp();
        ASSERT_NE (plugin, nullptr);
        bypass = findParameter (*plugin, "Bypass");
        ASSERT_NE (bypass, nullptr);
    }

    juce::AudioProcessorParameter* bypass = nullptr;
};

struct Layout { int in, out; };
constexpr Layout layouts[] { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } };

std::string describe (Layout layout)
{
    return std::to_string (layout.in) + " in, " + std::to_string (layout.out) + " out";
}

// Output channel `ch` at sample i as the active path maps the buses, from the
// dry input.
float dryMapped (const juce::AudioBuffer<float>& input, Layout layout, int ch, int i)
{
    const float left = input.getSample (0, i);

    if (layout.in == 1)
        return left;

    const float right = input.getSample (1, i);
    return layout.out == 1 ? 0.5f * left + 0.5f * right : (ch == 0 ? left : right);
}

// The first sample (channel, index) where `output` differs from the dry input
// mapped over samples [start, end), or an empty text.
std::string firstDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                             Layout layout, int start, int end)
{
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            if (output.getSample (ch, i) != dryMapped (input, layout, ch, i))
                return "channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ": "
                     + std::to_string (output.getSample (ch, i)) + " instead of "
                     + std::to_string (dryMapped (input, layout, ch, i));
    return {};
}
} // namespace

TEST_F (Bypass, EveryLayoutPassesTheDryInputMappedLikeTheActivePlugin)
{
    bypass->setValue (1.0f);

    for (const auto layout : layouts)
    {
        SCOPED_TRACE (describe (layout));
        ASSERT_TRUE (prepare (*plugin, layout.in, layout.out, 48000.0, 512));

        const auto input = makeTestSignal (layout.in, 24000, 48000.0);
        const auto output = render (*plugin, input, layout.out, 512);
        EXPECT_EQ (firstDifference (output, input, layout, 0, input.getNumSamples()), "");
    }
}

TEST_F (Bypass, SwitchingWhileAudioRunsGivesFiniteSamplesAndTheDrySignalWhileBypassed)
{
    constexpr int blockSize = 256;
    const bool bypassedBlocks[] { false, false, true, true, false, true, false, false, true, false, false, false };

    for (const auto layout : layouts)
    {
        SCOPED_TRACE (describe (layout));
        bypass->setValue (0.0f);
        ASSERT_TRUE (prepare (*plugin, layout.in, layout.out, 48000.0, blockSize));

        // Loud noise throughout, so that the room is full when bypass ends.
        juce::AudioBuffer<float> input (layout.in, blockSize * (int) std::size (bypassedBlocks));
        juce::Random random (17);
        for (int ch = 0; ch < layout.in; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() * 1.8f - 0.9f);

        for (size_t block = 0; block < std::size (bypassedBlocks); ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            bypass->setValue (bypassedBlocks[block] ? 1.0f : 0.0f);

            const int start = (int) block * blockSize;
            juce::AudioBuffer<float> part (layout.in, blockSize);
            for (int ch = 0; ch < layout.in; ++ch)
                part.copyFrom (ch, 0, input, ch, start, blockSize);

            const auto output = render (*plugin, part, layout.out, blockSize);
            const auto stats = analyse (output);
            EXPECT_TRUE (stats.allFinite);
            EXPECT_FALSE (stats.anySubnormal);

            if (bypassedBlocks[block])
                EXPECT_EQ (firstDifference (output, part, layout, 0, blockSize), "");
            else
                EXPECT_NE (firstDifference (output, part, layout, 0, blockSize), "") << "the room plays again";
        }
    }

    bypass->setValue (0.0f);
}
} // namespace dravlin::host
