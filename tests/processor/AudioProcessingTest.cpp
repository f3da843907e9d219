/*
 * Drives DravlinProcessor through processBlock as a host would and checks its buses, its identity,
 * the tempo-synced intake time, its routing of mono and stereo, its handling of empty, non-finite
 * and huge input, blocks longer than prepared, and allocations on the audio path. Most audio tests
 * build a ReferenceEngine after prepareToPlay at the same sample rate. After each processed block
 * they feed it processor.readParameters() and the same input, then require the processor's output
 * to match it sample for sample. Every test makes its own processor, so no state carries from one
 * test to the next.
 */
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;

// A play head the tests steer: with hasPosition false it reports no position at all, and otherwise
// a position whose tempo is set only while bpm holds a value, NaN included.
struct TestPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

const juce::AudioChannelSet mono = juce::AudioChannelSet::mono();
const juce::AudioChannelSet stereo = juce::AudioChannelSet::stereo();

// ASSERT_TRUE here only returns from this helper, so a rejected layout is reported as a failure
// while the calling test keeps running with the previous layout.
void useLayout (DravlinProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

// The buffer's length comes from `left`; every caller passes two vectors of equal length.
juce::AudioBuffer<float> bufferOf (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

// A fresh empty MidiBuffer each call, since these tests never look at the MIDI that comes out.
void process (DravlinProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (AudioProcessor, IdentityBusesAndDefaultsOfANewProcessor)
{
    DravlinProcessor processor;
    EXPECT_EQ (processor.getName(), "DRAVLIN");
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    // Before any block the meters read zero, the duck gain is unity and the intake time is 121 ms;
    // the empty-block test relies on the 121 to show that nothing was published.
    EXPECT_EQ (processor.inputLevel.load(), 0.0f);
    EXPECT_EQ (processor.wetLevel.load(), 0.0f);
    EXPECT_EQ (processor.duckGain.load(), 1.0f);
    EXPECT_EQ (processor.insugMs.load(), 121.0f);
}

// Any pairing of mono and stereo is accepted on input and output; a disabled bus on either side,
// or any set with more channels, is refused.
TEST (AudioProcessor, AcceptsMonoOrStereoOnEachSideAndNothingElse)
{
    DravlinProcessor processor;
    const juce::AudioChannelSet disabled;
    struct Case { juce::AudioChannelSet in, out; bool supported; };
    const Case cases[] = {
        { mono, mono, true }, { mono, stereo, true }, { stereo, mono, true }, { stereo, stereo, true },
        { disabled, stereo, false }, { stereo, disabled, false }, { disabled, disabled, false },
        { juce::AudioChannelSet::createLCR(), stereo, false },
        { stereo, juce::AudioChannelSet::createLCR(), false },
        { stereo, juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Indices 1 to 4 take 1/32, 1/16, 1/8 and 1/4 of a whole note, 240000 / bpm ms: at 120 BPM that is
// 2000 ms, giving 62.5, 125, 250 and 500. Index 0 or below returns freeMs unchanged, and above 4
// acts as 4. The tempo is clamped to 40..300, so 30 BPM gives 6000 / 4 = 1500 and 400 BPM gives
// 800 / 32 = 25.
TEST (AudioProcessor, TempoSyncTable)
{
    struct Case { int index; float bpm; float freeMs; float expected; };
    const Case cases[] = {
        { 0, 120.0f, 77.0f, 77.0f },   // FRI: the insug parameter as set
        { -1, 120.0f, 77.0f, 77.0f },
        { 1, 120.0f, 77.0f, 62.5f },
        { 2, 120.0f, 77.0f, 125.0f },
        { 3, 120.0f, 77.0f, 250.0f },
        { 4, 120.0f, 77.0f, 500.0f },
        { 2, 124.0f, 77.0f, 240000.0f / 124.0f * 0.0625f },
        { 4, 30.0f, 77.0f, 1500.0f },  // tempo limited to 40
        { 1, 400.0f, 77.0f, 25.0f },   // tempo limited to 300
        { 1, 300.0f, 77.0f, 25.0f },
        { 4, 40.0f, 77.0f, 1500.0f },
        { 9, 120.0f, 77.0f, 500.0f },  // above 4 uses the quarter
    };

    for (const auto& c : cases)
        EXPECT_EQ (DravlinProcessor::tempoSyncedInsugMs (c.index, c.bpm, c.freeMs), c.expected)
            << "index " << c.index << " at " << c.bpm << " BPM";

    // 240000 / 124 = 1935.48 ms, times 0.0625 is 120.97 ms; freeMs of zero plays no part while a
    // note value is chosen.
    EXPECT_FLOAT_EQ (DravlinProcessor::tempoSyncedInsugMs (2, 124.0f, 0.0f), 120.96774f);
}

// Without a play head the processor times the intake at 124 BPM. Once a host tempo of 120 arrives,
// a position without tempo, no position, or a NaN tempo all keep 125 ms instead of falling back to
// 124.
TEST (AudioProcessor, PublishesTheIntakeTimeFromTheHostTempoAndKeepsTheLastTempo)
{
    DravlinProcessor processor;  // program 0: synk 1/16
    processor.prepareToPlay (sampleRate, 64);
    juce::AudioBuffer<float> buffer (2, 64);

    buffer.clear();
    process (processor, buffer);  // no play head: 124 BPM
    EXPECT_FLOAT_EQ (processor.insugMs.load(), 120.96774f);

    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    playHead.bpm = 120.0;
    process (processor, buffer);
    EXPECT_EQ (processor.insugMs.load(), 125.0f);

    playHead.bpm.reset();  // a position without tempo
    process (processor, buffer);
    EXPECT_EQ (processor.insugMs.load(), 125.0f);

    playHead.hasPosition = false;
    process (processor, buffer);
    EXPECT_EQ (processor.insugMs.load(), 125.0f);

    playHead.hasPosition = true;
    playHead.bpm = std::numeric_limits<double>::quiet_NaN();  // a broken host keeps the last tempo
    process (processor, buffer);
    EXPECT_EQ (processor.insugMs.load(), 125.0f);

    processor.setCurrentProgram (7);  // "Kabelrör" is free running: 110 ms at any tempo
    playHead.bpm = 90.0;
    process (processor, buffer);
    // A free-running program publishes the raw value of the insug parameter whatever the tempo.
    EXPECT_EQ (processor.insugMs.load(), rawValue (processor, "insug"));
    EXPECT_NEAR (processor.insugMs.load(), 110.0f, 1.0e-4f);
    // The processor keeps a pointer to this stack object, so it is cleared before the object goes
    // away.
    processor.setPlayHead (nullptr);
}

// With 70-sample blocks the processor must equal a reference stepping in chunks of 32 (32 + 32 +
// 6). It must differ at least once from one stepping whole blocks, which shows the comparison can
// tell chunk sizes apart. After 40 blocks the three published meters must equal the reference
// engine's own values.
TEST (AudioProcessor, RunsTheEngineInChunksOf32WithOneCoefficientUpdateEach)
{
    DravlinProcessor processor;
    processor.prepareToPlay (sampleRate, 70);
    ReferenceEngine reference (processor.readParameters(), sampleRate);
    ReferenceEngine wholeBlock (processor.readParameters(), sampleRate);
    bool chunkingVisible = false;

    for (int block = 0; block < 40; ++block)  // long enough for the room sound to arrive
    {
        if (block == 2)
        {
            // Moving controls make the smoothed values, and so the moment of
            // each coefficient update, audible.
            setPlainValue (processor, "lengd", 70.0f);
            setPlainValue (processor, "diameter", 200.0f);
            setPlainValue (processor, "kondens", 0.8f);
            setPlainValue (processor, "rost", 0.9f);
        }

        auto left = noise (70, 1 + block), right = noise (70, 100 + block);
        auto buffer = bufferOf (left, right);
        // Each reference turns its own copy of the input into its output, which the checks below
        // then compare with the processor's buffer.
        auto left70 = left, right70 = right;

        process (processor, buffer);
        reference.processBlock (processor.readParameters(), left, right, 32);  // 32 + 32 + 6
        wholeBlock.processBlock (processor.readParameters(), left70, right70, 70);

        EXPECT_TRUE (sameSamples (buffer.getReadPointer (0), left)) << "block " << block;
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (1), right)) << "block " << block;
        chunkingVisible |= ! sameSamples (buffer.getReadPointer (0), left70);
    }

    EXPECT_TRUE (chunkingVisible) << "the comparison cannot tell chunk sizes apart";
    EXPECT_EQ (processor.inputLevel.load(), reference.engine.inEnv);
    EXPECT_EQ (processor.wetLevel.load(), reference.engine.wetEnv);
    EXPECT_EQ (processor.duckGain.load(), reference.engine.duckGain);
}

// Channel 1 carries a constant 0.9 that a mono input must ignore: the output has to match a
// reference fed the left input on both sides. sidesDiffer guards against a trivially equal pair of
// outputs.
TEST (AudioProcessor, MonoInputFeedsBothSidesOfTheEngine)
{
    DravlinProcessor processor;
    useLayout (processor, mono, stereo);
    processor.prepareToPlay (sampleRate, 1024);
    ReferenceEngine reference (processor.readParameters(), sampleRate);
    bool sidesDiffer = false;

    for (int block = 0; block < 4; ++block)
    {
        auto input = noise (1024, 7 + block);
        auto buffer = bufferOf (input, std::vector<float> (1024, 0.9f));  // channel 1 is not an input
        process (processor, buffer);

        auto left = input, right = input;
        reference.processBlock (processor.readParameters(), left, right);
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (0), left)) << "block " << block;
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (1), right)) << "block " << block;
        sidesDiffer |= ! sameSamples (buffer.getReadPointer (0), right);
    }
    EXPECT_TRUE (sidesDiffer) << "the tunnel should make left and right differ";
}

// A mono output is exactly half the reference's left plus half its right, and the buffer's second
// channel is zeroed.
TEST (AudioProcessor, StereoInputToMonoOutputMixesHalfAndHalfAndClearsTheRest)
{
    DravlinProcessor processor;
    useLayout (processor, stereo, mono);
    processor.prepareToPlay (sampleRate, 256);
    ReferenceEngine reference (processor.readParameters(), sampleRate);

    auto left = noise (256, 3), right = noise (256, 4);
    auto buffer = bufferOf (left, right);
    process (processor, buffer);

    reference.processBlock (processor.readParameters(), left, right);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.5f * left[(size_t) i] + 0.5f * right[(size_t) i]) << i;
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
    }
}

// A zero-length block still empties the MIDI buffer but publishes nothing, which is why the intake
// time stays at 121 rather than 120.97. A real block also discards incoming MIDI.
TEST (AudioProcessor, EmptyBlockClearsMidiAndChangesNothingElse)
{
    DravlinProcessor processor;
    processor.prepareToPlay (sampleRate, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor.insugMs.load(), 121.0f);  // a real block would publish 120.97
    EXPECT_EQ (processor.duckGain.load(), 1.0f);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

// NaN and both infinities must enter as zeros: the reference gets zeros at the same positions.
// Only the first block is damaged and the next three are clean noise, so matching the reference
// afterwards shows that no lasting state was poisoned.
TEST (AudioProcessor, NonFiniteInputEntersAsSilenceAndDoesNotLatch)
{
    DravlinProcessor processor;
    processor.prepareToPlay (sampleRate, 128);
    ReferenceEngine reference (processor.readParameters(), sampleRate);

    auto left = noise (128, 11), right = noise (128, 12);
    auto buffer = bufferOf (left, right);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 20, std::numeric_limits<float>::infinity());
    buffer.setSample (1, 20, -std::numeric_limits<float>::infinity());
    left[10] = left[20] = right[20] = 0.0f;

    for (int block = 0; block < 4; ++block)
    {
        process (processor, buffer);
        reference.processBlock (processor.readParameters(), left, right);
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (0), left)) << "block " << block;
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (1), right)) << "block " << block;

        left = noise (128, 20 + block);
        right = noise (128, 40 + block);
        buffer = bufferOf (left, right);
    }
    EXPECT_TRUE (std::isfinite (processor.wetLevel.load()));
}

// An unstable filter upstream passes through huge finite values on its way to
// infinity. One such sample inside noise, followed by seconds of ordinary
// input, must leave every output sample finite and within +-1, whichever
// channels carry it, at program 0 and with every parameter at either end.
TEST (AudioProcessor, HugeFiniteInputNeverLatchesTheOutput)
{
    // Where the huge sample goes: the two factors scale it per channel. With mono input the right
    // channel is not an input, so its factor is zero.
    struct Placement
    {
        const char* name;
        float leftFactor, rightFactor;
        bool monoInput;
    };
    const Placement placements[] = {
        { "both channels", 1.0f, 1.0f, false },
        { "opposite signs", 1.0f, -1.0f, false },
        { "left only", 1.0f, 0.0f, false },
        { "right only", 0.0f, 1.0f, false },
        { "mono input", 1.0f, 0.0f, true },
    };
    // Program 0, or every parameter at normalised 0, or every one at 1. The trace prints these as
    // 0, 1 and 2.
    enum class Settings { program0, allMinimum, allMaximum };
    // 2^127 on both channels is the smallest pair whose sum overflows.
    const float magnitudes[] = { 1.0e30f, 1.0e37f, 1.7e38f, 0x1p127f, std::numeric_limits<float>::max() };

    constexpr int blockSize = 512;
    constexpr int blocks = 220;  // about 2.3 s at 48 kHz
    // The huge sample sits at index 100 of block 20, about 0.21 s in, and about two seconds of
    // ordinary noise follow it.
    constexpr int hugeBlock = 20;

    for (const auto settings : { Settings::program0, Settings::allMinimum, Settings::allMaximum })
        for (const auto& placement : placements)
            for (const float magnitude : magnitudes)
                for (const float sign : { 1.0f, -1.0f })
                {
                    const float huge = sign * magnitude;
                    SCOPED_TRACE (testing::Message() << placement.name << ", " << huge << ", settings "
                                                     << static_cast<int> (settings));
                    DravlinProcessor processor;
                    useLayout (processor, placement.monoInput ? mono : stereo, stereo);
                    // Parameters are set before prepareToPlay, so the engine starts from those
                    // values. Three settings, five placements, five magnitudes and two signs make
                    // 150 runs.
                    if (settings != Settings::program0)
                        for (const auto* id : ParameterIds::all)
                            processor.parameterTree.getParameter (id)->setValueNotifyingHost (
                                settings == Settings::allMinimum ? 0.0f : 1.0f);
                    processor.prepareToPlay (sampleRate, blockSize);

                    juce::AudioBuffer<float> buffer (2, blockSize);
                    for (int block = 0; block < blocks; ++block)
                    {
                        buffer = bufferOf (noise (blockSize, 2 * block), noise (blockSize, 2 * block + 1));
                        if (block == hugeBlock)
                        {
                            buffer.setSample (0, 100, placement.leftFactor * huge);
                            buffer.setSample (1, 100, placement.rightFactor * huge);
                        }
                        process (processor, buffer);

                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < blockSize; ++i)
                            {
                                const float y = buffer.getSample (ch, i);
                                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 1.0f)
                                    << y << " in block " << block << ", channel " << ch << ", sample " << i;
                            }
                    }
                    EXPECT_TRUE (std::isfinite (processor.inputLevel.load()));
                    EXPECT_TRUE (std::isfinite (processor.wetLevel.load()));
                    EXPECT_TRUE (std::isfinite (processor.duckGain.load()));
                }
}

// Blocks of 4096 exceed the prepared 512 and must still match the reference exactly, including a
// short block between two long ones.
TEST (AudioProcessor, BlocksLongerThanPreparedStillProcessCorrectly)
{
    DravlinProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    ReferenceEngine reference (processor.readParameters(), sampleRate);

    for (int size : { 4096, 100, 4096 })
    {
        auto left = noise (size, size), right = noise (size, size + 1);
        auto buffer = bufferOf (left, right);
        process (processor, buffer);
        reference.processBlock (processor.readParameters(), left, right);
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (0), left)) << size;
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (1), right)) << size;
    }

    // After preparing again, a fresh reference is built, since the processor's output must then
    // match an engine with no history.
    processor.prepareToPlay (sampleRate, 0);  // scratch of one sample, then growth
    ReferenceEngine fresh (processor.readParameters(), sampleRate);
    for (int size : { 1, 3 })
    {
        auto left = noise (size, 5), right = noise (size, 6);
        auto buffer = bufferOf (left, right);
        process (processor, buffer);
        fresh.processBlock (processor.readParameters(), left, right);
        EXPECT_TRUE (sameSamples (buffer.getReadPointer (0), left)) << size;
    }
}

// The counter lives only across processBlock, so resizing the buffer and adding MIDI outside it
// are not counted. Block sizes of 0, 31, 32, 33, 70, 511 and 512 cover the chunk boundaries within
// the prepared size. Every layout is tried, and a play head with a tempo keeps the tempo path
// running.
TEST (AudioProcessor, ProcessingWithinThePreparedSizeAllocatesNothing)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    struct Layout { juce::AudioChannelSet in, out; };
    for (const auto& layout : { Layout { stereo, stereo }, Layout { mono, stereo }, Layout { stereo, mono }, Layout { mono, mono } })
    {
        DravlinProcessor processor;
        useLayout (processor, layout.in, layout.out);
        processor.prepareToPlay (sampleRate, 512);
        TestPlayHead playHead;
        playHead.bpm = 133.0;
        processor.setPlayHead (&playHead);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        for (int size : { 512, 1, 31, 32, 33, 70, 0, 511, 512 })
        {
            const auto input = noise (512, size);
            // The last argument, avoidReallocating, keeps the 512-sample storage while the
            // buffer's length changes.
            buffer.setSize (2, size, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data(), size);
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);

            AllocationCounter allocations;
            processor.processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0) << "block of " << size << ", "
                                               << layout.in.getDescription() << " -> " << layout.out.getDescription();
        }
        processor.setPlayHead (nullptr);
    }
}

// Every seventh program is loaded at 44.1 kHz with niva raised to 6 after the load, and fed noise
// at four times its level. Each output sample must be finite, within ±1, and either zero or at
// least FLT_MIN, which rules out subnormal values.
TEST (AudioProcessor, OutputStaysBoundedAndFiniteUnderLoudInputAcrossPresets)
{
    DravlinProcessor processor;
    processor.prepareToPlay (44100.0, 1024);
    juce::AudioBuffer<float> buffer (2, 1024);

    for (int program = 0; program < processor.getNumPrograms(); program += 7)
    {
        processor.setCurrentProgram (program);
        setPlainValue (processor, "niva", 6.0f);
        for (int block = 0; block < 8; ++block)
        {
            const auto input = noise (1024, program * 10 + block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1024; ++i)
                    buffer.setSample (ch, i, input[(size_t) i] * 4.0f);
            process (processor, buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1024; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << "program " << program;
                    ASSERT_LE (std::abs (y), 1.0f) << "program " << program;
                    ASSERT_TRUE (y == 0.0f || std::abs (y) >= std::numeric_limits<float>::min()) << "subnormal output";
                }
        }
    }
}
