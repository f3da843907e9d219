// Audio through the hosted plug-in: every bus layout a host may choose, the
// sample rates and block sizes hosts use, and input that other plug-ins may
// send. The output must stay finite, free of subnormals and within ±1 (the
// soft clipper's bound), and a non-silent input must give a non-silent output.

#include "HostFixture.h"

#include <iterator>
#include <limits>

namespace dravlin::host
{
namespace
{
class Processing : public HostedPlugin {};

void expectHealthy (const juce::AudioBuffer<float>& output)
{
    const auto stats = analyse (output);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_FALSE (stats.anySubnormal);
    EXPECT_LE (stats.peak, 1.0f);

    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        EXPECT_GT (output.getRMSLevel (ch, 0, output.getNumSamples()), 1.0e-3f) << "channel " << ch << " is silent";
}
} // namespace

TEST_F (Processing, EveryMonoAndStereoLayout)
{
    struct Layout { int in, out; };

    for (const auto layout : { Layout { 2, 2 }, Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 1 } })
    {
        SCOPED_TRACE (std::to_string (layout.in) + " in, " + std::to_string (layout.out) + " out");
        ASSERT_TRUE (prepare (*plugin, layout.in, layout.out, 48000.0, 512));

        const auto input = makeTestSignal (layout.in, 48000, 48000.0);
        expectHealthy (render (*plugin, input, layout.out, 512));
    }
}

TEST_F (Processing, LayoutsBeyondStereoAreRefused)
{
    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
}

TEST_F (Processing, SampleRatesAndBlockSizes)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        for (const int blockSize : { 1, 64, 1024 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize));
            ASSERT_TRUE (prepare (*plugin, 2, 2, rate, blockSize));

            const auto input = makeTestSignal (2, (int) (rate * 0.25), rate);
            expectHealthy (render (*plugin, input, 2, blockSize));
        }
    }
}

// A VST3 host never sends more samples than it announced (JUCE 7.0.5's
// client would overrun its own buffers), but it may send any fewer, empty
// blocks included (to flush parameters).
TEST_F (Processing, EmptyAndShortBlocksBetweenFullOnes)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    plugin->processBlock (empty, midi);

    const auto input = makeTestSignal (2, 48000, 48000.0);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const int pattern[] { 512, 0, 1, 37, 512, 300 };

    for (int start = 0, step = 0; start < input.getNumSamples(); ++step)
    {
        const int n = juce::jmin (pattern[step % (int) std::size (pattern)], input.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, n);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);

        start += n;
    }

    expectHealthy (output);
}

TEST_F (Processing, LoudAndNonFiniteInputGivesBoundedFiniteOutput)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    auto input = makeTestSignal (2, 48000, 48000.0);
    input.applyGain (8.0f);
    // Single bad samples, as a faulty plug-in upstream might send.
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 2000, std::numeric_limits<float>::infinity());
    input.setSample (0, 3000, -std::numeric_limits<float>::infinity());
    // Finite but huge, as an unstable filter upstream passes on its way to infinity.
    input.setSample (0, 4000, std::numeric_limits<float>::max());
    input.setSample (1, 4000, std::numeric_limits<float>::max());

    const auto output = render (*plugin, input, 2, 512);
    expectHealthy (output);

    // The sound goes on after the bad samples.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (output.getRMSLevel (ch, 24000, 24000), 1.0e-3f);
}

} // namespace dravlin::host
