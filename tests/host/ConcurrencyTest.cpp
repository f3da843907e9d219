// A host's threads at once: its audio thread keeps processing while the
// message thread automates parameters, changes programs and saves the state.

#include "HostFixture.h"

#include <atomic>
#include <thread>

namespace dravlin::host
{
namespace
{
class Concurrency : public HostedPlugin {};
} // namespace

TEST_F (Concurrency, ChangesAndSavesWhileTheAudioThreadProcesses)
{
    constexpr int blockSize = 256;
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, blockSize));

    const auto input = makeTestSignal (2, 48000, 48000.0);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, badBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // Start moves on a block at a time and wraps modulo 47744 (48000 − 256), so every copy
        // stays inside the input: 47616 + 256 = 47872 wraps to 128.
        for (int start = 0; running.load(); start = (start + blockSize) % (input.getNumSamples() - blockSize))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, blockSize);

            // The block is processed in place, so it is refilled from the input on every pass.
            plugin->processBlock (block, midi);

            const auto stats = analyse (block);
            // Failures are only counted here; the main thread checks the count after the join.
            if (! stats.allFinite || stats.anySubnormal || stats.peak > 1.0f)
                ++badBlocks;

            ++blocks;
        }
    });

    const auto& params = plugin->getParameters();
    juce::Random random (7);

    for (int round = 0; round < 40; ++round)
    {
        // nextInt (11) picks one of parameters 0 to 10 and gives it a value in [0, 1).
        params[random.nextInt (11)]->setValueNotifyingHost (random.nextFloat());

        // Rounds 0, 5, …, 35 change the program eight times; rounds 0, 8, 16, 24 and 32 save five
        // times.
        if (round % 5 == 0)
            plugin->setCurrentProgram (random.nextInt (40));

        if (round % 8 == 0)
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            EXPECT_GT (state.getSize(), 0u);
        }

        pumpMessages (10);
    }

    // The join must come before the counts are read, so that they are final and the lambda's
    // references are still valid.
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
}

} // namespace dravlin::host
