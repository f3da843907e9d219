/*
 * Wraps the tunnel engine as a JUCE audio processor. Each block reads the parameter tree and the
 * host tempo into EngineParameters, copies the input into two scratch buffers with non-finite
 * samples turned to silence, and runs the engine one sample at a time in chunks, refreshing
 * coefficients once per chunk. The result is then written back according to the output layout.
 * prepareToPlay sizes the scratch buffers and prepares the engine, and processBlock grows the
 * buffers if a block is longer than announced. Meter levels, duck gain and the intake time in use
 * are published through atomics for the editor.
 */
#include "processor/DravlinProcessor.h"

#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float tailSeconds = 4.0f;
constexpr float minSyncBpm = 40.0f;
constexpr float maxSyncBpm = 300.0f;
// At 1 BPM a whole note is four beats of 60000 ms each, so dividing this by the tempo gives a
// whole note's length in milliseconds.
constexpr float wholeNoteMsAtOneBpm = 240000.0f;

// One bad sample from upstream (NaN or infinity) would otherwise circulate in
// the feedback pipes until the next prepareToPlay; it enters as silence. The
// engine limits huge finite samples itself.
void copyFiniteSamples (const float* source, float* destination, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = source[i];
        destination[i] = std::isfinite (x) ? x : 0.0f;
    }
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

// The tree's type identifier must match the tag that setStateInformation requires, or every saved
// state would be rejected on restore.
DravlinProcessor::DravlinProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, juce::Identifier ("DRAVLIN"), createParameterLayout())
{
    // A new instance starts from program 0, not from the parameter defaults.
    setCurrentProgram (0);
}

DravlinProcessor::~DravlinProcessor() = default;

const juce::String DravlinProcessor::getName() const
{
    return JucePlugin_Name;
}

void DravlinProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.setParameters (readParameters());
    engine.prepare (sampleRate);

    // Sized for at least one sample, so a host that announces 0 still leaves valid buffers.
    const auto size = (size_t) std::max (maximumExpectedSamplesPerBlock, 1);
    scratchL.assign (size, 0.0f);
    scratchR.assign (size, 0.0f);
}

void DravlinProcessor::releaseResources() {}

void DravlinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    // No MIDI is accepted or produced, so any incoming events are dropped.
    midiMessages.clear();

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    if (scratchL.size() < (size_t) n)
    {
        // Only a block longer than announced allocates here.
        scratchL.resize ((size_t) n, 0.0f);
        scratchR.resize ((size_t) n, 0.0f);
    }

    // When the host gives no usable tempo, the last accepted one stays, starting from 124 BPM.
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && std::abs (*bpm) <= (double) std::numeric_limits<float>::max())
                    hostBpm = (float) *bpm;  // a broken host's NaN must not reach the engine

    // Read after the tempo update, so synced intake follows this block's tempo.
    const auto parameters = readParameters();
    engine.setParameters (parameters);
    // Publishes the intake actually used, synced or free; at the default 124 BPM with sync index 2
    // this is about 121 ms.
    insugMs.store (parameters.insug);

    const int channels = buffer.getNumChannels();
    const int ins = getTotalNumInputChannels();
    const int outs = std::min (channels, getTotalNumOutputChannels());

    if (ins > 0 && channels > 0)
    {
        // A mono input feeds both sides of the engine.
        copyFiniteSamples (buffer.getReadPointer (0), scratchL.data(), n);
        // The right side reads channel 1 only when both the input and the buffer have two
        // channels; a mono input feeds channel 0 to both sides.
        copyFiniteSamples (buffer.getReadPointer (ins > 1 && channels > 1 ? 1 : 0), scratchR.data(), n);
    }
    else
    {
        std::fill_n (scratchL.begin(), n, 0.0f);
        std::fill_n (scratchR.begin(), n, 0.0f);
    }

    // Coefficients follow parameter changes once per chunk; a 100-sample block runs as 32, 32, 32
    // and 4.
    for (int i = 0; i < n;)
    {
        const int chunk = std::min (n - i, maxChunkSamples);
        engine.updateCoefficients (false);

        for (int j = i; j < i + chunk; ++j)
            engine.processSample (scratchL[(size_t) j], scratchR[(size_t) j]);

        i += chunk;
    }

    if (outs >= 2)
    {
        buffer.copyFrom (0, 0, scratchL.data(), n);
        buffer.copyFrom (1, 0, scratchR.data(), n);
    }
    else if (outs == 1)
    {
        // The mono output is the average 0.5·L + 0.5·R, the same sum the bypass path forms.
        buffer.copyFrom (0, 0, scratchL.data(), n, 0.5f);
        buffer.addFrom (0, 0, scratchR.data(), n, 0.5f);
    }

    // Channels past the outputs are silenced; with no outputs, every channel is cleared.
    for (int channel = std::max (outs, 0); channel < channels; ++channel)
        buffer.clear (channel, 0, n);

    inputLevel.store (engine.inEnv);
    wetLevel.store (engine.wetEnv);
    duckGain.store (engine.duckGain);
}

double DravlinProcessor::getTailLengthSeconds() const
{
    return tailSeconds;
}

bool DravlinProcessor::acceptsMidi() const
{
    return false;
}

bool DravlinProcessor::producesMidi() const
{
    return false;
}

bool DravlinProcessor::hasEditor() const
{
    return true;
}

bool DravlinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isMonoOrStereo (layouts.getMainOutputChannelSet())
        && isMonoOrStereo (layouts.getMainInputChannelSet());
}

float DravlinProcessor::getParameterPlainValue (const char* parameterID) const
{
    if (const auto* raw = parameterTree.getRawParameterValue (parameterID))
        return raw->load();

    return 0.0f;
}

EngineParameters DravlinProcessor::readParameters() const
{
    namespace id = ParameterIds;
    EngineParameters p;

    p.lengd = getParameterPlainValue (id::lengd);
    p.diameter = getParameterPlainValue (id::diameter);
    p.kondens = getParameterPlainValue (id::kondens);
    p.vakuum = getParameterPlainValue (id::vakuum);

    const float freeMs = getParameterPlainValue (id::insug);
    // The sync choice is stored as a float and rounded, so 1.6 selects index 2.
    const int syncIndex = juce::roundToInt (getParameterPlainValue (id::synk));
    p.insug = tempoSyncedInsugMs (syncIndex, hostBpm, freeMs);

    p.sirap = getParameterPlainValue (id::sirap);
    p.rost = getParameterPlainValue (id::rost);
    p.skarv = getParameterPlainValue (id::skarv);
    p.blandning = getParameterPlainValue (id::blandning);
    p.niva = getParameterPlainValue (id::niva);
    return p;
}

float DravlinProcessor::tempoSyncedInsugMs (int syncIndex, float bpm, float freeMs)
{
    if (syncIndex <= 0)
        return freeMs;

    // A tempo under 40 BPM, zero or negative included, becomes 40 and one above 300 becomes 300.
    // For example, 20 BPM with a quarter note gives 240000 / 40 × 0.25 = 1500 ms.
    const float limitedBpm = bpm < minSyncBpm ? minSyncBpm : std::min (bpm, maxSyncBpm);
    // An index above 4 uses the quarter note. At 300 BPM, index 1 gives 800 × 0.03125 = 25 ms.
    return (wholeNoteMsAtOneBpm / limitedBpm) * syncNoteFractions[std::min (syncIndex, 4)];
}
